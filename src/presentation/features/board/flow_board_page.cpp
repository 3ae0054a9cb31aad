/*
 * Runs the flow board: it watches one day's visits, groups them into chair columns and turns taps
 * into guarded status changes. A list from the store goes through received(), which adds tags and
 * follow-ups and then publishes all of it at once for render(); render() fills the columns and
 * placeColumns() puts them into one of three layouts. A tap or a sheet choice reads the visit
 * again before it writes, and the write itself is conditional on the old status or answer.
 * Coroutines can outlive the page, so after each wait they check a QPointer before touching
 * members.
 */
#include "presentation/features/board/flow_board_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "data/analytics/operations_service.h"
#include "data/appointments/appointment_repository.h"
#include "data/sync/sync_timers.h"
#include "domain/appointments/appointment_types.h"
#include "domain/appointments/confirmation_status.h"
#include "domain/entities/status_codes.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/board/board_card.h"
#include "presentation/features/board/board_status_sheet.h"
#include "presentation/features/board/visit_cancel.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/schedule/schedule_week.h"
#include "presentation/shared/records/appointment_type_source.h"
#include "presentation/shared/visits/day_interviews.h"
#include "presentation/shared/visits/day_wrapups.h"
#include "presentation/shared/visits/visit_status_visuals.h"
#include "uikit/components/spinner.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/book_gate.h"
#include "uikit/feedback/error_view.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace qiv {

namespace {

const QString kBoardTag = QStringLiteral("FlowBoard");
// A badge that names no colour of its own.
const QColor kChipInk(0x6B7280);

QString boardPick(bool fa, const char16_t* en, const char16_t* faText) { return QString::fromUtf16(fa ? faText : en); }

// The values are the indexes of the panes in stack_, so they must follow the order of the
// addWidget calls in build(). The three board layouts come last, which lets placeColumns test for
// any of them with >= paneList.
enum BoardPane { paneLoading, paneEmpty, paneList, paneFill, paneScroll };

// A scroll area fills its viewport and, once given it, its widget with the
// window's colour, each over the whole board, on top of the page's own
// background of that colour: three fills of the screen for one.
void paintedByThePage(QScrollArea* area) {
  area->viewport()->setAutoFillBackground(false);
  area->widget()->setAutoFillBackground(false);
}

}  // namespace

// One chair: its header and the list of its cards, scrolling on its own in
// the side-by-side layouts and laid out whole in the single list.
class FlowBoardColumn : public QWidget {
 public:
  // Created without a parent; it gets one when placeColumns adds it to the layout of a pane. The
  // chair's id is part of the object names.
  explicit FlowBoardColumn(const QString& chair) {
    setObjectName(QStringLiteral("board-column-") + chair);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    header = new BoardChairHeader;
    column->addWidget(header);
    list = new BoardCardList;
    list->setObjectName(QStringLiteral("board-column-list-") + chair);
    list->setAccessibleName(chair);
    column->addWidget(list, 1);
    // An empty chair keeps its header at the top.
    column->addStretch(0);
  }
  // A list without rows stays hidden, so the header stands alone whichever layout is in use.
  void setScrolls(bool scrolls) {
    list->setFitsContents(!scrolls);
    list->setVisible(list->cards()->rowCount() > 0);
  }
  void setCards(QList<BoardCardItem> items) {
    list->cards()->setRecords(std::move(items));
    list->setVisible(list->cards()->rowCount() > 0);
  }
  BoardChairHeader* header;
  BoardCardList* list;
};

// The order matters. The three fact sources must exist before watch(), which hands them the day,
// and build() must come before relabel() and watch(), since both touch the widgets it makes. Day
// and today start out equal, so the board opens on the clinic's current day.
FlowBoardPage::FlowBoardPage(FlowBoardDeps deps, QWidget* parent) : QWidget(parent), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("flowBoardPage"));
  now_ = deviceNow();
  today_ = day_ = BoardRules::boardDayOf(ClinicClock::dayOf(now_));
  types_ = AppointmentTypeSource::library();
  // The day's interview, mode and wrap-up facts redraw the cards as they change.
  interviews_ = new DayInterviews(deps_.interviews, this);
  modes_ = new DayInterviewModes(deps_.interviews, this);
  wrapups_ = new DayWrapups(deps_.wrapups, this);
  connect(interviews_, &DayInterviews::changed, this, [this] { render(); });
  connect(modes_, &DayInterviewModes::changed, this, [this] { render(); });
  connect(wrapups_, &DayWrapups::changed, this, [this] { render(); });
  build();
  relabel();
  // Coming back to the application updates the clock and the day at once instead of at the next
  // kTick.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) tick();
  });
  watch();
  // Until this watch has a value, the cards use the types from AppointmentTypeSource::library().
  // An update without a value keeps the types in use.
  if (deps_.watchTypes) {
    typesWatch_ = deps_.watchTypes();
    auto take = [this] {
      if (typesWatch_->value()) {
        types_ = *typesWatch_->value();
        render();
      }
    };
    connect(typesWatch_.get(), &ValueWatchBase::updated, this, take);
    if (typesWatch_->value()) types_ = *typesWatch_->value();
  }
  QPointer<FlowBoardPage> self(this);
  timer_ = deps_.timers->start(kTick, true, [self] {
    if (self) self->tick();
  });
}

