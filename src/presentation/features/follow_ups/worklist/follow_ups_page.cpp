/*
 * Turns the worklist state held by the cubit into widgets: the constructor builds every widget
 * once, and render() then redraws them from the current state. User input on the filter chips
 * never changes widgets directly; it goes through apply() to the cubit, whose stateChanged leads
 * back to render(). Texts that depend on the language alone are set by relabel(), so a language
 * change needs both calls. Cards are plain tiles handed to one model per section, and clicks come
 * back as a follow-up id that tileOf() resolves again. The section arrays, kOrder and the stacked
 * pages are matched by position, so their orders must change together.
 */
#include "presentation/features/follow_ups/worklist/follow_ups_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "presentation/features/follow_ups/follow_up_actions.h"
#include "presentation/features/follow_ups/follow_up_texts.h"
#include "presentation/features/follow_ups/post_op_visit_care.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/error_view.h"
#include "uikit/illustrations/app_illustration.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/lists/card_list.h"
#include "uikit/router/page_back.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kTag = QStringLiteral("FollowUps");
// Position i here is also position i in sections_ and in render()'s tile lists, and it ends up in
// the object names of the lists and headings. Reordering moves the sections on screen; a sixth
// entry also needs the fixed 5s in this file and the header raised.
constexpr FollowUpSection kOrder[] = {FollowUpSection::overdue, FollowUpSection::today, FollowUpSection::upcoming,
                                      FollowUpSection::waiting, FollowUpSection::done};
// Gives the kind chips a fixed order on screen. The kinds_ hash they are stored in has no order of
// its own, so it can't be used for laying them out.
const QStringList& kindOrder() {
  static const QStringList kinds{"treatment", "recall", "missed", "post_op", "manual", "visits_unclosed"};
  return kinds;
}

QString sectionTitle(bool fa, FollowUpSection s) {
  switch (s) {
    case FollowUpSection::overdue: return pick(fa, u"Overdue", u"عقب‌افتاده");
    case FollowUpSection::today: return pick(fa, u"Today", u"امروز");
    case FollowUpSection::upcoming: return pick(fa, u"Coming up", u"پیش رو");
    case FollowUpSection::waiting: return pick(fa, u"Booked", u"نوبت گرفته‌اند");
    case FollowUpSection::done:
      return pick(fa, u"Finished (last 30 days)", u"تمام‌شده (۳۰ روز اخیر)");
  }
  // Reached only by a value outside the enum. Leaving out a default case lets the compiler warn
  // when a new section has no title.
  return {};
}

QString ownerLabel(bool fa, FollowUpOwner o) {
  switch (o) {
    case FollowUpOwner::all: return pick(fa, u"Everyone's", u"همه");
    case FollowUpOwner::mine: return pick(fa, u"Mine", u"مال من");
    case FollowUpOwner::myRole: return pick(fa, u"My role", u"نقش من");
    case FollowUpOwner::unassigned: return pick(fa, u"Unassigned", u"بدون مسئول");
  }
  return {};
}

// Makes a chip with no text and an action that does nothing: the caller sets the action, and the
// text follows from relabel() or, for the doctor chip, from render().
OrvaneButton* chip(const QString& name) {
  auto* b = new OrvaneButton(OrvaneButton::Variant::outlined, QString(), [] {});
  b->setObjectName(name);
  b->setCheckable(true);
  return b;
}

// Sets the look from the filter in the state, not from the click, so a chip shows what the cubit
// really applies.
void mark(OrvaneButton* b, bool on) {
  b->setChecked(on);
  b->setVariant(on ? OrvaneButton::Variant::tonal : OrvaneButton::Variant::outlined);
}

}  // namespace

