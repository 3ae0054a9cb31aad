/*
 * Shows the stock list as cards and runs each change to it as a detached coroutine. The list comes
 * from a repository watch: listen() subscribes, onItems() stores the latest value in items_, and
 * render() rebuilds the visible state from items_, lowSet_, the search text, busy_ and focusId_.
 * Card signals carry only an item id, which is looked up again in items_ before an edit, usage,
 * history or delete starts. Step, usage and card-menu delete go through guarded(), which lets one
 * such write per item run at a time. Coroutines hold a QPointer to the page and check it after a
 * wait, because the page may be destroyed meanwhile.
 */
#include "presentation/features/inventory/inventory_page.h"

#include "core/utils/app_date.h"
#include "core/utils/clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/number_format.h"
#include "domain/stock/inventory_edit_save.h"
#include "domain/stock/inventory_repository.h"
#include "domain/stock/inventory_rules.h"
#include "domain/stock/stock_errors.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/inventory/reorder_list_pdf.h"
#include "uikit/components/async_icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/error_view.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/layout/floating_button.h"
#include "uikit/layout/responsive_grid.h"
#include "uikit/layout/scroll_memory.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/pdf/pdf_letterhead.h"
#include "uikit/router/page_back.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace qiv {
namespace {

// Passed to startDetached together with a short action name such as "add" or "step" for the tasks
// nobody awaits.
const QString kInventoryPageTag = QStringLiteral("Inventory");
constexpr int kMaxWidth = 1760;

// The low-stock filter chip: a stadium, tinted while on.
class FilterChip : public QAbstractButton {
 public:
  // A click flips the checked state before clicked is emitted, so the handler receives the new
  // state.
  explicit FilterChip(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
  }
  // Measures with the same chip font that paintEvent draws with; with another font the label could
  // be clipped. The 28 extra pixels leave 14 on each side: an 80 px text gives a 108 x 36 chip.
  QSize sizeHint() const override {
    const QFontMetrics m(OrvaneThemeX::font(this, &OrvaneText::chip));
    return {m.horizontalAdvance(text()) + 28, 36};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const OrvaneColors c = OrvaneThemeX::mc(this);
    QPainter p(this);
    p.setLayoutDirection(layoutDirection());
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px outline on pixel centres so it stays sharp and inside the
    // widget. A 108 x 36 chip gives a 107 x 35 rectangle, and half of that height, 17.5, makes the
    // ends fully round.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(isChecked() ? c.brand : c.line, 1));
    p.setBrush(isChecked() ? c.brandTint : c.surface);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(isChecked() ? c.brandOnTint : c.ink);
    p.setFont(OrvaneThemeX::font(this, &OrvaneText::chip));
    p.drawText(rect(), Qt::AlignCenter, text());
  }
};

}  // namespace