// Cancels the repeating tick and each cool-down still waiting. Their callbacks also check a
// QPointer, so one that runs late does nothing.
FlowBoardPage::~FlowBoardPage() {
  interviews_->dispose();
  wrapups_->dispose();
  if (timer_) timer_->cancel();
  for (const auto& t : coolDowns_) t->cancel();
}

bool FlowBoardPage::fa() const { return AppDate::isFa(this); }
// The time comes from the same dependency as the timers, so whoever supplies the timers also
// controls the board's clock.
DateTime FlowBoardPage::deviceNow() const { return deps_.timers->now(); }
// With no permission function the answer is no, and the board is read-only.
bool FlowBoardPage::canSchedule() const { return deps_.canSchedule && deps_.canSchedule(); }

QString FlowBoardPage::readOnlyText(bool fa) {
  return boardPick(
      fa, u"Your role can see the schedule but not change it. Ask an owner or manager to book, move or cancel.",
      u"نقش شما می‌تواند برنامهٔ زمانی را ببیند اما نمی‌تواند آن را تغییر دهد. برای رزرو، جابه‌جایی یا لغو نوبت از مالک یا مدیر بخواهید.");
}

void FlowBoardPage::build() {
  refresh_ = new QAction(this);
  refresh_->setObjectName(QStringLiteral("board:refresh"));
  refresh_->setIcon(appIcon(AppIconKind::refresh, QColor(0x6B7280)));
  connect(refresh_, &QAction::triggered, this, [this] { refresh(); });
  ShellFrame::addPageAction(this, refresh_);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(8);
  dayBar_ = new BoardDayBar([this](int days) { shiftDay(days); }, [this] { backToToday(); });
  auto* barRow = new QHBoxLayout;
  barRow->setContentsMargins(16, 0, 16, 0);
  barRow->addWidget(dayBar_, 1, Qt::AlignLeading);
  column->addLayout(barRow);
  readOnlyHost_ = new QVBoxLayout;
  readOnlyHost_->setContentsMargins(16, 0, 16, 0);
  column->addLayout(readOnlyHost_);

  // The panes go in by the order of BoardPane: loading, empty, list, fill, scroll. A pane added in
  // between shifts the indexes that render() and placeColumns() select by.
  stack_ = new QStackedWidget;
  column->addWidget(stack_, 1);
  loading_ = spinnerPane();
  stack_->addWidget(loading_);
  empty_ = new EmptyState;
  empty_->setObjectName(QStringLiteral("board:empty"));
  empty_->setIllustration(AppIllustrationKind::schedule);
  empty_->setActionIcon(AppIconKind::add);
  empty_->setSyncTable(QStringLiteral("appointments"));
  connect(empty_, &EmptyState::actionTriggered, this, [this] { book(); });
  stack_->addWidget(empty_);

  listScroll_ = new QScrollArea;
  listScroll_->setObjectName(QStringLiteral("board-list"));
  listScroll_->setFrameShape(QFrame::NoFrame);
  listScroll_->setWidgetResizable(true);
  listScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* listHost = new QWidget;
  listColumn_ = new QVBoxLayout(listHost);
  listColumn_->setContentsMargins(16, 8, 16, 16);
  listColumn_->setSpacing(12);
  listScroll_->setWidget(listHost);
  // Has to follow setWidget, which turns the background fill of its widget on; before that call
  // there is also no widget to reach.
  paintedByThePage(listScroll_);
  stack_->addWidget(listScroll_);

  fillHost_ = new QWidget;
  fillRow_ = new QHBoxLayout(fillHost_);
  // The side margins of 16 + 16 and the spacing of 12 are what BoardRules counts as kEdges and
  // kGap. If they differ, layoutFor may choose this pane when the columns do not fit at their
  // counted width.
  fillRow_->setContentsMargins(16, 8, 16, 16);
  fillRow_->setSpacing(12);
  stack_->addWidget(fillHost_);

  sideScroll_ = new QScrollArea;
  sideScroll_->setObjectName(QStringLiteral("board-side-scroll"));
  sideScroll_->setFrameShape(QFrame::NoFrame);
  sideScroll_->setWidgetResizable(true);
  // Only the row of columns scrolls here, sideways; each column's own list takes care of the
  // vertical direction.
  sideScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sideScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* sideHost = new QWidget;
  sideRow_ = new QHBoxLayout(sideHost);
  sideRow_->setContentsMargins(16, 8, 16, 16);
  sideRow_->setSpacing(12);
  sideScroll_->setWidget(sideHost);
  paintedByThePage(sideScroll_);
  stack_->addWidget(sideScroll_);
}