FollowUpsPage::FollowUpsPage(FollowUpsPageDeps deps, FollowUpOwner owner, bool openAdd, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("followUpsPage"));
  FollowUpFilter start;
  start.owner = owner;
  // Must exist before the chips and the first render(), which read the cubit's state. The filter
  // starts at its defaults except for the owner the page was opened with.
  cubit_ = std::make_unique<FollowUpsCubit>(start, deps_.cubit);
  care_ = new FollowUpCarePanels(deps_.wrapups, this);
  connect(care_, &FollowUpCarePanels::changed, this, [this] { render(); });
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* head = new QHBoxLayout;
  head->setContentsMargins(24, 16, 24, 8);
  title_ = new ThemedLabel(QString(), &OrvaneText::pageTitle, &OrvaneColors::ink);
  title_->setObjectName(QStringLiteral("followUps:title"));
  head->addWidget(title_, 1);
  add_ = new PrimaryButton(
      QString(),
      [this] {
        if (deps_.actions) startDetached(deps_.actions->add(this), kTag, QStringLiteral("add a follow-up"));
      },
      AppIconKind::add);
  add_->setObjectName(QStringLiteral("followUps:add"));
  add_->setVisible(deps_.actions && deps_.actions->mayContact());
  head->addWidget(add_);
  outer->addLayout(head);

  // The pages are addressed by number in render(): 0 is the spinner, 1 the error, 2 the content.
  // They must be added in this order.
  area_ = new QStackedWidget;
  outer->addWidget(area_, 1);
  auto* loadingHost = new QWidget;
  auto* loadingLay = new QVBoxLayout(loadingHost);
  loading_ = new Spinner(28);
  loadingLay->addWidget(loading_, 0, Qt::AlignCenter);
  area_->addWidget(loadingHost);
  errorHost_ = new QWidget;
  new QVBoxLayout(errorHost_);
  area_->addWidget(errorHost_);

  QScrollArea* scroller = nullptr;
  content_ = centredScrollColumn(scroller, 1760);
  auto* col = new QVBoxLayout(content_);
  // Each card carries half a gap around itself, so the column's side margin is smaller by that
  // much and the card faces still line up at 24. The filters and headings have no such gap and add
  // kHalfGap back themselves.
  col->setContentsMargins(24 - FollowUpCardDelegate::kHalfGap, 4, 24 - FollowUpCardDelegate::kHalfGap, 88);
  col->setSpacing(8);
  filters_ = new QWidget;
  auto* filterCol = new QVBoxLayout(filters_);
  filterCol->setContentsMargins(FollowUpCardDelegate::kHalfGap, 0, FollowUpCardDelegate::kHalfGap, 8);
  auto* row1 = new QWidget;
  auto* wrap1 = new WrapLayout(row1, 8, 8);
  wrap1->setContentsMargins(0, 0, 0, 0);
  for (FollowUpOwner o : {FollowUpOwner::all, FollowUpOwner::mine, FollowUpOwner::myRole, FollowUpOwner::unassigned}) {
    OrvaneButton* b = chip(QStringLiteral("owner:%1").arg(int(o)));
    // Starts from a copy of the current filter and changes one field, so the other choices stay as
    // they are. The other chips work the same way.
    b->setAction([this, o] {
      FollowUpFilter f = cubit_->state().filter;
      f.owner = o;
      apply(f);
    });
    owners_.insert(int(o), b);
    wrap1->addWidget(b);
  }
  urgent_ = chip(QStringLiteral("filter:urgent"));
  urgent_->setAction([this] {
    FollowUpFilter f = cubit_->state().filter;
    // Flips the value in the state, not the button's checked flag, which the click itself may have
    // changed already.
    f.urgentOnly = !f.urgentOnly;
    apply(f);
  });
  wrap1->addWidget(urgent_);
  provider_ = chip(QStringLiteral("filter:provider"));
  provider_->setIconKind(AppIconKind::person);
  provider_->setAction([this] {
    const bool f = fa();
    // Built anew on each press, so it has the current language and the doctors read so far.
    // popup() returns at once, so the menu has to live on the heap, and it deletes itself when
    // closed.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("followUps:providerMenu"));
    menu->setLayoutDirection(layoutDirection());
    menu->setToolTip(pick(f, u"Any doctor", u"همهٔ درمانگرها"));
    menu->addAction(pick(f, u"Any doctor", u"همهٔ درمانگرها"), this, [this] {
      FollowUpFilter next = cubit_->state().filter;
      next.providerId.reset();
      apply(next);
    });
    // Each entry captures its own copy of the id, because loadProviders() may replace providers_
    // while the menu is open.
    for (const Provider& p : providers_)
      menu->addAction(p.displayName(), this, [this, id = p.id] {
        FollowUpFilter next = cubit_->state().filter;
        next.providerId = id;
        apply(next);
      });
    menu->popup(provider_->mapToGlobal(QPoint(0, provider_->height())));
  });
  // Hidden until render() finds more than one doctor; with one or none there is nothing to choose.
  provider_->setVisible(false);
  wrap1->addWidget(provider_);
  filterCol->addWidget(row1);
  auto* row2 = new QWidget;
  auto* wrap2 = new WrapLayout(row2, 8, 8);
  wrap2->setContentsMargins(0, 0, 0, 0);
  for (const QString& code : kindOrder()) {
    OrvaneButton* b = chip(QStringLiteral("kind:") + code);
    b->setIconKind(followUpKindIcon(code));
    b->setIconPixelSize(16);
    b->setAction([this, code] {
      FollowUpFilter f = cubit_->state().filter;
      // Kinds add up: pressing "recall" and then "missed" leaves both in the set, and pressing
      // "recall" again leaves "missed" alone.
      if (f.kinds.contains(code)) f.kinds.remove(code);
      else f.kinds.insert(code);
      apply(f);
    });
    kinds_.insert(code, b);
    wrap2->addWidget(b);
  }
  filterCol->addWidget(row2);
  col->addWidget(filters_);

  empty_ = new EmptyState;
  empty_->setObjectName(QStringLiteral("followUps:empty"));
  connect(empty_, &EmptyState::actionTriggered, this, [this] {
    // The same test picks the button's label in render(), so the two must stay in step: adding a
    // follow-up under the default filter, clearing the filters otherwise. Clearing also drops the
    // owner the page was opened with.
    if (cubit_->state().filter.isDefault()) {
      if (deps_.actions) startDetached(deps_.actions->add(this), kTag, QStringLiteral("add a follow-up"));
    } else {
      apply(FollowUpFilter{});
    }
  });
  col->addWidget(empty_);

  for (int i = 0; i < 5; ++i) {
    // Exactly one of fold and head is set for a section; the other stays null, and render() and
    // sectionTitles() tell the two kinds apart by testing fold.
    SectionView& s = sections_[i];
    const FollowUpSection section = kOrder[i];
    s.box = new QWidget;
    auto* lay = new QVBoxLayout(s.box);
    lay->setContentsMargins(0, 8, 0, 4);
    lay->setSpacing(2);
    // The finished section's heading folds and unfolds it.
    if (section == FollowUpSection::done) {
      s.fold = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] { toggleFinished(); });
      s.fold->setObjectName(QStringLiteral("followUps:section:%1").arg(i));
      lay->addWidget(s.fold, 0, Qt::AlignLeading);
    } else {
      s.head = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::inkSoft);
      s.head->setObjectName(QStringLiteral("followUps:section:%1").arg(i));
      s.head->setContentsMargins(FollowUpCardDelegate::kHalfGap + 4, 0, 0, 0);
      lay->addWidget(s.head);
    }
    // The follow-up's id is the record's key, which is what the list's signals carry and what
    // tileOf() looks up.
    s.model = new RecordListModel<FollowUpCardTile>([](const FollowUpCardTile& t) { return t.followUp.id; },
                                                    [](const FollowUpCardTile& t) {
                                                      return RecordRow{t.texts().title, true, t.texts().reason};
                                                    },
                                                    this);
    s.list = new CardListView;
    s.list->setObjectName(QStringLiteral("followUps:list:%1").arg(i));
    s.list->setModel(s.model);
    s.list->setCardDelegate(new FollowUpCardDelegate(s.model, s.list));
    s.list->setUniformItemSizes(true);
    s.list->setFlow(QListView::LeftToRight);
    s.list->setWrapping(true);
    s.list->setFitsContent(true);
    CardListView* list = s.list;
    connect(s.list, &CardListView::cardOpened, this, [this](const QString& id) {
      // Works on a copy of the follow-up, not on the tile in the model, which a render() may
      // replace meanwhile.
      if (const auto f = followUpOf(id); f && deps_.actions) deps_.actions->open(this, *f);
    });
    connect(s.list, &CardListView::buttonPressed, this, [this, list](const QString& id, const QString& button) {
      // The menu needs a place on the screen, so it is opened here, where the list can tell the
      // button's bottom left corner; every other button goes to press().
      if (button == u"menu") {
        openMenu(id, list->viewport()->mapToGlobal(list->buttonFace(id, button).bottomLeft()));
        return;
      }
      press(id, button);
    });
    lay->addWidget(s.list);
    col->addWidget(s.box);
    // The line is placed in the column after the section's box, not inside it, so it can show even
    // when nothing is coming up and the box is hidden.
    if (section == FollowUpSection::upcoming) {
      later_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft);
      later_->setObjectName(QStringLiteral("followUps:later"));
      later_->setWordWrap(true);
      later_->setContentsMargins(FollowUpCardDelegate::kHalfGap + 4, 4, FollowUpCardDelegate::kHalfGap + 4, 4);
      col->addWidget(later_);
    }
  }
  col->addStretch(1);
  area_->addWidget(scroller);

  // Connected before start(), so that no state sent while starting is missed. The render() below
  // shows the state as it is before anything was read.
  connect(cubit_.get(), &FollowUpsCubit::stateChanged, this, [this] { render(); });
  if (deps_.actions) connect(deps_.actions, &FollowUpActions::busyChanged, this, [this] { render(); });
  relabel();
  render();
  cubit_->start();
  startDetached(loadProviders(), kTag, QStringLiteral("read the providers"));
  if (openAdd && deps_.actions && deps_.actions->mayContact()) {
    QPointer<FollowUpsPage> self(this);
    // Waits for the event loop, so the dialog starts after the constructor has returned and the
    // caller has had its chance to place and show the page.
    QTimer::singleShot(0, this, [self] {
      if (self && self->deps_.actions)
        startDetached(self->deps_.actions->add(self), kTag, QStringLiteral("add a follow-up"));
    });
  }
}