// Texts are left empty here and filled by relabel(), so a language change follows the same path as
// the first display. Everything is built before the first relabel(), which uses the widgets
// without null checks.
InventoryPage::InventoryPage(Deps deps, std::optional<QString> focusItem, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
  // exportReorderList() calls the exporter without a null check, so a caller that leaves it empty
  // gets the default here.
  if (!deps_.exporter) deps_.exporter = std::make_shared<PdfExport>();
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(24, 20, 24, 0);
  root->setSpacing(12);
  auto* header = new QHBoxLayout;
  title_ = new ThemedLabel(QString(), &OrvaneText::pageTitle, &OrvaneColors::ink, this);
  header->addWidget(title_);
  header->addStretch(1);
  reorder_ = new AsyncIconButton(
      AppIconKind::pdf, [this] { return exportReorderList(); }, QString(), this);
  reorder_->setObjectName(QStringLiteral("inventory:reorderList"));
  header->addWidget(reorder_);
  root->addLayout(header);

  body_ = new QStackedWidget(this);
  loading_ = new QWidget(body_);
  auto* spinnerBox = new QVBoxLayout(loading_);
  spinnerBox->addWidget(new Spinner(28, 3), 0, Qt::AlignCenter);
  body_->addWidget(loading_);

  empty_ = new EmptyState(body_);
  empty_->setIllustration(AppIllustrationKind::supplies);
  empty_->setActionIcon(AppIconKind::add);
  empty_->setPageAction(true);
  connect(empty_, &EmptyState::actionTriggered, this,
          [this] { startDetached(addItem(), kInventoryPageTag, QStringLiteral("add")); });
  body_->addWidget(empty_);

  listArea_ = new QWidget(body_);
  auto* listColumn = new QVBoxLayout(listArea_);
  listColumn->setContentsMargins(0, 0, 0, 0);
  listColumn->setSpacing(12);
  auto* toolbar = new QHBoxLayout;
  toolbar->setSpacing(12);
  search_ = new TextEditingController(QString(), this);
  AppTextFieldOptions searchOptions;
  searchOptions.onChanged = [this](const QString&) { render(); };
  searchField_ = new AppTextField(search_, searchOptions, listArea_);
  searchField_->setObjectName(QStringLiteral("inventory:search"));
  toolbar->addWidget(searchField_, 1);
  lowChip_ = new FilterChip(listArea_);
  lowChip_->setObjectName(QStringLiteral("inventory:lowOnly"));
  // Listens to clicked, not toggled: render() calls setChecked(), which would emit toggled and
  // lead back into setLowOnly(), while clicked comes only from the user.
  connect(lowChip_, &QAbstractButton::clicked, this, [this](bool on) { setLowOnly(on); });
  toolbar->addWidget(lowChip_);
  listColumn->addLayout(toolbar);
  scroll_ = new QScrollArea(listArea_);
  scroll_->setObjectName(QStringLiteral("inventory"));
  // The object name has to be set before this call, since it is passed on as the name to remember
  // the position under.
  rememberScrollPosition(scroll_, scroll_->objectName());
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  gridHost_ = new QWidget;
  auto* gridColumn = new QVBoxLayout(gridHost_);
  gridColumn->setContentsMargins(0, 0, 0, 88);  // the floating button never covers the last row
  nothing_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft, gridHost_);
  nothing_->setObjectName(QStringLiteral("inventory:nothingShown"));
  nothing_->setAlignment(Qt::AlignCenter);
  gridColumn->addWidget(nothing_);
  // Cards are created with this host as their parent, reached through grid_->parentWidget() in
  // render().
  auto* cardsHost = new QWidget(gridHost_);
  grid_ = new ResponsiveGridLayout(360, 4, 14, 14, cardsHost);
  gridColumn->addWidget(cardsHost);
  gridColumn->addStretch(1);
  gridHost_->setMaximumWidth(kMaxWidth);
  scroll_->setWidget(gridHost_);
  listColumn->addWidget(scroll_, 1);
  body_->addWidget(listArea_);
  root->addWidget(body_, 1);

  add_ = new PrimaryButton(
      QString(), [this] { startDetached(addItem(), kInventoryPageTag, QStringLiteral("add")); }, AppIconKind::add);
  add_->setObjectName(QStringLiteral("inventory:add"));
  // The button belongs to the page but to no layout, so it floats over the body. raise() keeps it
  // above body_, and resizeEvent() places it.
  add_->setParent(this);
  add_->raise();

  // The order matters: relabel() renders the loading state, listen() may replace it with an error,
  // and setFocusItem() comes last so its reveal sees whatever is loaded by then.
  relabel();
  listen();
  setFocusItem(std::move(focusItem));
}

InventoryPage::~InventoryPage() = default;

bool InventoryPage::fa() const { return AppDate::isFa(this); }

// Also serves as the retry after a failed read. The old watch is dropped first, and a throw while
// subscribing is kept in readError_ for render() to show instead of leaving the constructor.
void InventoryPage::listen() {
  watch_.reset();
  try {
    watch_ = deps_.items.watchItems();
    connect(watch_.get(), &ValueWatchBase::updated, this, &InventoryPage::onItems);
  } catch (...) {
    readError_ = std::current_exception();
  }
  render();
}

void InventoryPage::onItems() {
  // An update without a value keeps the last list on screen.
  if (!watch_->value()) return;
  items_ = *watch_->value();
  readError_ = nullptr;
  // The previous set goes in with the new list, so membership may depend on who was shown before;
  // setLowOnly() starts from an empty set instead.
  if (lowSet_) lowSet_ = inventoryLowMembers(*lowSet_, *items_);
  render();
  // Must follow render(), because revealFocus() needs the focused item's card to exist.
  revealFocus();
}

// An unset lowSet_ means the filter is off; a set but empty one means it is on and no item
// qualifies.
QList<InventoryItem> InventoryPage::visibleItems() const {
  if (!items_) return {};
  return inventoryVisible(*items_, lowSet_, search_->text());
}