// Sets the texts that do not depend on the visits. It runs once from the constructor and again
// when the language or direction changes; the texts on the cards come from render().
void FlowBoardPage::relabel() {
  const bool f = fa();
  setWindowTitle(boardPick(f, u"Flow board", u"تابلوی جریان"));
  refresh_->setText(boardPick(f, u"Refresh", u"تازه‌سازی"));
  refresh_->setToolTip(refresh_->text());
  empty_->setTitle(boardPick(f, u"No appointments for this day.", u"برای این روز نوبتی ثبت نشده است."));
  empty_->setMessage(boardPick(f, u"This day is open — book a visit or check the waitlist.",
                               u"این روز خالی است — نوبت بگذارید یا فهرست انتظار را ببینید."));
  // The notice takes its text when it is made, so a change of language replaces it. takeAt hands
  // over the layout item, which is deleted here, while the widget goes later through the event
  // loop.
  while (QLayoutItem* item = readOnlyHost_->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  readOnly_ = new ReadOnlyNotice(readOnlyText(f));
  readOnly_->setObjectName(QStringLiteral("board:readOnly"));
  readOnlyHost_->addWidget(readOnly_);
  readOnly_->setVisible(!canSchedule());
}

void FlowBoardPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) {
    relabel();
    // Card texts, hints and badges are worded while drawing, so they need a full render and not
    // only new labels.
    render();
  }
}

void FlowBoardPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new width can change the layout but not the cards, so only the placement is checked. Without
  // visits there are no columns to place.
  if (appointments_ && !appointments_->isEmpty()) placeColumns();
}

// Moves the board's clock on. A hidden page skips this and keeps its old today_, so the first tick
// after it is shown again still notices a midnight that passed meanwhile: a board left on Monday
// and shown on Wednesday goes straight to Wednesday.
void FlowBoardPage::tick() {
  if (!isVisible()) return;
  const DateTime now = deviceNow();
  // Must be asked before today_ is overwritten, since it compares the old today with the new one.
  const std::optional<DateTime> rollover = BoardRules::boardRollover(today_, now, day_);
  now_ = now;
  today_ = BoardRules::boardDayOf(ClinicClock::dayOf(now));
  render();
  if (rollover) showDay(*rollover);
}

void FlowBoardPage::showDay(const DateTime& time) {
  const DateTime day = BoardRules::boardDayOf(time);
  // Asking for the day already being watched does nothing, so its cards stay. refresh() is the way
  // to read the same day again.
  if (day == day_ && watch_) return;
  day_ = day;
  // Dropping the list makes watch() draw the loading pane, so the cards of the former day never
  // stand under the new date.
  appointments_.reset();
  loadError_ = false;
  watch();
}

void FlowBoardPage::shiftDay(int days) { showDay(ScheduleWeek::addDays(day_, days)); }
void FlowBoardPage::backToToday() { showDay(today_); }
void FlowBoardPage::refresh() { watch(); }

// Replaces the running watch with one for day_. Both a change of day and a refresh end here; they
// differ only in whether appointments_ was cleared before.
void FlowBoardPage::watch() {
  watch_.reset();
  const DateTime day = day_;
  interviews_->watch(calendarDate(day));
  // The store reads the day while the page shows its loading state. A board
  // already showing the day keeps its cards until the new list is in: making
  // them again from the list shown would redo every card for nothing.
  watch_ = deps_.appointments->watchAppointmentsForDate(day);
  if (!appointments_) render();
  // The raw pointer is used only by the call below and from the watch's own signal. The day is
  // captured with it, so that received() can tell whether the board has moved on.
  ValueWatch<QList<Appointment>>* w = watch_.get();
  auto take = [this, w, day] {
    if (w->value()) startDetached(received(day, *w->value()), kBoardTag, QStringLiteral("take the day's visits"));
  };
  connect(w, &ValueWatchBase::updated, this, take);
  // The watch may already hold a list, for which no signal would come.
  take();
}