// Closes the cubit while the page's members are still whole, so that no late state reaches
// render() during destruction.
FollowUpsPage::~FollowUpsPage() { cubit_->close(); }

bool FollowUpsPage::fa() const { return AppDate::isFa(this); }

// Reads the doctors once, next to the worklist and without holding it up. On failure providers_
// stays empty and the doctor chip stays hidden.
QCoro::Task<> FollowUpsPage::loadProviders() {
  if (!deps_.providers) co_return;
  QPointer<FollowUpsPage> self(this);
  QList<Provider> read;
  try {
    read = co_await deps_.providers();
  } catch (const std::exception& e) {
    AppLogger::info(kTag, QStringLiteral("providers read failed (ignored): ") + QString::fromUtf8(e.what()));
    co_return;
  }
  // The page may have been closed during the wait. The result is therefore held in a local, and no
  // member is touched before this check.
  if (!self) co_return;
  providers_ = std::move(read);
  render();
}

// Doesn't redraw by itself: the new state arrives through stateChanged.
void FollowUpsPage::apply(FollowUpFilter filter) { cubit_->setFilter(std::move(filter)); }

void FollowUpsPage::toggleFinished() {
  finishedOpen_ = !finishedOpen_;
  // A full render is needed because the finished cards are not even built while the section is
  // folded.
  render();
}

