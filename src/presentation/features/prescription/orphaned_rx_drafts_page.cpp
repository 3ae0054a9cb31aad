/*
 * Lists the unsigned drafts left by former staff and lets a member who signs open or delete them.
 * A watch on the source fills list_, and render() alone turns list_, failed_ and the current rules
 * into one of four panes: progress, error, empty or the cards. New data, permission changes,
 * language changes and retries all end in render(). Opening and deleting run as detached
 * coroutines that look the draft up again by id and send their writes through one shared bloc.
 */
#include "presentation/features/prescription/orphaned_rx_drafts_page.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/access/permissions.h"
#include "domain/prescriptions/rx_document_lines.h"
#include "presentation/features/prescription/orphaned_rx_card.h"
#include "presentation/features/prescription/prescription_bloc.h"
#include "presentation/features/prescription/rx_dialogs.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/error_view.h"
#include "uikit/lists/card_list.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/router/page_back.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kOrphanedRxDraftsPageTag = QStringLiteral("prescription");

// The same words as the card's title in orphanedRxTexts, so the editor and the card name the
// patient alike; change both together.
QString unknownPatient(bool fa) { return pick(fa, u"Unknown patient", u"بیمار نامشخص"); }

}  // namespace

// Labels start empty and get their words in render(), which a language change runs again.
// subscribe() comes after the widgets are built because it may call render() at once when the
// watch already holds a value.
OrphanedRxDraftsPage::OrphanedRxDraftsPage(OrphanedRxDraftsDeps deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("orphanedRxDraftsPage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 0);
  column->setSpacing(10);
  title_ = new ThemedLabel(QString(), &OrvaneText::pageTitle, &OrvaneColors::ink);
  column->addWidget(title_);
  stack_ = new QStackedLayout;
  progress_ = spinnerPane();
  stack_->addWidget(progress_);
  error_ = new ErrorView(QString(), [this] { retry(); });
  stack_->addWidget(error_);
  empty_ = new EmptyState;
  empty_->setIllustration(AppIllustrationKind::prescriptions);
  stack_->addWidget(empty_);
  listPane_ = new QWidget;
  auto* listColumn = new QVBoxLayout(listPane_);
  listColumn->setContentsMargins(0, 0, 0, 0);
  listColumn->setSpacing(10);
  intro_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft);
  intro_->setWordWrap(true);
  listColumn->addWidget(intro_);
  notice_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::warnDeep);
  notice_->setObjectName(QStringLiteral("orphanedRx:notice"));
  notice_->setWordWrap(true);
  listColumn->addWidget(notice_);
  tiles_ =
      new RecordListModel<OrphanedRxTile>([](const OrphanedRxTile& t) { return t.draft.prescription.id; },
                                          [](const OrphanedRxTile& t) {
                                            const OrphanedRxTexts& texts = t.texts();
                                            return RecordRow{texts.title, !t.draft.patientName.isEmpty(),
                                                             MoneyContext(t.fa).joinParts({texts.line1, texts.line2})};
                                          },
                                          this);
  cards_ = new CardListView;
  cards_->setObjectName(QStringLiteral("orphaned-rx-drafts"));
  cards_->setModel(tiles_);
  delegate_ = new OrphanedRxCardDelegate(tiles_, cards_);
  cards_->setCardDelegate(delegate_);
  // Every card is as tall as the others: the view lays out thousands at once.
  cards_->setUniformItemSizes(true);
  connect(cards_, &CardListView::cardOpened, this, [this](const QString& id) {
    // The tile reflects the rules as of the last render; open() asks them again before doing
    // anything.
    const OrphanedRxTile* tile = tiles_->record(id);
    if (tile && tile->actions)
      startDetached(open(id), kOrphanedRxDraftsPageTag, QStringLiteral("open an orphaned draft"));
  });
  // The button's own id is ignored, since delete is the one button the delegate offers.
  connect(cards_, &CardListView::buttonPressed, this, [this](const QString& id, const QString&) {
    startDetached(remove(id), kOrphanedRxDraftsPageTag, QStringLiteral("delete an orphaned draft"));
  });
  listColumn->addWidget(cards_, 1);
  stack_->addWidget(listPane_);
  column->addLayout(stack_, 1);
  // Rendering is enough here: list_ is kept unfiltered, and the scope and signing rules are asked
  // afresh each time.
  if (deps_.permissions) connect(deps_.permissions, &Permissions::revisionChanged, this, [this] { render(); });
  subscribe();
  render();
}