// Takes in one list from the store. Tags and follow-ups are read first and kept in locals, which
// start from the values in use; if either read fails, the board still shows the visits with what
// it knew before.
QCoro::Task<> FlowBoardPage::received(DateTime day, QList<Appointment> list) {
  QPointer<FlowBoardPage> self(this);
  // Numbers the calls so that only the latest may publish. If list 2 arrives while list 1 still
  // waits for its tags, call 1 resumes, finds receives_ at 2 and gives up.
  const int count = ++receives_;
  QHash<QString, QList<PatientTag>> tags = tagsByPatient_;
  if (deps_.tags) {
    try {
      // A clinic holds thousands of tags and the board shows those of the
      // day's patients only: only those are read.
      QStringList patients;
      patients.reserve(list.size());
      for (const Appointment& a : list) patients.append(a.patientId);
      tags = co_await deps_.tags->getTagsForPatients(std::move(patients));
      if (!self) co_return;
    } catch (...) {
      if (!self) co_return;
    }
  }
  QSet<QString> followUps = followUpPatients_;
  // Follow-ups are read only for a user who may open their page. For others the set stays as it
  // was.
  if (deps_.operations && deps_.allowsLocation && deps_.allowsLocation(QStringLiteral("/follow-ups"))) {
    try {
      const std::optional<FollowUpFigures> figures = co_await deps_.operations->followUpFigures(now_);
      if (!self) co_return;
      if (figures) followUps = figures->patients;
    } catch (...) {
      if (!self) co_return;
    }
  }
  // The page is checked first because the other two conditions read its members. A list for a day
  // the board has left is dropped.
  if (!self || count != receives_ || day != day_) co_return;
  // From here to the render there is no wait, so visits, tags and follow-ups change together and
  // no drawing sees half of them.
  appointments_ = std::move(list);
  tagsByPatient_ = std::move(tags);
  followUpPatients_ = std::move(followUps);
  loadError_ = false;
  now_ = deviceNow();
  ++published_;
  render();
  QStringList ids;
  ids.reserve(appointments_->size());
  for (const Appointment& a : *appointments_) ids.append(a.id);
  // The visits are drawn before their wrap-ups and interview modes are asked for. Those come in
  // later and redraw the cards through the changed signals.
  wrapups_->watch(ids);
  startDetached(modes_->load(*appointments_), kBoardTag, QStringLiteral("interview modes"));
}

QString FlowBoardPage::bodyState() const {
  if (!appointments_) return loadError_ ? QStringLiteral("error") : QStringLiteral("loading");
  return appointments_->isEmpty() ? QStringLiteral("empty") : QStringLiteral("board");
}

QString FlowBoardPage::patientName(const Appointment& a) const {
  if (!a.patient) return a.patientId;
  return (a.patient->firstName + u' ' + a.patient->lastName).trimmed();
}

// Follows the choice in boardTapFor: today, a visit with a next step names that step, and anything
// else opens the sheet. A declined patient gets the same hint, although the tap asks first.
QString FlowBoardPage::tapHint(const Appointment& a) const {
  const bool f = fa();
  if (isToday())
    if (const auto next = VisitStatus::next(a.visitStatus))
      return f ? QStringLiteral("ثبت وضعیت «") + VisitStatusVisuals::label(true, next) + QStringLiteral("»")
               : QStringLiteral("Mark as ") + VisitStatusVisuals::label(false, next);
  return boardPick(f, u"Change status", u"تغییر وضعیت");
}

QStringList FlowBoardPage::cardsOf(const QString& chair) const {
  FlowBoardColumn* c = columns_.value(chair);
  return c ? c->list->cards()->ids() : QStringList();
}

BoardCardList* FlowBoardPage::columnList(const QString& chair) const {
  FlowBoardColumn* c = columns_.value(chair);
  return c ? c->list : nullptr;
}

// Goes through chairOfCard_, which render() fills as it makes the cards. An unknown id gives null.
BoardCardList* FlowBoardPage::cardList(const QString& appointmentId) const {
  const auto it = chairOfCard_.constFind(appointmentId);
  return it == chairOfCard_.constEnd() ? nullptr : columnList(*it);
}

// Returns a copy, since the next render replaces the records and the pointer into them could not
// be kept.
std::optional<BoardCardItem> FlowBoardPage::cardItem(const QString& appointmentId) const {
  BoardCardList* list = cardList(appointmentId);
  const BoardCardItem* item = list ? list->cards()->record(appointmentId) : nullptr;
  return item ? std::optional<BoardCardItem>(*item) : std::nullopt;
}

BoardChairHeader* FlowBoardPage::header(const QString& chair) const {
  FlowBoardColumn* c = columns_.value(chair);
  return c ? c->header : nullptr;
}