// Language and direction can change while the page is open. relabel() renews the fixed texts,
// render() those that depend on the state, such as headings, dates and cards.
void FollowUpsPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) {
    relabel();
    render();
  }
}

void FollowUpsPage::relabel() {
  const bool f = fa();
  showPageTitle(this, title_, pick(f, u"Follow-ups", u"پیگیری‌ها"));
  add_->setText(pick(f, u"Add a follow-up", u"افزودن پیگیری"));
  // The hash keys are the enum's integer values, so the cast gives back the owner the chip was
  // made for.
  for (auto it = owners_.cbegin(); it != owners_.cend(); ++it)
    it.value()->setText(ownerLabel(f, FollowUpOwner(it.key())));
  urgent_->setText(pick(f, u"Urgent", u"فوری"));
  for (auto it = kinds_.cbegin(); it != kinds_.cend(); ++it) it.value()->setText(followUpKindLabel(f, it.key()));
}

std::optional<FollowUp> FollowUpsPage::followUpOf(const QString& id) const {
  if (const FollowUpCardTile* t = tileOf(id)) return t->followUp;
  return std::nullopt;
}

// Searches the sections' models, so it finds only what has a card now: a finished follow-up gives
// null while its section is folded, and menuOf(), press() and choose() then do nothing for it. The
// pointer leads into a model whose records the next render() replaces, so it must not be kept.
const FollowUpCardTile* FollowUpsPage::tileOf(const QString& id) const {
  for (const SectionView& s : sections_)
    if (const FollowUpCardTile* t = s.model->record(id)) return t;
  return nullptr;
}