void InventoryPage::setLowOnly(bool on) {
  // Switched on before the list has loaded, this gives an empty set rather than none, so the
  // filter stays on and onItems() fills it in.
  if (on) lowSet_ = inventoryLowMembers({}, items_.value_or(QList<InventoryItem>{}));
  else lowSet_.reset();
  render();
}

// Can be called at any time and as often as needed: it derives the whole view from the page's
// fields. There are three cases: nothing loaded yet (spinner or error), a list with no items at
// all, and a list whose cards are brought in line with the filters.
void InventoryPage::render() {
  const bool fa = this->fa();
  if (!items_) {
    // The error view is built once and reused. Retry clears readError_ before listening again,
    // which brings the spinner back unless the new attempt fails at once.
    if (readError_ && !error_) {
      error_ = new ErrorView(
          pickText(fa, u"Couldn't load the inventory.", u"فهرست انبار بارگیری نشد."),
          [this] {
            readError_ = nullptr;
            listen();
          },
          pickText(fa, u"Retry", u"تلاش دوباره"), body_);
      body_->addWidget(error_);
    }
    body_->setCurrentWidget(readError_ && error_ ? static_cast<QWidget*>(error_) : loading_);
    add_->show();
    return;
  }
  // Tests the unfiltered list. When items exist but the filters hide them all, nothing_ is shown
  // further down, with the toolbar still there to undo the filter.
  if (items_->isEmpty()) {
    body_->setCurrentWidget(empty_);
    add_->hide();  // the empty state offers its own
    // deleteLater() rather than delete, so a card can finish a signal handler it may still be in.
    // Clearing the map makes later renders create new cards.
    for (auto* card : std::as_const(cards_)) card->deleteLater();
    cards_.clear();
    return;
  }
  body_->setCurrentWidget(listArea_);
  add_->show();
  lowChip_->setChecked(lowSet_.has_value());
  // Counts over all items, so the number on the chip doesn't change with the search text.
  const QString count = decimalFormatFor(fa).format(qint64(inventoryLowCount(*items_)));
  lowChip_->setText(fa ? QStringLiteral("موجودی کم (") + count + u')' : QStringLiteral("Low stock (") + count + u')');
  lowChip_->updateGeometry();

  const QList<InventoryItem> visible = visibleItems();
  QSet<QString> keep;
  for (const auto& item : visible) keep.insert(item.id);
  // Removes cards that are no longer visible. With cards A, B, C and visible items B, D, this
  // drops A and C; the loop below then reuses B and creates D. erase() returns the next iterator,
  // so the loop only advances itself for kept cards.
  for (auto it = cards_.begin(); it != cards_.end();) {
    if (keep.contains(it.key())) {
      ++it;
      continue;
    }
    grid_->removeWidget(it.value());
    it.value()->deleteLater();
    it = cards_.erase(it);
  }
  // Cards in list order, each updated in place.
  while (grid_->count() > 0) delete grid_->takeAt(0);
  // The grid is empty at this point: deleting what takeAt() returned frees only the layout items,
  // while the card widgets live on in cards_. Adding them again in turn is what gives the list
  // order.
  for (const auto& item : visible) {
    InventoryItemCard* card = cards_.value(item.id);
    if (!card) {
      card = new InventoryItemCard(item, grid_->parentWidget());
      // The handlers capture the id and not the item, since a card outlives many updates and a
      // captured item would go stale.
      const QString id = item.id;
      connect(card, &InventoryItemCard::editRequested, this, [this, id] {
        if (auto item = current(id)) startDetached(editItem(*item), kInventoryPageTag, QStringLiteral("edit"));
      });
      connect(card, &InventoryItemCard::stepRequested, this,
              [this, id](int change) { startDetached(step(id, change), kInventoryPageTag, QStringLiteral("step")); });
      connect(card, &InventoryItemCard::actionChosen, this,
              [this, id](InventoryItemAction action) { onAction(id, action); });
      cards_.insert(item.id, card);
    }
    // Runs for reused cards too, so new quantities, the busy state and the focus mark reach the
    // cards already on screen.
    card->setItem(item);
    card->setBusy(busy_.contains(item.id));
    card->setFocused(focusId_ && *focusId_ == item.id);
    grid_->addWidget(card);
    card->show();
  }
  grid_->invalidate();
  const bool none = visible.isEmpty();
  nothing_->setVisible(none);
  // When both the search and the low-stock filter are active, the search message wins. A search of
  // blanks only counts as no search.
  nothing_->setText(
      !search_->text().trimmed().isEmpty()
          ? pickText(fa, u"No item matches your search.", u"کالایی با این جست‌وجو پیدا نشد.")
          : pickText(fa, u"No low-stock items.", u"کالایی با موجودی کم نیست."));
}