// Draws the whole state from the members and can be called at any time after build(). The loading
// and empty branches leave columns_ alone, so the same column widgets serve again when visits come
// back. Each path that returns emits drawn().
void FlowBoardPage::render() {
  dayBar_->set(day_, isToday());
  if (readOnly_) readOnly_->setVisible(!canSchedule());
  if (!appointments_) {
    stack_->setCurrentIndex(paneLoading);
    Q_EMIT drawn();
    return;
  }
  if (appointments_->isEmpty()) {
    // An empty label stands for no booking button: either the gate refuses or no form was
    // supplied.
    empty_->setActionLabel(BookGate::refusal() || !deps_.form ? QString()
                                                              : boardPick(fa(), u"Book Appointment", u"ثبت نوبت"));
    stack_->setCurrentIndex(paneEmpty);
    Q_EMIT drawn();
    return;
  }
  const bool may = canSchedule();
  chairs_ = BoardRules::boardChairs(deps_.chairs ? deps_.chairs() : QStringList{}, *appointments_);
  QHash<QString, QList<Appointment>> byChair;
  for (const Appointment& a : *appointments_) byChair[a.operatoryId].append(a);
  chairOfCard_.clear();
  for (const QString& chair : chairs_) {
    QList<Appointment>& visits = byChair[chair];
    // Visits that start at the same time keep the order in which the store listed them, so cards
    // do not swap places from one draw to the next without cause.
    std::stable_sort(visits.begin(), visits.end(),
                     [](const Appointment& a, const Appointment& b) { return a.startTime < b.startTime; });
    // A new chair inserts a null pointer, which is filled through this reference. Known chairs
    // keep their widget, so the signals below are connected once per column and not once per draw.
    FlowBoardColumn*& column = columns_[chair];
    if (!column) {
      column = new FlowBoardColumn(chair);
      connect(column->list, &BoardCardList::tapped, this, [this](const QString& id) {
        // The card is looked up when the tap arrives, because the record may have been replaced
        // since the connection was made. An id that has gone is ignored.
        if (const std::optional<BoardCardItem> item = cardItem(id))
          startDetached(tap(item->appointment), kBoardTag, "tap a card");
      });
      connect(column->list, &BoardCardList::menuRequested, this, [this](const QString& id) {
        if (const std::optional<BoardCardItem> item = cardItem(id))
          startDetached(openMenu(item->appointment), kBoardTag, "status sheet");
      });
    }
    column->header->set(chair, int(visits.size()));
    QList<BoardCardItem> items;
    items.reserve(visits.size());
    for (const Appointment& a : visits) {
      BoardCardInputs in;
      in.appointment = a;
      in.type = appointmentTypeFor(a.typeCode, types_);
      in.now = now_;
      in.live = isToday();
      in.tags = tagsByPatient_.value(a.patientId);
      // Without the right to schedule, cards take neither taps nor the menu. tap() and openMenu()
      // check the right again, since it can change after the draw.
      in.tappable = may;
      in.hasMenu = may;
      in.tapHint = tapHint(a);
      if (deps_.interviews) {
        const auto found = interviews_->value().constFind(a.id);
        const std::optional<VisitInterview> interview =
            found == interviews_->value().cend() ? std::nullopt : std::optional(*found);
        if (auto badge = deps_.interviews->badgeFor(a, interview, isToday(), modes_->modeOf(a.id), fa())) {
          std::function<void()> onTap;
          // The visit and its interview are copied into the callback, since it outlives this loop.
          // A badge without a tap keeps an empty function.
          if (badge->tap != InterviewChipTap::none)
            onTap = [this, a, interview, tap = badge->tap] { deps_.interviews->open(this, a, interview, tap); };
          in.chips.append({badge->label, badge->colour.value_or(kChipInk), AppIconKind::factCheck, std::move(onTap)});
        }
      }
      if (deps_.wrapups) {
        const auto found = wrapups_->value().constFind(a.id);
        const std::optional<VisitRecord> record =
            found == wrapups_->value().cend() ? std::nullopt : std::optional(*found);
        if (auto chip = deps_.wrapups->chipFor(a, record, fa()))
          in.chips.append(
              {chip->label, chip->colour.value_or(kChipInk), chip->icon, [this, a] { deps_.wrapups->open(this, a); }});
      }
      if (deps_.seams.followUpChip && followUpPatients_.contains(a.patientId))
        if (auto chip = deps_.seams.followUpChip(a.patientId)) in.chips.append(std::move(*chip));
      items.append(boardCardItem(in, locale()));
      chairOfCard_.insert(a.id, chair);
    }
    column->setCards(std::move(items));
  }
  // Drops the columns of chairs that are no longer shown. erase gives the next entry, so the
  // iterator moves on by itself only when a column stays. deleteLater lets an event the column is
  // still handling come to its end.
  for (auto it = columns_.begin(); it != columns_.end();) {
    if (chairs_.contains(it.key())) {
      ++it;
      continue;
    }
    it.value()->deleteLater();
    it = columns_.erase(it);
  }
  // Comes after the clean-up, so that only the columns in chairs_ are placed.
  placeColumns();
  Q_EMIT drawn();
}