CardListView* FollowUpsPage::sectionList(FollowUpSection section) const {
  for (int i = 0; i < 5; ++i)
    if (kOrder[i] == section) return sections_[i].list;
  return nullptr;
}

QStringList FollowUpsPage::sectionTitles() const {
  QStringList out;
  // Asks isHidden(), which tells whether the box itself was hidden, and not isVisible(), which
  // would be false for every section while the page isn't on screen.
  for (const SectionView& s : sections_)
    if (!s.box->isHidden()) out << (s.fold ? s.fold->text() : s.head->text());
  return out;
}

// Redraws everything from the cubit's state and may be called at any time; it keeps nothing
// between calls except the widgets. While loading or on a full-page error it returns early and
// leaves the content page as it was.
void FollowUpsPage::render() {
  const FollowUpsCubit::State& s = cubit_->state();
  const bool f = fa();
  const bool contact = deps_.actions && deps_.actions->mayContact();
  add_->setVisible(contact);
  if (s.loading) {
    area_->setCurrentIndex(0);
    return;
  }
  // The error takes the whole page only when there are no follow-ups to show. If a later read
  // fails, the list already at hand stays in view.
  if (s.error && s.data.followUps.isEmpty()) {
    // Built anew each time, so its texts follow the language. The first time error_ is null, and
    // deleting null does nothing.
    delete error_;
    error_ = new ErrorView(
        pick(f, u"Couldn't load the worklist", u"فهرست کارها بارگیری نشد"), [this] { cubit_->start(); },
        pick(f, u"Retry", u"تلاش دوباره"));
    error_->setObjectName(QStringLiteral("followUps:error"));
    errorHost_->layout()->addWidget(error_);
    area_->setCurrentIndex(1);
    return;
  }
  area_->setCurrentIndex(2);
  // Filters.
  for (auto it = owners_.cbegin(); it != owners_.cend(); ++it)
    mark(it.value(), s.filter.owner == FollowUpOwner(it.key()));
  mark(urgent_, s.filter.urgentOnly);
  provider_->setVisible(providers_.size() > 1);
  // Stands when no doctor is chosen; otherwise the loop puts the chosen one's name in its place.
  QString providerName = pick(f, u"Any doctor", u"همهٔ درمانگرها");
  for (const Provider& p : providers_)
    if (s.filter.providerId == p.id) providerName = p.displayName();
  provider_->setText(providerName);
  mark(provider_, s.filter.providerId.has_value());
  for (auto it = kinds_.cbegin(); it != kinds_.cend(); ++it) mark(it.value(), s.filter.kinds.contains(it.key()));

  const bool showValue = deps_.showValue && deps_.showValue();
  const bool empty = s.isEmpty();
  empty_->setVisible(empty);
  if (empty) {
    // One widget serves both cases and keeps what it was last given, so each branch also sets or
    // clears what the other one uses: illustration, message, sync table, label and page action.
    if (s.filter.isDefault()) {
      empty_->setIllustration(AppIllustrationKind::reminders);
      empty_->setTitle(pick(f, u"No follow-ups right now", u"فعلاً پیگیری‌ای نیست"));
      empty_->setMessage(pick(
          f,
          u"Patients who need a call show up here by themselves: unfinished treatment, a "
          u"check-up that's due, a missed visit.",
          u"بیمارانی که باید با آن‌ها تماس بگیرید خودشان اینجا می‌آیند: درمان نیمه‌تمام، موعد "
          u"مراجعه، نوبتی که از دست رفته."));
      empty_->setSyncTable(QStringLiteral("follow_ups"));
      // Members who may not contact patients get no label, just as the add button is hidden from
      // them.
      empty_->setActionLabel(contact ? pick(f, u"Add a follow-up", u"افزودن پیگیری") : QString());
      empty_->setActionIcon(AppIconKind::add);
      empty_->setPageAction(true);
    } else {
      empty_->setIllustration(std::nullopt);
      empty_->setIcon(AppIconKind::search);
      empty_->setTitle(pick(f, u"Nothing matches these filters.", u"موردی با این فیلترها نیست."));
      empty_->setMessage(QString());
      empty_->setSyncTable(QString());
      empty_->setActionLabel(pick(f, u"Clear filters", u"پاک کردن فیلترها"));
      empty_->setActionIcon(AppIconKind::close);
      empty_->setPageAction(false);
    }
  }
  // A follow-up due past the days the list looks ahead (one added for two
  // weeks on) is on the patient's page only: the list says it is there.
  later_->setVisible(s.later > 0 && s.firstLaterDay);
  // The day is an optional, so it is tested again before it is read. With later = 1 the line
  // begins "Due later: 1 follow-up, on" and the day; with later = 3 it is "3 follow-ups, the first
  // on" and the earliest day.
  if (s.later > 0 && s.firstLaterDay) {
    const QString day = partsKeptWhole(AppDate::formatFor(*s.firstLaterDay, f), f);
    later_->setText(
        f ? QStringLiteral("برای بعد: ") + followUpCount(true, s.later) +
                (s.later == 1 ? QStringLiteral(" پیگیری، در ") : QStringLiteral(" پیگیری، نخستین در ")) + day +
                QStringLiteral(
                    ". هر پیگیری چند روز پیش از موعدش به این فهرست می‌آید و تا آن زمان در صفحهٔ بیمار "
                    "دیده می‌شود.")
          : QStringLiteral("Due later: ") + followUpCount(false, s.later) +
                (s.later == 1 ? QStringLiteral(" follow-up, on ") : QStringLiteral(" follow-ups, the first on ")) +
                day +
                QStringLiteral(". Each joins this list in the days before it is due; until then it is on the "
                               "patient's page."));
  }
  const std::optional<FollowUpMessagePlan> plan = deps_.messagePlan ? deps_.messagePlan() : std::nullopt;
  // The day comes from the state's own instant, not from a fresh clock reading, so the cards agree
  // with the sections the cubit sorted at that instant.
  const DateTime today = ClinicClock::dayOf(s.now);
  // The tiles of all sections are gathered before any model is filled, because the care panels are
  // filled in for all five together.
  QList<FollowUpCardTile> tilesOf[5];
  for (int i = 0; i < 5; ++i) {
    SectionView& v = sections_[i];
    // A section without an entry in the map gives an empty list, and its box is hidden.
    const QList<FollowUp> list = s.sections.value(kOrder[i]);
    v.box->setHidden(list.isEmpty());
    const bool done = kOrder[i] == FollowUpSection::done;
    // Counts the section's whole list, not its cards: with 12 finished follow-ups the folded
    // heading still shows 12 while no card is built.
    const QString heading =
        sectionTitle(f, kOrder[i]) + QStringLiteral(" (") + followUpCount(f, list.size()) + QStringLiteral(")");
    if (v.fold) {
      v.fold->setText(heading);
      v.fold->setIconKind(finishedOpen_ ? AppIconKind::chevronUp : AppIconKind::chevronDown);
    } else {
      v.head->setText(heading);
    }
    QList<FollowUpCardTile>& tiles = tilesOf[i];
    if (!done || finishedOpen_) {
      tiles.reserve(list.size());
      for (const FollowUp& fu : list) {
        FollowUpCardTile t = followUpCardTile(fu, s.data, s.now, f);
        t.me = deps_.userId;
        t.showValue = showValue;
        t.showActions = contact;
        // Reading deps_.actions without a test is fine here because contact is true only when it
        // is set.
        t.mayRecordResult = contact && deps_.actions->mayRecordResult(fu);
        t.busy = deps_.actions && deps_.actions->busy(fu.id);
        if (plan) t.nextMessage = followUpNextMessage(fu, *plan, t.contacts, today);
        tiles.append(std::move(t));
      }
    }
  }
  // Takes pointers so that it can write into the tiles. It has to run before the loop below, which
  // reads each tile's care to choose the row heights and then gives the tiles away.
  care_->fill({&tilesOf[0], &tilesOf[1], &tilesOf[2], &tilesOf[3], &tilesOf[4]});
  for (int i = 0; i < 5; ++i) {
    SectionView& v = sections_[i];
    QList<FollowUpCardTile>& tiles = tilesOf[i];
    // Cards of one height unless a care panel makes one taller.
    v.list->setUniformItemSizes(
        std::none_of(tiles.cbegin(), tiles.cend(), [](const FollowUpCardTile& t) { return !t.care.isEmpty(); }));
    // Must come before setRecords(), since the tiles are moved out there. This also hides the list
    // of a folded finished section, whose heading stays.
    v.list->setVisible(!tiles.isEmpty());
    v.model->setRecords(std::move(tiles));
  }
}

QList<FollowUpMenuAction> FollowUpsPage::menuOf(const QString& id) const {
  const FollowUpCardTile* t = tileOf(id);
  return t ? t->texts().menu : QList<FollowUpMenuAction>{};
}

void FollowUpsPage::openMenu(const QString& id, const QPoint& at) {
  if (const FollowUpCardTile* tile = tileOf(id); tile && deps_.actions)
    openFollowUpMenu(this, *deps_.actions, *tile, at, cubit_->state().data);
}

// Looks the tile up again by id, so a press on a card that has since left the list does nothing.
// openMenu() and choose() do the same.
void FollowUpsPage::press(const QString& id, const QString& button) {
  if (const FollowUpCardTile* tile = tileOf(id); tile && deps_.actions)
    pressFollowUpButton(this, *deps_.actions, *tile, button, cubit_->state().data);
}

void FollowUpsPage::choose(const QString& id, FollowUpMenuAction action) {
  if (const FollowUpCardTile* tile = tileOf(id); tile && deps_.actions)
    runFollowUpMenu(this, *deps_.actions, *tile, action, cubit_->state().data);
}

}  // namespace qiv