void InventoryPage::relabel() {
  const bool fa = this->fa();
  showPageTitle(this, title_, pickText(fa, u"Inventory", u"انبار"));
  reorder_->setTip(pickText(fa, u"Reorder list", u"فهرست سفارش مجدد"));
  searchField_->setHint(pickText(fa, u"Search items", u"جست‌وجوی کالا"));
  add_->setText(pickText(fa, u"Add item", u"افزودن کالا"));
  empty_->setTitle(pickText(fa, u"No items yet.", u"هنوز کالایی ثبت نشده."));
  empty_->setMessage(pickText(
      fa, u"Track the clinic's supplies here — completed procedures deduct their materials automatically.",
      u"مواد و ملزومات مطب را اینجا مدیریت کنید — با ثبت انجام هر درمان، مواد مصرفی‌اش خودکار از انبار کم می‌شود."));
  empty_->setActionLabel(pickText(fa, u"Add item", u"افزودن کالا"));
  // The chip's label and the nothing-shown text are composed in render(), so they need it to
  // change language as well.
  render();
}

void InventoryPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) relabel();
}

void InventoryPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFloatingButton(add_, 24);
}

void InventoryPage::routeStateChanged(const RouteState& state) { setFocusItem(state.query(QStringLiteral("item"))); }

// A blank id counts as none. The same id again returns early, so a repeated route state neither
// clears the user's search nor scrolls the list a second time.
void InventoryPage::setFocusItem(std::optional<QString> id) {
  if (id) {
    *id = id->trimmed();
    if (id->isEmpty()) id.reset();
  }
  if (id == focusId_) return;
  focusId_ = id;
  revealed_ = false;
  if (focusId_) {
    // The search or the low-stock filter could hide the item, and then it would have no card to
    // reveal.
    search_->setText(QString());
    lowSet_.reset();
  }
  render();
  revealFocus();
}

// Scrolls to the focused card once per focus. Until the list is loaded and the card exists it does
// nothing and leaves revealed_ false, so the next onItems() tries again; afterwards, updates no
// longer move the list under the user.
void InventoryPage::revealFocus() {
  if (revealed_ || !focusId_ || !items_ || !cards_.contains(*focusId_)) return;
  revealed_ = true;
  QPointer<InventoryPage> self(this);
  const QString id = *focusId_;
  // Waits for the next event loop turn, because cards just added to the grid have no final
  // position yet. The card is looked up again then, as a render in between may have removed it.
  QTimer::singleShot(0, this, [self, id] {
    if (!self) return;
    InventoryItemCard* card = self->cards_.value(id);
    if (!card) return;
    // The card a fifth of the way down the viewport.
    const int y = card->mapTo(self->gridHost_, QPoint(0, 0)).y() - self->scroll_->viewport()->height() / 5;
    // With a 600 px viewport, a card at y 1000 scrolls to 880; one at y 50 would give -70 and is
    // held at 0.
    self->scroll_->verticalScrollBar()->setValue(std::max(0, y));
  });
}

// Returns a copy from the latest list, or nothing when the item has left it or no list is loaded.
std::optional<InventoryItem> InventoryPage::current(const QString& id) const {
  if (!items_) return std::nullopt;
  for (const auto& item : *items_)
    if (item.id == id) return item;
  return std::nullopt;
}

void InventoryPage::onAction(const QString& id, InventoryItemAction action) {
  const auto item = current(id);
  // The item may have vanished while the card's menu was open; the action is then dropped
  // silently.
  if (!item) return;
  switch (action) {
    case InventoryItemAction::recordUsage:
      startDetached(recordUsage(*item), kInventoryPageTag, QStringLiteral("usage"));
      break;
    case InventoryItemAction::history:
      startDetached(showHistory(*item), kInventoryPageTag, QStringLiteral("history"));
      break;
    case InventoryItemAction::edit: startDetached(editItem(*item), kInventoryPageTag, QStringLiteral("edit")); break;
    case InventoryItemAction::remove:
      startDetached(deleteItem(*item), kInventoryPageTag, QStringLiteral("delete"));
      break;
  }
}