OrphanedRxDraftsPage::~OrphanedRxDraftsPage() {
  // The watch goes first, so no update reaches the page while it is being taken down.
  watch_.reset();
  if (bloc_) bloc_->close();
}

bool OrphanedRxDraftsPage::fa() const { return AppDate::isFa(this); }

bool OrphanedRxDraftsPage::actionsOffered() const { return deps_.rules.canSign(); }

bool OrphanedRxDraftsPage::showsProgress() const { return stack_->currentWidget() == progress_; }

void OrphanedRxDraftsPage::subscribe() {
  watch_.reset();
  try {
    source_ = deps_.source ? deps_.source() : nullptr;
    // A missing source is thrown into the handler below, so it ends like a failing one: failed_ is
    // set and the next render() shows the error pane.
    if (!source_) throw AppException(QStringLiteral("no store"));
    watch_ = source_->watch();
  } catch (const std::exception&) {
    failed_ = true;
    return;
  }
  ValueWatch<QList<OrphanedRxDraft>>* watch = watch_.get();
  const auto take = [this, watch] {
    // An update from a watch that has since been replaced is dropped, and the pointer comparison
    // comes first so that an old watch is never read. A watch without a value yet leaves list_
    // unset, which keeps the spinner up.
    if (watch != watch_.get() || !watch->value()) return;
    list_ = *watch->value();
    failed_ = false;
    render();
  };
  connect(watch, &ValueWatchBase::updated, this, take);
  // Taken once by hand after connecting, as a value already present may bring no signal.
  take();
}

void OrphanedRxDraftsPage::retry() {
  // Cleared before subscribing, because subscribe() sets it again on a new failure. The render()
  // that follows covers the cases where no value came: still loading, or failed again.
  failed_ = false;
  subscribe();
  render();
}

void OrphanedRxDraftsPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) render();
}

// None means not loaded yet, while an empty list means loaded with nothing to show; render() gives
// each its own pane. Without a scopeAdmits rule every draft passes.
std::optional<QList<OrphanedRxDraft>> OrphanedRxDraftsPage::shown() const {
  if (!list_) return std::nullopt;
  QList<OrphanedRxDraft> out;
  for (const OrphanedRxDraft& d : *list_)
    if (!deps_.scopeAdmits || deps_.scopeAdmits(d.providerIds)) out.append(d);
  return out;
}

// Searches the filtered list, so a draft that has gone or fallen outside the member's scope since
// its card was drawn is not found, and open() and remove() then stop.
std::optional<OrphanedRxDraft> OrphanedRxDraftsPage::draftById(const QString& id) const {
  if (const auto list = shown())
    for (const OrphanedRxDraft& d : *list)
      if (d.prescription.id == id) return d;
  return std::nullopt;
}

QStringList OrphanedRxDraftsPage::shownIds() const { return tiles_->ids(); }

const OrphanedRxTile* OrphanedRxDraftsPage::tileFor(const QString& id) const { return tiles_->record(id); }

QRect OrphanedRxDraftsPage::cardRect(const QString& id) const { return cards_->cardRect(id); }

QRect OrphanedRxDraftsPage::deleteRect(const QString& id) const {
  return cards_->buttonRect(id, QStringLiteral("delete"));
}

QStringList OrphanedRxDraftsPage::shownTexts(const QString& id) const {
  const QModelIndex index = tiles_->indexOf(id);
  // The cell's current rectangle is passed on so that the texts are cut at the same width as on
  // screen.
  return index.isValid() ? delegate_->shownTexts(index, cards_->visualRect(index), cards_) : QStringList();
}