void FlowBoardPage::placeColumns() {
  // Before the first layout the stack may have no width yet; the page's own width stands in for
  // it.
  const int width = stack_->width() > 0 ? stack_->width() : this->width();
  const BoardLayout mode = BoardRules::layoutFor(width, int(chairs_.size()));
  // The same chairs in the same layout stay where they are.
  if (mode == layout_ && chairs_ == placedChairs_ && stack_->currentIndex() >= paneList) return;
  layout_ = mode;
  placedChairs_ = chairs_;
  QBoxLayout* target = layout_ == BoardLayout::list   ? static_cast<QBoxLayout*>(listColumn_)
                       : layout_ == BoardLayout::fill ? fillRow_
                                                      : sideRow_;
  // Empties all three layouts, not only the last one used. Only the layout items are deleted; the
  // column widgets live on and are added to the target below.
  for (QBoxLayout* l : {static_cast<QBoxLayout*>(listColumn_), fillRow_, sideRow_})
    while (l->count() > 0) delete l->takeAt(0);
  for (const QString& chair : chairs_) {
    FlowBoardColumn* column = columns_.value(chair);
    column->setScrolls(layout_ != BoardLayout::list);
    // A column is wider here than the 240 counted when choosing the layout. Four chairs on a width
    // of 900 need 4 * 240 + 3 * 12 + 32 = 1028, so they scroll, and the row then takes 4 * 280 + 3
    // * 12 + 32 = 1188.
    if (layout_ == BoardLayout::scroll) column->setFixedWidth(280);
    else {
      // setFixedWidth sets both limits, so both have to be lifted when a column leaves the
      // side-scrolling layout.
      column->setMinimumWidth(0);
      column->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    target->addWidget(column, layout_ == BoardLayout::fill ? 1 : 0);
    // Moving a widget to another parent hides it, so a column that changed panes has to be shown
    // again.
    column->show();
  }
  if (layout_ == BoardLayout::list) listColumn_->addStretch(1);
  if (layout_ == BoardLayout::scroll) sideRow_->addStretch(1);
  stack_->setCurrentIndex(layout_ == BoardLayout::list   ? paneList
                          : layout_ == BoardLayout::fill ? paneFill
                                                         : paneScroll);
}

// Keeps the card busy for kCoolDown after a tap has been dealt with, so a quick second tap does
// not take the visit one step further. A timer still waiting for the same card is replaced, and
// the callback clears both records of the id.
void FlowBoardPage::coolDown(const QString& id) {
  if (auto t = coolDowns_.take(id)) t->cancel();
  QPointer<FlowBoardPage> self(this);
  coolDowns_.insert(id, std::shared_ptr<SyncTimer>(deps_.timers->start(kCoolDown, false, [self, id] {
                      if (!self) return;
                      self->coolDowns_.remove(id);
                      self->busy_.remove(id);
                    })));
}

// Reads the visit again from the store by the clinic day of its start. A visit that was deleted,
// or moved to another day, gives nothing.
QCoro::Task<std::optional<Appointment>> FlowBoardPage::fresh(QString id, DateTime start) {
  const QList<Appointment> day = co_await deps_.appointments->getAppointmentsForDate(ClinicClock::dayOf(start));
  for (const Appointment& a : day)
    if (a.id == id) co_return a;
  co_return std::nullopt;
}

// Handles one tap from start to end. The card is marked busy before the first wait, so a second
// tap meanwhile returns at once. Afterwards it either cools down or, when the sheet is to open, is
// released immediately.
QCoro::Task<> FlowBoardPage::tap(Appointment shown) {
  if (!canSchedule() || busy_.contains(shown.id)) co_return;
  QPointer<FlowBoardPage> self(this);
  const QString id = shown.id;
  busy_.insert(id);
  std::optional<Appointment> menuFor;
  try {
    std::optional<Appointment> visit = co_await fresh(id, shown.startTime);
    if (!self) co_return;
    // Today is judged by the visit's own start and the clock at this moment, not by today_, which
    // may be as old as the last tick.
    const auto isTodayOf = [this](const Appointment& a) {
      return ClinicClock::dayOf(a.startTime) == ClinicClock::dayOf(deviceNow());
    };
    if (visit) {
      // The fresh visit is compared with the status the card showed. If they differ the result is
      // stale, no branch below applies, and the tap only cools down.
      const BoardTap t = BoardRules::boardTapFor(visit, isTodayOf(*visit), shown.visitStatus);
      if (t.kind == BoardTapKind::advance) {
        co_await advance(*visit, *t.next);
      } else if (t.kind == BoardTapKind::confirmDeclined) {
        const bool yes = co_await confirmDeclinedCheckIn(this, patientName(*visit));
        if (self && yes) {
          // The question may have stood open for a while, so the visit is read once more and the
          // decision made again, with the visit from before the question as the one asked about.
          // The right to schedule is checked again as well.
          const std::optional<Appointment> again = co_await fresh(id, shown.startTime);
          if (self && again) {
            const std::optional<QString> step = BoardRules::boardStepAfterAsking(*visit, isTodayOf(*again), again);
            if (step && canSchedule()) co_await advance(*again, *step);
          }
        }
      } else if (t.kind == BoardTapKind::menu) {
        // Only noted here. The sheet opens after the try block, once the card is no longer busy,
        // and openMenu reports its own errors.
        menuFor = visit;
      }
    }
  } catch (...) {
    if (self) showAppError(self, std::current_exception());
  }
  // The page may have closed during any wait above, and busy_ and the timers would have gone with
  // it.
  if (!self) co_return;
  if (menuFor) {
    busy_.remove(id);
    co_await openMenu(*menuFor);
  } else {
    coolDown(id);
  }
}

// Takes the visit one step forward, then offers an undo. The order is fixed: note the plan lines,
// write the status, record the step, show the notice.
QCoro::Task<> FlowBoardPage::advance(Appointment appointment, QString status) {
  QPointer<FlowBoardPage> self(this);
  const bool f = fa();
  // Copied before the first wait, because the undo uses them even after the page has closed.
  AppointmentRepository* appointments = deps_.appointments;
  const BoardPlanLines planLines = deps_.planLines;
  // The plan lines the step may start, so that the undo can put them back.
  QSet<QString> planned;
  // Lines are noted only when the step takes the visit from not counting as completed to counting.
  // They are read before the write, while the lines it may start still say Planned.
  if (planLines && appointment.planId && appointment.visitNumber && VisitStatus::countsAsCompleted(status) &&
      !VisitStatus::countsAsCompleted(appointment.visitStatus)) {
    for (const BoardPlanLine& line : co_await planLines.itemsForPlan(*appointment.planId))
      if (line.visitNumber == appointment.visitNumber && line.status == u"Planned") planned.insert(line.id);
  }
  // Written only while the visit still has the status its card showed.
  const VisitStatusWritten written =
      co_await appointments->setVisitStatusFrom({appointment.id, appointment.visitStatus, status, std::nullopt});
  // A refused write changes nothing here: no step is recorded and no undo offered. The user is
  // told only if the page is still there.
  if (written.outcome != GuardedWrite::written) {
    if (self) VisitCancel::tellRefused(self, written);
    co_return;
  }
  BoardAdvance step;
  step.before = written.before;
  step.after = written.after;
  step.appointmentId = appointment.id;
  step.startTime = appointment.startTime;
  step.previousStatus = VisitStatus::normalize(appointment.visitStatus);
  step.newStatus = status;
  step.previousConfirmation = ConfirmationStatus::normalize(appointment.confirmationStatus);
  // Without noted lines the plan id stays empty, and the undo then skips reading the plan.
  if (!planned.isEmpty()) step.planId = appointment.planId;
  step.plannedItemIds = planned;
  // If the page closed during the write, the new status stands, but there is no notice and so no
  // undo.
  if (!self) co_return;
  lastAdvance_ = step;
  // The undo holds the services and the window, never the page.
  QPointer<QWidget> root = window();
  QPointer<QWidget> page = this;
  auto runUndo = [appointments, planLines, step, page, root] {
    startDetached(undo(appointments, planLines, step, page, root), kBoardTag, QStringLiteral("undo a step"));
  };
  // Closes a notice still showing from before, so that the Undo on screen belongs to this step.
  if (SnackBarHost* host = SnackBarHost::of(window()))
    if (NoticeCard* current = host->current()) current->close(false);
  // A name from outside the clinic keeps its own direction inside the sentence.
  const QString name = QString(QChar(0x2068)) + patientName(appointment) + QChar(0x2069);
  const QString label = VisitStatusVisuals::label(f, status);
  showAppNotice(this,
                f ? QStringLiteral("وضعیت ") + name + QStringLiteral(" «") + label + QStringLiteral("» شد")
                  : QStringLiteral("Marked ") + name + QStringLiteral(" as ") + label,
                NoticeAction{boardPick(f, u"Undo", u"واگرد"), runUndo});
  // Called for each written step, whatever its status, with the same undo as the notice.
  if (deps_.seams.endOfVisit && root)
    deps_.seams.endOfVisit(root, {appointment.id, appointment.visitStatus, appointment.patientId, status, runUndo});
}

// Puts one step back without needing the page. All it uses comes in by value, so it runs the same
// after the page has closed. The status goes back first, and the plan lines follow only if that
// succeeded.
QCoro::Task<> FlowBoardPage::undo(AppointmentRepository* appointments, BoardPlanLines planLines, BoardAdvance advance,
                                  QPointer<QWidget> page, QPointer<QWidget> fallback) {
  // Asked anew for each message, since the page can be hidden or closed during a wait. Then the
  // window speaks, and with neither left the result stays silent.
  const auto speakTo = [&]() -> QWidget* {
    if (page && page->isVisible()) return page;
    return fallback ? fallback.data() : nullptr;
  };
  const auto say = [&](const QString& text) {
    if (QWidget* w = speakTo()) showAppNotice(w, text);
  };
  const bool f = speakTo() ? AppDate::isFa(speakTo()) : false;
  // Does what fresh() does, but with the repository alone, because there may be no page to call it
  // on.
  const auto findVisit = [appointments](QString id, DateTime start) -> QCoro::Task<std::optional<Appointment>> {
    for (const Appointment& a : co_await appointments->getAppointmentsForDate(ClinicClock::dayOf(start)))
      if (a.id == id) co_return a;
    co_return std::nullopt;
  };
  try {
    const std::optional<Appointment> before = co_await findVisit(advance.appointmentId, advance.startTime);
    QHash<QString, QString> lines;
    if (advance.planId && planLines)
      for (const BoardPlanLine& line : co_await planLines.itemsForPlan(*advance.planId))
        lines.insert(line.id, line.status);
    const BoardUndoPlan plan =
        BoardRules::boardUndoPlan(advance, lines, before ? std::optional<QString>(before->visitStatus) : std::nullopt);
    // Checked ahead of the plan, which is also not allowed in this case, so that a deleted visit
    // gets its own message and not the one for a changed visit.
    if (!before) {
      say(FrontDeskNotices::deleted(f));
      co_return;
    }
    if (!plan.allowed || !advance.before || !advance.after) {
      say(VisitCancel::notUndoneText({GuardedWrite::changed, before, std::nullopt}, advance.after.value_or(*before),
                                     f));
      co_return;
    }
    // The step's own columns go back (its status, the answer and arrival it
    // changed), only while each still holds what the step left.
    const VisitStatusWritten undone = co_await appointments->undoVisitStatus(*advance.before, *advance.after);
    if (undone.outcome != GuardedWrite::written) {
      say(VisitCancel::notUndoneText(undone, *advance.after, f));
      co_return;
    }
    // The set holds only ids whose line was read above as In-Progress, so planLines is known to be
    // there whenever the loop has work.
    for (const QString& line : plan.linesToRestore)
      co_await planLines.updateItemStatus(line, QStringLiteral("Planned"));
  } catch (...) {
    if (QWidget* w = speakTo()) showAppError(w, std::current_exception());
  }
}

// Opens the sheet for a visit and writes the choice. The visit passed in is what the user saw; it
// is compared with a fresh reading before the write, and the write is guarded against changes
// after that.
QCoro::Task<> FlowBoardPage::openMenu(Appointment appointment) {
  if (!canSchedule()) co_return;
  QPointer<FlowBoardPage> self(this);
  const bool f = fa();
  std::optional<QString> by;
  if (deps_.staffBy) by = deps_.staffBy(this, appointment.statusBy);
  const std::optional<BoardStatusChoice> choice = co_await showBoardStatusSheet(this, appointment, by);
  if (!self || !choice) co_return;
  try {
    const QString current = VisitStatus::normalize(appointment.visitStatus);
    // Choosing what is already selected ends quietly, without a read or a write.
    if (choice->isVisit && choice->value == current) co_return;
    if (!choice->isVisit &&
        choice->value == ConfirmationStatus::effective(appointment.confirmationStatus, appointment.visitStatus))
      co_return;
    // Read again: another device may have moved it on while the sheet was open.
    const std::optional<Appointment> now = co_await fresh(appointment.id, appointment.startTime);
    if (!self) co_return;
    if (!now) {
      showAppNotice(this, FrontDeskNotices::deleted(f));
      co_return;
    }
    // Either field having moved on stops the choice, even if the user picked from the other group.
    // If the visit went from arrived to in_chair while the sheet was open, a new answer is not
    // written either.
    if (VisitStatus::normalize(now->visitStatus) != current ||
        ConfirmationStatus::normalize(now->confirmationStatus) !=
            ConfirmationStatus::normalize(appointment.confirmationStatus)) {
      showAppNotice(this, FrontDeskNotices::changed(f));
      co_return;
    }
    // Cancelling needs a reason and has its own dialog and write, so it leaves before the general
    // write. Closing that dialog without a reason leaves the visit as it was.
    if (choice->isVisit && choice->value == VisitStatus::cancelled) {
      const std::optional<VisitCancel::Reason> why = co_await VisitCancel::ask(this, *now, patientName(*now));
      if (!self || !why) co_return;
      co_await VisitCancel::cancel(this, deps_.appointments, *now, *why);
      co_return;
    }
    // Written only while the visit still holds what the sheet was opened on.
    VisitStatusWritten written;
    if (choice->isVisit) {
      written = co_await deps_.appointments->setVisitStatusFrom({appointment.id, current, choice->value, std::nullopt});
    } else {
      // The guard compares the stored answer, not the effective one the sheet showed as selected,
      // because only the stored one is in the record.
      written.outcome = co_await deps_.appointments->setConfirmationStatusFrom(
          appointment.id, appointment.confirmationStatus, choice->value);
      if (written.outcome == GuardedWrite::changed) written.before = now;
    }
    if (!self) co_return;
    if (written.outcome != GuardedWrite::written) {
      if (written.outcome == GuardedWrite::changed && !choice->isVisit)
        showAppNotice(this, FrontDeskNotices::changed(f));
      else VisitCancel::tellRefused(this, written);
      co_return;
    }
    // Only a change of visit status is passed on, not an answer. The undo is left empty here,
    // unlike after a tap.
    if (choice->isVisit && deps_.seams.endOfVisit)
      deps_.seams.endOfVisit(window(),
                             {appointment.id, appointment.visitStatus, appointment.patientId, choice->value, {}});
  } catch (...) {
    if (self) showAppError(self, std::current_exception());
  }
}

// Opens the booking form on the day the board shows. Without a form, or without a router around
// the page, nothing happens.
void FlowBoardPage::book() {
  if (!deps_.form) return;
  BookGate::guard(this, [this] {
    Router* router = RouterView::of(this);
    if (!router) return;
    AppointmentFormInputs inputs;
    inputs.initialDate = day_;
    // The page builder gets its own copy of the form function and the inputs, so it does not reach
    // back into this page.
    const auto make = deps_.form;
    startDetached(router->pushPage([make, inputs] { return make(inputs); }), kBoardTag, QStringLiteral("book"));
  });
}

}  // namespace qiv