// Runs one write for an item with its card marked busy. An empty result means that another write
// was already running or that this one failed, and a failure has been shown by then, so callers
// just stop. The parameters are taken by value to stay alive in the coroutine frame across the
// wait.
QCoro::Task<std::optional<qint64>> InventoryPage::guarded(QString id, std::function<QCoro::Task<qint64>()> write) {
  if (busy_.contains(id)) co_return std::nullopt;
  QPointer<InventoryPage> self(this);
  busy_.insert(id);
  render();
  std::optional<qint64> result;
  std::exception_ptr failure;
  try {
    result = co_await write();
  } catch (...) {
    failure = std::current_exception();
  }
  // With the page gone neither busy_ nor the widgets may be touched, but the write's result is
  // still handed back.
  if (!self) co_return result;
  if (failure) showAppError(this, failure);
  // Reached after success and failure alike; otherwise the item would stay locked for as long as
  // the page lives.
  busy_.remove(id);
  render();
  co_return result;
}

QCoro::Task<> InventoryPage::addItem() {
  InventoryRepository* items = &deps_.items;
  co_await showInventoryItemDialog(
      this, [items](InventoryItemForm form, std::optional<InventoryItem>) -> QCoro::Task<SaveFailure> {
        try {
          co_await items->createItem(form.name, form.quantity, form.unit, form.note, form.reorderLevel);
        } catch (...) {
          co_return SaveFailure{std::current_exception()};
        }
        co_return SaveFailure{};
      });
}

QCoro::Task<SaveFailure> InventoryPage::saveEdit(InventoryEdit edit, std::optional<QString> countFollows) {
  try {
    const auto now = current(edit.opened.id);
    // An item missing from the latest list is reported as gone without calling the save. The throw
    // is caught just below and returned as a value like any other failure.
    if (!now) throw InventoryItemGone();
    co_await saveInventoryEdit(deps_.items, std::move(edit), std::move(countFollows));
  } catch (...) {
    co_return SaveFailure{std::current_exception()};
  }
  co_return SaveFailure{};
}

QCoro::Task<> InventoryPage::editItem(InventoryItem item) {
  QPointer<InventoryPage> self(this);
  InventoryRepository* items = &deps_.items;
  // Read before the dialog opens, so the save can tell which count the user's input was based on,
  // even if another one is recorded while the dialog is open.
  const std::optional<QString> countFollows = co_await items->latestCountId(item.id);
  if (!self) co_return;
  const auto outcome = co_await showInventoryItemDialog(
      this,
      [self, item, countFollows](InventoryItemForm form,
                                 std::optional<InventoryItem> opened) -> QCoro::Task<SaveFailure> {
        if (!self) co_return SaveFailure{std::make_exception_ptr(InventoryItemGone())};
        // Prefers the item as the dialog hands it back, which includes values a refused save
        // showed since; the item from the click is only the fallback.
        co_return co_await self->saveEdit(InventoryEdit{opened.value_or(item), form}, countFollows);
      },
      item,
      [items, id = item.id]() -> QCoro::Task<SaveFailure> {
        try {
          // A false result means there was nothing to delete. It is raised as InventoryItemGone so
          // that the dialog receives it as a failure.
          if (!co_await items->deleteItem(id)) throw InventoryItemGone();
        } catch (...) {
          co_return SaveFailure{std::current_exception()};
        }
        co_return SaveFailure{};
      });
  if (!self) co_return;
  // Saving or cancelling needs no notice here; only a deletion offers the undo.
  if (outcome == InventoryDialogOutcome::deleted) co_await saidDeleted(item);
}

QCoro::Task<> InventoryPage::step(QString id, int change) {
  if (busy_.contains(id)) co_return;
  InventoryRepository* items = &deps_.items;
  // The applied amount is ignored: the card shows the new quantity once the watch delivers the
  // updated list.
  co_await guarded(id, [items, id, change]() {
    return items->adjust(id, change, QStringLiteral("adjust"), std::nullopt, std::nullopt);
  });
}