void OrphanedRxDraftsPage::render() {
  const bool isFa = fa();
  showPageTitle(this, title_, pick(isFa, u"Unsigned prescriptions", u"نسخه‌های امضانشده"));
  // Failure is checked before the list, so the error pane wins even if drafts were loaded earlier.
  if (failed_) {
    stack_->removeWidget(error_);
    // Deleted later, not at once: render() can be running inside this view's own retry callback. A
    // new view is built each time to carry the texts in the current language.
    error_->deleteLater();
    error_ = new ErrorView(
        pick(isFa, u"Couldn't load these prescriptions.", u"این نسخه‌ها بارگیری نشد."),
        [this] { retry(); }, pick(isFa, u"Retry", u"تلاش دوباره"));
    stack_->insertWidget(1, error_);
    stack_->setCurrentWidget(error_);
    return;
  }
  const auto list = shown();
  if (!list) {
    stack_->setCurrentWidget(progress_);
    return;
  }
  if (list->isEmpty()) {
    // Nothing listed: no card stays behind from an earlier list.
    tiles_->setRecords({});
    empty_->setTitle(pick(isFa, u"Nothing left unsigned", u"نسخهٔ امضانشده‌ای نمانده است"));
    empty_->setMessage(pick(
        isFa, u"Every draft from staff whose access was turned off has been signed or deleted.",
        u"همهٔ پیش‌نویس‌های کارمندانی که دسترسی‌شان قطع شده، امضا یا حذف شده‌اند."));
    stack_->setCurrentWidget(empty_);
    return;
  }
  const bool actions = actionsOffered();
  intro_->setText(pick(
      isFa,
      u"Staff whose access was turned off prepared these drafts. Open one to review and sign it, or "
      u"delete it.",
      u"این پیش‌نویس‌ها را کارمندانی آماده کرده‌اند که دسترسی‌شان قطع شده است. هر کدام را باز کنید تا "
      u"بررسی و امضا کنید، یا حذفش کنید."));
  notice_->setText(pick(
      isFa,
      u"You can read these drafts here, but only a member who signs prescriptions can sign or "
      u"delete them.",
      u"این پیش‌نویس‌ها را اینجا می‌توانید بخوانید، اما فقط عضوی که نسخه امضا می‌کند می‌تواند آن‌ها را "
      u"امضا یا حذف کند."));
  // Shown to those who may read the drafts but not sign; their cards carry no delete button and do
  // not open.
  notice_->setVisible(!actions);
  QList<OrphanedRxTile> tiles;
  tiles.reserve(list->size());
  // Each card works out its texts when first painted or read; a tile of
  // another language is another tile.
  for (const OrphanedRxDraft& d : *list) tiles.append(OrphanedRxTile(d, actions, isFa));
  tiles_->setRecords(std::move(tiles));
  stack_->setCurrentWidget(listPane_);
}

// Made at the first write and reused afterwards, so a member who only reads never creates one.
PrescriptionBloc* OrphanedRxDraftsPage::writes() {
  if (!bloc_) bloc_ = new PrescriptionBloc(*deps_.prescriptions, deps_.rules, {}, this);
  return bloc_;
}

QCoro::Task<> OrphanedRxDraftsPage::open(QString id) {
  if (!actionsOffered()) co_return;
  const auto draft = draftById(id);
  Router* router = RouterView::of(this);
  if (!draft || !router || !deps_.prescriptions) co_return;
  // The editor keeps this save function and may outlive the page, and the bloc with it. The
  // guarded pointer then turns the save into a refusal instead of a call on a deleted object.
  QPointer<PrescriptionBloc> bloc(writes());
  RxSave save = [bloc](Prescription p, std::optional<Prescription> opened) -> QCoro::Task<RxWriteResult> {
    if (!bloc) co_return RxWriteResult::refusedAs(RxWriteOutcome::busy);
    co_return co_await bloc->create(std::move(p), true, std::move(opened));
  };
  const QString name = draft->patientName.isEmpty() ? unknownPatient(fa()) : draft->patientName;
  // The draft is captured by copy, so a newer list arriving meanwhile does not change what the
  // editor opens.
  co_await router->pushPage([draft = *draft, name, save, deps = deps_.editor] {
    return new PrescriptionEditorPage(draft.prescription.patientId, draft.prescription, name, save, deps);
  });
}

QCoro::Task<> OrphanedRxDraftsPage::remove(QString id) {
  if (!actionsOffered() || busy_.contains(id)) co_return;
  const auto draft = draftById(id);
  if (!draft) co_return;
  // Marked before the first co_await, so a second press on the same draft does nothing while the
  // question or the write is pending. Other drafts can still be deleted.
  busy_.insert(id);
  QPointer<OrphanedRxDraftsPage> self(this);
  struct Release {
    QPointer<OrphanedRxDraftsPage> page;
    QString id;
    // Runs on every way out, including a declined question or an exception, so the id cannot stay
    // marked. It checks the page because the coroutine may finish after the page is gone.
    ~Release() {
      if (page) page->busy_.remove(id);
    }
  } release{self, id};
  const bool isFa = fa();
  const bool yes = co_await askRxDelete(this);
  // The page can be destroyed while the question is open, so self is tested after each co_await
  // before any member is used.
  if (!self || !yes) co_return;
  // list_ is not touched here; the card leaves when the watch delivers a list without the draft.
  const RxWriteResult result = co_await writes()->remove(draft->prescription);
  if (!self) co_return;
  reportRxWrite(this, result, pick(isFa, u"Draft deleted.", u"پیش‌نویس حذف شد."));
}

RecordListView* OrphanedRxDraftsPage::list() const { return cards_; }

}  // namespace qiv