QCoro::Task<> InventoryPage::recordUsage(InventoryItem item) {
  QPointer<InventoryPage> self(this);
  const auto asked = co_await showInventoryUsageDialog(this, item);
  if (!self || !asked) co_return;
  InventoryRepository* items = &deps_.items;
  const qint64 n = *asked;
  const auto applied = co_await guarded(item.id, [items, id = item.id, n]() {
    return items->adjust(id, -n, QStringLiteral("used"), std::nullopt, std::nullopt);
  });
  if (!self || !applied) co_return;
  // adjust() answers with the signed change it applied, which can be smaller than requested. Asked
  // for 5 with 3 on hand, a result of -3 gives taken = 3, and the notice reads "Only 3 on hand: 3
  // taken instead of 5." When the full amount was taken, nothing is said.
  const qint64 taken = -*applied;
  const bool fa = this->fa();
  const NumberFormat number = decimalFormatFor(fa);
  if (taken <= 0) {
    showAppNotice(this, pickText(fa, u"Nothing taken: none on hand.", u"چیزی کم نشد؛ موجودی صفر بود."));
  } else if (taken < n) {
    const QString t = number.format(taken), a = number.format(n);
    showAppNotice(this, fa ? QStringLiteral("فقط ") + t + QStringLiteral(" موجود بود؛ به‌جای ") + a +
                                 QStringLiteral("، ") + t + QStringLiteral(" کم شد.")
                           : QStringLiteral("Only ") + t + QStringLiteral(" on hand: ") + t +
                                 QStringLiteral(" taken instead of ") + a + u'.');
  }
}

QCoro::Task<> InventoryPage::showHistory(InventoryItem item) {
  co_await showInventoryHistorySheet(this, item, deps_.history);
}

QCoro::Task<> InventoryPage::deleteItem(InventoryItem item) {
  QPointer<InventoryPage> self(this);
  const bool yes = co_await confirmInventoryDelete(this, item);
  if (!self || !yes) co_return;
  InventoryRepository* items = &deps_.items;
  // guarded() carries a number, so the bool travels as 1 or 0. That keeps two outcomes apart: an
  // empty result is a failed or blocked write, while 0 means the item was already gone.
  const auto done = co_await guarded(
      item.id, [items, id = item.id]() -> QCoro::Task<qint64> { co_return (co_await items->deleteItem(id)) ? 1 : 0; });
  if (!self || !done) co_return;
  if (*done) co_await saidDeleted(item);
  else showAppNotice(this, inventoryGoneText(fa()));
}

QCoro::Task<> InventoryPage::saidDeleted(InventoryItem item) {
  const bool fa = this->fa();
  QPointer<InventoryPage> self(this);
  const QString id = item.id;
  showAppNotice(this, pickText(fa, u"Item deleted", u"کالا حذف شد"),
                NoticeAction{pickText(fa, u"Undo", u"واگرد"), [self, id] {
                               if (self)
                                 startDetached(self->restore(id), kInventoryPageTag, QStringLiteral("undo delete"));
                             }});
  // The only coroutine keyword in this function, and what makes it one. It completes once the
  // notice is up and doesn't wait for Undo.
  co_return;
}

QCoro::Task<> InventoryPage::restore(QString id) {
  QPointer<InventoryPage> self(this);
  try {
    const bool back = co_await deps_.items.restoreItem(id);
    // A false answer means the item could not be brought back, and the user gets the same text as
    // for a vanished item.
    if (self && !back) showAppNotice(this, inventoryGoneText(fa()));
  } catch (...) {
    if (self) showAppError(this, std::current_exception());
  }
}

QCoro::Task<> InventoryPage::exportReorderList() {
  QPointer<InventoryPage> self(this);
  // Read once, so the notices and the printed list share one language even if it changes during
  // the export.
  const bool fa = this->fa();
  try {
    // Reads from the repository rather than items_, so the search, the filter and an unfinished
    // load don't affect the list.
    const auto all = co_await deps_.items.getAllItems();
    if (!self) co_return;
    const auto due = ReorderListPdf::itemsToReorder(all);
    if (due.isEmpty()) {
      showAppNotice(this, pickText(fa, u"Nothing to reorder: no item is at or below its reorder level.",
                                   u"چیزی برای سفارش نیست؛ هیچ کالایی به نقطهٔ سفارش نرسیده است."));
      co_return;
    }
    // The callback is optional, and calling an empty std::function would throw.
    const auto clinicName = deps_.clinicName ? deps_.clinicName() : std::nullopt;
    // The builder captures copies of its data and not the page, so making the document doesn't
    // depend on the page's state.
    co_await deps_.exporter->present(
        [fa, due, clinicName]() -> QCoro::Task<std::shared_ptr<PdfDocument>> {
          const auto logo = co_await PdfLetterhead::documentLogoBytes();
          // An instant: the list prints the clinic's day of it.
          co_return ReorderListPdf::buildDocument(fa, due, logo, clinicName, Clock::now());
        },
        QStringLiteral("reorder-list"));
  } catch (...) {
    if (self) showAppNotice(this, pickText(fa, u"Export failed", u"خروجی گرفتن ناموفق بود"));
  }
}

}  // namespace qiv
