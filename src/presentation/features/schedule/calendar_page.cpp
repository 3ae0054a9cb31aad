/*
 * Runs the schedule page: a month pane that picks the day, and a stack that shows that day as a
 * list or a grid of chairs. Choosing a day goes to the bloc, whose state changes come back through
 * showState() to refreshDayView(), the one place that picks the visible view and fills it.
 * Interview, wrap-up, type and provider sources feed the same refresh. Bookings, moves and status
 * changes run as detached coroutines that hold a QPointer to the page and check it after waiting,
 * since the page may close meanwhile.
 */
#include "presentation/features/schedule/calendar_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/appointments/appointment_repository.h"
#include "data/session/clinic_config.h"
#include "domain/access/access_refused.h"
#include "domain/appointments/booking_rules.h"
#include "domain/appointments/visit_rules.h"
#include "domain/entities/status_codes.h"
#include "presentation/features/board/visit_cancel.h"
#include "presentation/features/calendar/booking_check_dialogs.h"
#include "presentation/features/calendar/jalali_calendar.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/schedule/calendar_day_list.h"
#include "presentation/features/schedule/clinic_week_line.h"
#include "presentation/features/schedule/operatory_day_grid.h"
#include "presentation/shared/records/appointment_type_source.h"
#include "presentation/shared/visits/clinic_week_look.h"
#include "presentation/shared/visits/day_wrapups.h"
#include "presentation/shared/visits/visit_status_visuals.h"
#include "uikit/components/divider_line.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/book_gate.h"
#include "uikit/icons/app_icon.h"
#include "uikit/layout/floating_button.h"
#include "uikit/layout/supporting_pane_layout.h"
#include "uikit/lists/card_list.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kCalendarPageTag = QStringLiteral("Calendar");

// This and scheduleFormat() below translate between the page's format and the calendar widget's,
// and must stay each other's inverse: the pane reports a format through one and is set through the
// other.
JalaliCalendar::Format paneFormat(ScheduleFormat f) {
  switch (f) {
    case ScheduleFormat::month: return JalaliCalendar::Format::month;
    case ScheduleFormat::twoWeeks: return JalaliCalendar::Format::twoWeeks;
    case ScheduleFormat::week: return JalaliCalendar::Format::week;
  }
  return JalaliCalendar::Format::week;
}

ScheduleFormat scheduleFormat(JalaliCalendar::Format f) {
  switch (f) {
    case JalaliCalendar::Format::month: return ScheduleFormat::month;
    case JalaliCalendar::Format::twoWeeks: return ScheduleFormat::twoWeeks;
    case JalaliCalendar::Format::week: return ScheduleFormat::week;
  }
  return ScheduleFormat::week;
}

// A missing patient and one whose names are both blank give the same placeholder, so a row has a
// title in either case.
QString patientLine(const Appointment& a, bool fa) {
  if (a.patient) {
    const QString name = (a.patient->firstName + u' ' + a.patient->lastName).trimmed();
    if (!name.isEmpty()) return name;
  }
  return pick(fa, u"Unknown patient", u"بیمار نامشخص");
}

}  // namespace

// The order matters. The signals are connected first, build() then creates the stack and the model
// their slots use, and only after that is the first day loaded, because the bloc emits its loading
// state during that very call.
CalendarPage::CalendarPage(CalendarPageServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
  setObjectName(QStringLiteral("calendar-page"));
  clock = services_.clock ? services_.clock : [] { return DateTime::now(); };
  openedAt_ = clock();
  focusedDay_ = selectedDay_ = calendarDate(ClinicClock::today());
  isFa_ = AppDate::isFa(this);
  bloc_ = new CalendarBloc(*services_.appointments, this);
  interviews_ = new DayInterviews(services_.interviews, this);
  modes_ = new DayInterviewModes(services_.interviews, this);
  // The cards and blocks take a new badge in place.
  const auto badgesChanged = [this] {
    model_->refreshRows();
    refreshDayView();
  };
  connect(interviews_, &DayInterviews::changed, this, badgesChanged);
  connect(modes_, &DayInterviewModes::changed, this, badgesChanged);
  // Only the grid shows wrap-up chips.
  wrapups_ = new DayWrapups(services_.wrapups, this);
  connect(wrapups_, &DayWrapups::changed, this, [this] {
    if (dayGrid_) refreshDayView();
  });
  connect(bloc_, &CalendarBloc::stateChanged, this, [this](const CalendarState& s) { showState(s); });
  // A repeated code keeps its first place in the order but takes the later record: codes A, B, A
  // give the order A, B with the second A's name and colour. The library types serve until the
  // watch below has a value.
  for (const AppointmentType& t : AppointmentTypeSource::library()) {
    if (!typesByCode_.contains(t.code)) typeOrder_.append(t.code);
    typesByCode_.insert(t.code, t);
  }
  build();
  // New hours or chairs take effect at once.
  connect(services_.config, &ClinicConfig::revisionChanged, this, [this] { refreshDayView(); });
  bloc_->loadAppointmentsForDate(ClinicClock::today());
  if (services_.watchTypes) {
    typesWatch_ = services_.watchTypes();
    const auto take = [this] {
      // No value yet leaves the library types in place instead of clearing the filter bar.
      if (!typesWatch_->value()) return;
      typesByCode_.clear();
      typeOrder_.clear();
      for (const AppointmentType& t : *typesWatch_->value()) {
        if (!typesByCode_.contains(t.code)) typeOrder_.append(t.code);
        typesByCode_.insert(t.code, t);  // a later type of the same code wins
      }
      refreshFilterBar();
      refreshDayView();
    };
    connect(typesWatch_.get(), &ValueWatchBase::updated, this, take);
    take();
  }
  startDetached(loadProviders(), kCalendarPageTag, QStringLiteral("load providers"));
  watchVisibleCounts();
}

// The bloc and the day sources are children, deleted by the base destructor after this page's own
// members are gone. Ending their watches here keeps a late update from reaching slots that read
// those members.
CalendarPage::~CalendarPage() {
  interviews_->dispose();
  wrapups_->dispose();
  bloc_->close();
  countsWatch_.reset();
  typesWatch_.reset();
}

bool CalendarPage::fa() const { return AppDate::isFa(this); }

bool CalendarPage::canSchedule() const { return services_.canSchedule && services_.canSchedule(); }

QString CalendarPage::roleNotice(bool fa) {
  return pick(
      fa, u"Your role can see the schedule but not change it. Ask an owner or manager to book, move or cancel.",
      u"نقش شما می‌تواند برنامهٔ زمانی را ببیند اما نمی‌تواند آن را تغییر دهد. برای رزرو، جابه‌جایی یا لغو نوبت از "
      u"مالک یا مدیر بخواهید.");
}

// Creates each widget once. Texts, calendar settings and filter chips are filled in at the end by
// the same functions that later refresh them, so those calls must follow the creation of
// everything they touch.
void CalendarPage::build() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);

  weekAction_ = new QAction(this);
  weekAction_->setObjectName(QStringLiteral("schedule-week"));
  connect(weekAction_, &QAction::triggered, this, [this] {
    Router* router = RouterView::of(this);
    if (!router || !services_.weekAgenda) return;
    // The day is copied at the moment of the tap, so the week page opens on it even if the
    // selection changes while the push is under way.
    const QDate day = selectedDay_;
    startDetached(
        [](Router* r, std::function<QWidget*(QDate)> make, QDate d) -> QCoro::Task<> {
          co_await r->pushPage([make, d] { return make(d); });
        }(router, services_.weekAgenda, day),
        kCalendarPageTag, QStringLiteral("week"));
  });
  if (services_.weekAgenda) ShellFrame::addPageAction(this, weekAction_);
  toggle_ = new QAction(this);
  toggle_->setObjectName(QStringLiteral("schedule-view-toggle"));
  connect(toggle_, &QAction::triggered, this, [this] { setGridMode(!dayGrid_); });
  ShellFrame::addPageAction(this, toggle_);
  // The frame's Book books on the day this page shows; the frame has already passed the gate.
  auto* frameBook = new QAction(this);
  frameBook->setObjectName(QStringLiteral("schedule-frame-book"));
  connect(frameBook, &QAction::triggered, this,
          [this] { startDetached(openForm(), kCalendarPageTag, QStringLiteral("book")); });
  ShellFrame::setBookAction(this, frameBook);

  // The month pane.
  month_ = new JalaliCalendar(this);
  month_->setObjectName(QStringLiteral("schedule-month-pane"));
  month_->setOffersTwoWeeks(true);
  month_->setVisitCounts([this](const QDate& d) { return visitCountFor(d); });
  connect(month_, &JalaliCalendar::daySelected, this,
          [this](const QDate& selected, const QDate& focused) { selectDay(selected, focused); });
  connect(month_, &JalaliCalendar::pageChanged, this, [this](const QDate& focused) { pageTo(focused); });
  connect(month_, &JalaliCalendar::formatChanged, this,
          [this](JalaliCalendar::Format f) { changeFormat(scheduleFormat(f)); });
  auto* pane = new QWidget(this);
  auto* paneColumn = new QVBoxLayout(pane);
  paneColumn->setContentsMargins(12, 8, 12, 8);
  paneColumn->addWidget(month_);
  paneColumn->addStretch(1);

  // The day view with the week line above it.
  auto* main = new QWidget(this);
  auto* mainColumn = new QVBoxLayout(main);
  mainColumn->setContentsMargins(0, 0, 0, 0);
  mainColumn->setSpacing(4);
  // Stays an empty function for a member who may not change the clinic's settings.
  std::function<void()> change;
  if (services_.canChangeClinicSettings && services_.canChangeClinicSettings())
    change = [this] {
      if (Router* router = RouterView::of(this))
        startDetached(router->push(QStringLiteral("/admin/clinic/hours")), kCalendarPageTag, QStringLiteral("hours"));
    };
  weekLine_ = new ClinicWeekLine(*services_.config, std::move(change), main);
  mainColumn->addWidget(weekLine_);
  // The order of the addWidget() calls is a contract: 0 initial, 1 loading, 2 error, 3 empty, 4
  // list, 5 grid. refreshDayView() and dayView() use these numbers, so a page inserted in the
  // middle must be followed in both.
  stack_ = new QStackedWidget(main);
  stack_->addWidget(new QWidget(stack_));  // before the first load
  loading_ = new QWidget(stack_);
  auto* spin = new QVBoxLayout(loading_);
  spin->addStretch(1);
  spin->addWidget(new Spinner(28, 3), 0, Qt::AlignCenter);
  spin->addStretch(1);
  stack_->addWidget(loading_);
  error_ = new EmptyState(stack_);
  error_->setObjectName(QStringLiteral("schedule-day-error"));
  error_->setIcon(AppIconKind::errorOutline);
  error_->setActionIcon(AppIconKind::refresh);
  // Loads the failed day again. The bloc ignores a repeated load of a day it watches, but not when
  // its state is an error, so the retry gets through.
  connect(error_, &EmptyState::actionTriggered, this, [this] {
    const CalendarState& s = bloc_->state();
    bloc_->loadAppointmentsForDate(s.kind == CalendarState::Kind::error ? s.date
                                                                        : ScheduleWeek::midnightOf(selectedDay_));
  });
  stack_->addWidget(error_);
  empty_ = new EmptyState(stack_);
  empty_->setObjectName(QStringLiteral("schedule-day-empty"));
  empty_->setIllustration(AppIllustrationKind::schedule);
  empty_->setActionIcon(AppIconKind::add);
  empty_->setPageAction(true);
  connect(empty_, &EmptyState::actionTriggered, this, [this] { book(); });
  stack_->addWidget(empty_);
  list_ = new CardListView(stack_);
  list_->setObjectName(QStringLiteral("schedule-day-list"));
  // Rows, not cards: the current one is tinted and the list keeps its own background.
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setStyleSheet(QString());
  // Looks the visit up in the model on each call, so it can be created before model_ is assigned
  // below. The model and the delegate share it, and the spoken text and the painted chip therefore
  // name the same badge.
  const VisitBadgeOf badgeOf = [this](const QString& id) -> std::optional<InterviewBadge> {
    const Appointment* a = model_->record(id);
    return a ? interviewBadge(*a) : std::nullopt;
  };
  model_ = new CalendarDayModel(
      [this](const Appointment& a) {
        const bool f = fa();
        QStringList parts{bookingTimeText(a.startTime, f) + QStringLiteral(" – ") + bookingTimeText(a.endTime, f)};
        if (!a.operatoryId.isEmpty()) parts << ClinicConfig::instance().chairLabel(a.operatoryId, f);
        if (a.typeCode && typesByCode_.contains(*a.typeCode)) parts << typesByCode_[*a.typeCode].name(f);
        return RecordRow{.title = patientLine(a, f),
                         .titleIsName = true,
                         // A chair name in Latin letters must not turn the Persian line left to right.
                         .subtitle = (f ? QStringLiteral("\u200F") : QString()) + parts.join(MoneyContext(f).sep()),
                         .trailing = VisitStatusVisuals::label(f, a.visitStatus),
                         .icon = VisitStatusVisuals::icon(a.visitStatus)};
      },
      badgeOf, list_);
  list_->setModel(model_);
  // The badge is the row's chip: a tap on it goes where the grid's badge goes.
  list_->setCardDelegate(new CalendarDayListDelegate(badgeOf, list_));
  // The id may no longer be in the model by the time the signal arrives, hence the null check here
  // and in the handler below.
  connect(list_, &CardListView::cardOpened, this, [this](const QString& id) {
    if (const Appointment* a = model_->record(id))
      startDetached(openForm(*a), kCalendarPageTag, QStringLiteral("open"));
  });
  connect(list_, &CardListView::buttonPressed, this, [this](const QString& id, const QString& button) {
    if (button == CalendarDayListDelegate::kInterviewButton)
      if (const Appointment* a = model_->record(id)) openInterview(*a);
  });
  stack_->addWidget(list_);
  gridPanel_ = new QWidget(stack_);
  auto* gridColumn = new QVBoxLayout(gridPanel_);
  gridColumn->setContentsMargins(0, 0, 0, 0);
  auto* filterScroll = new QScrollArea(gridPanel_);
  filterScroll->setFrameShape(QFrame::NoFrame);
  filterScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  filterScroll->setWidgetResizable(true);
  filterBar_ = new QWidget(filterScroll);
  filterBar_->setObjectName(QStringLiteral("schedule-filter-bar"));
  chips_ = new QHBoxLayout(filterBar_);
  chips_->setContentsMargins(8, 4, 8, 4);
  filterScroll->setWidget(filterBar_);
  filterScroll->setFixedHeight(44);
  gridColumn->addWidget(filterScroll);
  grid_ = new OperatoryDayGrid(*services_.config, gridPanel_);
  gridColumn->addWidget(grid_, 1);
  stack_->addWidget(gridPanel_);
  mainColumn->addWidget(stack_, 1);

  outer->addWidget(new SupportingPaneLayout(main, pane, true, 8, 340, this), 1);

  // The button belongs to no layout and floats over the page; placeBookButton() sizes up the
  // window and positions it after each resize or change of direction.
  book_ = new OrvaneButton(
      OrvaneButton::Variant::filled, QString(), [this] { book(); }, AppIconKind::add, this);
  book_->setObjectName(QStringLiteral("schedule-book"));
  relabel();
  refreshMonthPane();
  refreshFilterBar();
}

// Sets the texts and icons that depend on the language, the view or the member's rights. The
// toggle names the view it leads to, not the one shown: in grid mode it reads "List".
void CalendarPage::relabel() {
  const bool f = fa();
  setWindowTitle(pick(f, u"Operatory Schedule", u"برنامهٔ یونیت‌ها"));
  ShellFrame::setCompactTitle(this, pick(f, u"Schedule", u"زمان‌بندی"));
  const QColor ink = OrvaneThemeX::of(this)->colors().ink;
  weekAction_->setText(pick(f, u"Week", u"هفته"));
  weekAction_->setToolTip(pick(f, u"Week", u"هفته"));
  weekAction_->setIcon(appIcon(AppIconKind::eventAvailable, ink));
  toggle_->setText(dayGrid_ ? pick(f, u"List", u"فهرست") : pick(f, u"Day grid", u"نمای روز"));
  toggle_->setToolTip(toggle_->text());
  toggle_->setIcon(appIcon(dayGrid_ ? AppIconKind::check : AppIconKind::schedule, ink));
  error_->setTitle(
      pick(f, u"Couldn't load this day's appointments", u"نوبت‌های این روز بارگیری نشد"));
  error_->setActionLabel(pick(f, u"Retry", u"تلاش دوباره"));
  empty_->setTitle(pick(f, u"No appointments for this day.", u"برای این روز نوبتی ثبت نشده است."));
  empty_->setMessage(pick(f, u"This day is open — book a visit or check the waitlist.",
                          u"این روز خالی است — نوبت بگذارید یا فهرست انتظار را ببینید."));
  empty_->setActionLabel(canSchedule() ? pick(f, u"Book Appointment", u"ثبت نوبت") : QString());
  book_->setText(pick(f, u"Book", u"ثبت نوبت"));
  // Without a layout the button does not follow its text, so it takes its new size here before it
  // is placed.
  book_->adjustSize();
  placeBookButton();
}

// A locale event that leaves the language as it was only relabels. A real switch between Persian
// and the other language also changes the calendar system, and with it the visible range, the
// counts, the chips and the rows.
void CalendarPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) placeBookButton();
  if (event->type() != QEvent::LocaleChange && event->type() != QEvent::LanguageChange) return;
  relabel();
  if (AppDate::isFa(this) != isFa_) {
    isFa_ = AppDate::isFa(this);
    refreshMonthPane();
    watchVisibleCounts();
    refreshFilterBar();
    // Emptied first so that the refresh fills the list anew in the new language. In grid mode it
    // stays empty until setGridMode() switches back, which refreshes it.
    model_->setRecords({});
    refreshDayView();
  }
}

void CalendarPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeBookButton();
}

// The button is created last in build(), so an earlier call finds none and returns. Whether it
// shows depends on the width of the window rather than of the page, which may be narrower, and on
// the right to schedule.
void CalendarPage::placeBookButton() {
  if (!book_) return;
  const QWidget* win = window();
  const bool wide = ShellFrame::isWide(win ? win->width() : width());
  book_->setVisible(canSchedule() && wide);
  placeFloatingButton(book_, 24);
}

// Pushes the page's whole calendar state into the pane: system, today, format, focused and
// selected day. Callers change the fields first and then call this, so the fields stay the source
// of truth.
void CalendarPage::refreshMonthPane() {
  const bool jalali = fa();
  month_->setSystem(jalali ? JalaliCalendar::System::jalali : JalaliCalendar::System::gregorian,
                    jalali ? int(Qt::Saturday) : clinicFirstWeekday(false));
  month_->setToday(calendarDate(ClinicClock::today(clock())));
  month_->setFormat(paneFormat(format_));
  month_->setFocusedDay(focusedDay_);
  month_->setSelectedDay(selectedDay_);
  // The Jalali calendar is left unbounded. The Gregorian one gets bounds worked out from the
  // focused day and the day the page was opened, so they must be set again each time the focus
  // moves.
  if (jalali) {
    month_->setBounds(std::nullopt, std::nullopt);
  } else {
    const auto [first, last] = scheduleStripBounds(focusedDay_, calendarDate(openedAt_.toLocal()));
    month_->setBounds(first, last);
  }
}

// Selecting the day already selected changes nothing, the focused day included. Otherwise the
// pane, the counts and the day's visits all follow.
void CalendarPage::selectDay(const QDate& day, const QDate& focused) {
  if (day == selectedDay_) return;
  selectedDay_ = day;
  focusedDay_ = focused;
  refreshMonthPane();
  watchVisibleCounts();
  bloc_->loadAppointmentsForDate(ScheduleWeek::midnightOf(day));
}

// Paging moves the focus alone: the selected day and its visits stay as they are while the member
// looks through other months.
void CalendarPage::pageTo(const QDate& focused) {
  focusedDay_ = focused;
  refreshMonthPane();
  watchVisibleCounts();
}

void CalendarPage::changeFormat(ScheduleFormat format) {
  if (format == format_) return;
  format_ = format;
  refreshMonthPane();
  watchVisibleCounts();
}

// Watches the visit counts of the days the pane can show. The range depends on the focused day,
// the format and the language, and an unchanged range keeps its watch, so a step within the same
// range costs no new query. Assigning the new watch ends the old one.
void CalendarPage::watchVisibleCounts() {
  const auto range = scheduleMarkerRange(focusedDay_, format_, fa(), clinicFirstWeekday(false));
  if (countsRange_ == range) return;
  countsRange_ = range;
  countsWatch_ =
      services_.appointments->watchVisitCountsBetween(ClinicClock::dayStart(ScheduleWeek::midnightOf(range.first)),
                                                      ClinicClock::dayStart(ScheduleWeek::midnightOf(range.second)));
  ValueWatch<QMap<DateTime, int>>* watch = countsWatch_.get();
  const auto take = [this, watch, range] {
    // A map of a range the pane has left is dropped.
    if (!watch->value() || countsRange_ != range) return;
    // The map is replaced as a whole, so a day whose last visit has gone loses its count too.
    // Until the first value of a new range arrives, the counts of the previous one remain.
    counts_.clear();
    for (auto it = watch->value()->cbegin(); it != watch->value()->cend(); ++it)
      counts_.insert(calendarDate(it.key()), it.value());
    month_->update();
    month_->setVisitCounts([this](const QDate& d) { return visitCountFor(d); });
  };
  connect(watch, &ValueWatchBase::updated, this, take);
  take();
}

// The argument is not needed: the bloc stores its state before signalling, and refreshDayView()
// reads it from there, as it does when called for other reasons.
void CalendarPage::showState(const CalendarState& state) {
  Q_UNUSED(state);
  refreshDayView();
}

// Reads the name of the current view back from the stack's index, in the order build() added the
// pages.
QString CalendarPage::dayView() const {
  switch (stack_->currentIndex()) {
    case 1: return QStringLiteral("loading");
    case 2: return QStringLiteral("error");
    case 3: return QStringLiteral("empty");
    case 4: return QStringLiteral("list");
    case 5: return QStringLiteral("grid");
    default: return QStringLiteral("initial");
  }
}

// A visit must match both filters when both are set. A visit with no provider or no type code
// differs from any chosen value and drops out. The grid uses this result; the list shows the day
// unfiltered.
QList<Appointment> CalendarPage::filtered(const QList<Appointment>& appointments) const {
  QList<Appointment> out;
  for (const Appointment& a : appointments) {
    if (providerFilter_ && a.providerId != providerFilter_) continue;
    if (typeFilter_ && a.typeCode != typeFilter_) continue;
    out.append(a);
  }
  return out;
}

// Chooses the view from the bloc's state and fills it. Initial, loading and error return early; a
// loaded day goes to the grid in grid mode, even without visits, and otherwise to the empty view
// or the list. It runs for many causes, so each step must bear being repeated with the same data.
void CalendarPage::refreshDayView() {
  const CalendarState& s = bloc_->state();
  switch (s.kind) {
    case CalendarState::Kind::initial: stack_->setCurrentIndex(0); return;
    case CalendarState::Kind::loading: stack_->setCurrentIndex(1); return;
    case CalendarState::Kind::error:
      error_->setMessage(s.error);
      stack_->setCurrentIndex(2);
      return;
    case CalendarState::Kind::loaded: break;
  }
  interviews_->watch(calendarDate(s.date));
  // isSharedWith() tells whether both lists are the same block of data, a cheap test for "this
  // very list was loaded already". modesFor_ holds its own reference, so the block cannot be freed
  // and reused for another list. The check also stops a loop, because a change of modes_ leads
  // back to this function.
  if (!modesFor_ || !modesFor_->isSharedWith(s.appointments)) {
    modesFor_ = s.appointments;
    startDetached(modes_->load(s.appointments), kCalendarPageTag, QStringLiteral("interview modes"));
  }
  if (dayGrid_) {
    DayGridData data;
    data.day = s.date;
    data.appointments = filtered(s.appointments);
    if (services_.wrapups) {
      // Only the visits left by the filters are watched for wrap-ups. A visit without a record
      // still asks for a chip, with nullopt, and one that gets none is simply not in the map.
      QStringList ids;
      for (const Appointment& a : data.appointments) ids << a.id;
      wrapups_->watch(ids);
      for (const Appointment& a : data.appointments) {
        const auto record = wrapups_->value().constFind(a.id);
        if (auto chip = services_.wrapups->chipFor(
                a, record == wrapups_->value().cend() ? std::nullopt : std::optional(*record), fa()))
          data.wrapups.insert(a.id, *chip);
      }
    }
    data.providers = providersById_;
    for (auto it = typesByCode_.cbegin(); it != typesByCode_.cend(); ++it) data.types.insert(it.key(), it.value());
    // The grid names the interview itself, not what a card suggests without one.
    if (services_.interviews)
      for (const Appointment& a : data.appointments)
        if (const auto interview = interviews_->value().find(a.id); interview != interviews_->value().cend())
          if (auto badge = services_.interviews->badgeFor(
                  a, *interview, calendarDate(s.date) == calendarDate(wallToday()), NextInterviewMode::auto_, fa()))
            data.interviews.insert(a.id, *badge);
    grid_->setData(std::move(data));
    // The callbacks are made anew on each refresh, so they follow the member's present rights.
    // Without the right to schedule, the slot, status and move callbacks stay unset, while opening
    // a visit, its wrap-up and its interview remain.
    DayGridCallbacks cb;
    cb.onOpen = [this](const Appointment& a) { startDetached(openForm(a), kCalendarPageTag, QStringLiteral("open")); };
    if (services_.wrapups) cb.onWrapup = [this](const Appointment& a) { services_.wrapups->open(this, a); };
    if (services_.interviews) cb.onInterview = [this](const Appointment& a) { openInterview(a); };
    if (canSchedule()) {
      cb.onSlotTap = [this](const QDate& day, const QTime& time, const QString& chair) {
        startDetached(openForm(std::nullopt, ScheduleWeek::midnightOf(day), chair, time), kCalendarPageTag,
                      QStringLiteral("book at a slot"));
      };
      cb.onStatus = [this](const Appointment& a, const QString& status) {
        startDetached(changeStatus(a, status), kCalendarPageTag, QStringLiteral("status"));
      };
      cb.onMove = [this](const Appointment& a, const DateTime& start, const DateTime& end, const QString& chair) {
        startDetached(moveAppointment(a, start, end, chair), kCalendarPageTag, QStringLiteral("move"));
      };
    }
    grid_->setCallbacks(std::move(cb));
    stack_->setCurrentIndex(5);
    return;
  }
  if (s.appointments.isEmpty()) {
    // Set again here because the right to book may have changed since relabel() last ran.
    empty_->setActionLabel(canSchedule() ? pick(fa(), u"Book Appointment", u"ثبت نوبت") : QString());
    stack_->setCurrentIndex(3);
    return;
  }
  model_->setRecords(s.appointments);
  stack_->setCurrentIndex(4);
}

// The relabel is needed because the toggle's text and icon depend on dayGrid_, which must
// therefore change first.
void CalendarPage::setGridMode(bool grid) {
  if (grid == dayGrid_) return;
  dayGrid_ = grid;
  relabel();
  refreshDayView();
}

// No value means all providers. The chips are rebuilt so that the newly chosen one is the only one
// checked in its group.
void CalendarPage::setProviderFilter(std::optional<QString> providerId) {
  providerFilter_ = std::move(providerId);
  refreshFilterBar();
  refreshDayView();
}

void CalendarPage::setTypeFilter(std::optional<QString> code) {
  typeFilter_ = std::move(code);
  refreshFilterBar();
  refreshDayView();
}

// Throws the chips away and builds them from the present providers, types and filters. The layout
// gives up its items but not their widgets, so both are released.
void CalendarPage::refreshFilterBar() {
  while (QLayoutItem* item = chips_->takeAt(0)) {
    // This may run inside the clicked signal of one of these very chips, through its tap and a
    // filter setter. Deleting the button at once would destroy the sender and the running handler
    // with it.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  const bool f = fa();
  const auto theme = OrvaneThemeX::of(this);
  const auto chip = [this, &theme](const QString& name, const QString& label, bool selected, std::optional<QColor> dot,
                                   std::function<void()> tap) {
    auto* b = new QPushButton(label, filterBar_);
    b->setObjectName(name);
    b->setCheckable(true);
    b->setChecked(selected);
    if (dot) {
      // An 8 pixel circle inside a 10 pixel pixmap leaves a pixel on each side for the smoothed
      // edge.
      QPixmap pm(10, 10);
      pm.fill(Qt::transparent);
      QPainter p(&pm);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(*dot);
      p.drawEllipse(QRectF(1, 1, 8, 8));
      p.end();
      b->setIcon(QIcon(pm));
    }
    // Tapping a selected chip keeps it selected.
    connect(b, &QPushButton::clicked, this, [b, tap = std::move(tap)] {
      b->setChecked(true);
      tap();
    });
    Q_UNUSED(theme);
    chips_->addWidget(b);
  };
  const auto divider = [this] { chips_->addWidget(dividerLine(Qt::Vertical, filterBar_)); };
  // With active providers there is a chip for each and one for all. With none, a member who may
  // open the providers page gets a chip leading there, and the list is read again on return;
  // anyone else sees just the types.
  if (!providers_.isEmpty()) {
    chip(QStringLiteral("filter-provider-all"), pick(f, u"All", u"همه"), !providerFilter_, std::nullopt,
         [this] { setProviderFilter(std::nullopt); });
    for (const Provider& p : providers_)
      chip(QStringLiteral("filter-provider-") + p.id, p.name, providerFilter_ == p.id,
           p.colorValue ? std::optional(QColor::fromRgba(*p.colorValue)) : std::nullopt,
           [this, id = p.id] { setProviderFilter(id); });
    divider();
  } else if (services_.allowsLocation && services_.allowsLocation(QStringLiteral("/providers"))) {
    chip(QStringLiteral("filter-add-provider"), pick(f, u"Add provider", u"افزودن درمانگر"), false, std::nullopt,
         [this] {
           Router* router = RouterView::of(this);
           if (!router) return;
           QPointer<CalendarPage> self(this);
           startDetached(
               [](Router* r, QPointer<CalendarPage> page) -> QCoro::Task<> {
                 co_await r->push(QStringLiteral("/providers"));
                 if (page) co_await page->loadProviders();
               }(router, self),
               kCalendarPageTag, QStringLiteral("add provider"));
         });
    divider();
  }
  chip(QStringLiteral("filter-type-all"), pick(f, u"All types", u"همهٔ انواع"), !typeFilter_, std::nullopt,
       [this] { setTypeFilter(std::nullopt); });
  for (const QString& code : typeOrder_) {
    const AppointmentType& t = typesByCode_[code];
    // An inactive type gets no chip but stays in typesByCode_, so visits that already carry it
    // still show its name.
    if (!t.active) continue;
    chip(QStringLiteral("filter-type-") + code, t.name(f), typeFilter_ == code, QColor::fromRgba(t.color),
         [this, code] { setTypeFilter(code); });
  }
  chips_->addStretch(1);
}

// Reads the providers into two collections: providers_ holds the active ones for the chips,
// providersById_ holds all, so that the visits and clashes of an inactive provider can still be
// named. A failed read is logged and leaves both as they were.
QCoro::Task<> CalendarPage::loadProviders() {
  if (!services_.providers) co_return;
  QPointer<CalendarPage> self(this);
  QList<Provider> all;
  try {
    all = co_await services_.providers();
  } catch (const std::exception& e) {
    AppLogger::failure(kCalendarPageTag, QStringLiteral("providers read failed"), e);
    co_return;
  }
  if (!self) co_return;
  // Taken before the lists are cleared. The default provider is applied while none were known
  // before, so reading the list again later does not bring back a filter the member has removed.
  const bool first = providers_.isEmpty() && providersById_.isEmpty();
  providers_.clear();
  providersById_.clear();
  for (const Provider& p : all) {
    if (p.active) providers_.append(p);
    providersById_.insert(p.id, p);
  }
  if (first && !providerFilter_ && services_.defaultProviderId) {
    // A preferred provider who is inactive or not in the list matches nothing, and the filter
    // stays open to all.
    const std::optional<QString> preferred = services_.defaultProviderId();
    for (const Provider& p : providers_)
      if (preferred && p.id == *preferred) providerFilter_ = p.id;
  }
  refreshFilterBar();
  refreshDayView();
}

// The page's own buttons pass through the gate here; the grid's slots and the frame's action call
// openForm() directly.
void CalendarPage::book() {
  BookGate::guard(this, [this] { startDetached(openForm(), kCalendarPageTag, QStringLiteral("book")); });
}

// Opens the form for a visit to edit or, without one, for a new booking, by default at midnight of
// the selected day. The arguments are taken by value because the coroutine goes on after the
// caller's references have ended.
QCoro::Task<> CalendarPage::openForm(std::optional<Appointment> existing, std::optional<DateTime> initialDate,
                                     std::optional<QString> operatory, std::optional<QTime> initialTime) {
  Router* router = RouterView::of(this);
  if (!router || !services_.form) co_return;
  QPointer<CalendarPage> self(this);
  AppointmentFormInputs inputs;
  inputs.existing = std::move(existing);
  inputs.initialDate = initialDate ? *initialDate : ScheduleWeek::midnightOf(selectedDay_);
  inputs.initialTime = initialTime;
  inputs.operatoryId = std::move(operatory);
  // Shared between this coroutine and the form's callback, so the callback has a valid place to
  // write to even if one of them ends first.
  auto booked = std::make_shared<std::optional<Appointment>>();
  inputs.onBooked = [booked](const Appointment& a) { *booked = a; };
  const auto make = services_.form;
  const QVariant result = co_await router->pushPage([make, inputs] { return make(inputs); });
  if (!self) co_return;
  // Anything but a true bool, such as the invalid variant of a form closed without a result,
  // counts as nothing saved.
  if (result.typeId() != QMetaType::Bool || !result.toBool()) co_return;
  // The schedule opens on the day just booked, which the form may have moved off the one shown.
  const QDate day = *booked ? ScheduleWeek::dateOf(ClinicClock::dayOf((*booked)->startTime)) : selectedDay_;
  // selectDay() ignores the day already selected, so that case goes to the bloc directly. With the
  // 3rd shown and a visit booked on the 5th, the page moves to the 5th; booked on the 3rd, it
  // stays.
  if (day != selectedDay_) selectDay(day, day);
  else bloc_->loadAppointmentsForDate(ScheduleWeek::midnightOf(selectedDay_));
}

// Moves a visit dropped in the grid: it asks about a start in the past, looks for a clash, asks
// about that, and then saves. A "no" at either question ends it with nothing written. The grid
// lends its arguments by reference, so they are copied here to last through the dialogs.
QCoro::Task<> CalendarPage::moveAppointment(Appointment appointment, DateTime newStart, DateTime newEnd,
                                            std::optional<QString> chair) {
  QPointer<CalendarPage> self(this);
  const bool f = fa();
  // A visit moved to another chair at the same start is not asked about, even if that start has
  // passed.
  if (!newStart.isAtSameMomentAs(appointment.startTime) && BookingRules::isInPast(newStart, clock())) {
    const bool yes = co_await confirmPastBooking(this, newStart);
    if (!self || !yes) co_return;
  }
  // Dropped in another chair, the visit is checked against that chair's day.
  Appointment moved = appointment.moved(newStart, newEnd);
  if (chair && !chair->isEmpty()) moved.operatoryId = *chair;
  // Read around the new span, the evening before and the morning after
  // included: a visit past midnight holds its chair on both days. Unread,
  // the day shown is what is checked.
  QList<Appointment> day = bloc_->state().appointments;
  try {
    const auto [from, to] = BookingRules::overlapWindow(newStart, newEnd);
    day = co_await services_.appointments->getAppointmentsBetween(from, to);
  } catch (const std::exception& e) {
    AppLogger::failure(kCalendarPageTag, QStringLiteral("reading the visits around a moved visit"), e);
  }
  if (!self) co_return;
  const std::optional<AppointmentClash> clash =
      AppointmentConflict::firstClash(day, newStart, newEnd, appointment.id, moved.operatoryId, appointment.providerId);
  if (clash) {
    // The names are copied for the dialog, which then needs nothing from the page while it is
    // open. A chair clash is named by its chair id, a provider clash by the provider's name, or by
    // nothing if the id is unknown.
    const QHash<QString, Provider> providers = providersById_;
    const bool yes = co_await confirmDoubleBooking(this, *clash, [providers](const AppointmentClash& c) {
      if (!c.byProvider) return c.appointment.operatoryId;
      const QString id = c.appointment.providerId.value_or(QString());
      return providers.contains(id) ? providers[id].name : QString();
    });
    if (!self || !yes) co_return;
    // Moved over its chair's clash on purpose: no double booking to flag later.
    if (const auto over = AppointmentConflict::acceptedText(
            AppointmentConflict::chairHolders(day, newStart, newEnd, appointment.id, moved.operatoryId, clock())))
      moved.clashesAccepted = over;
  }
  // Asked at this late point because the dialogs take time and the right may have changed
  // meanwhile. The repository can still refuse, and that refusal shows the same notice.
  if (!canSchedule()) {
    showAppNotice(this, roleNotice(f));
    co_return;
  }
  try {
    co_await services_.appointments->saveAppointmentEdit(moved, appointment);
  } catch (const AccessRefused&) {
    if (self) showAppNotice(this, roleNotice(f));
    co_return;
  } catch (const std::exception& e) {
    if (self) showAppError(this, &e);
    co_return;
  }
  if (!self) co_return;
  showAppNotice(this, pick(f, u"Appointment moved", u"نوبت جابه‌جا شد"));
  // While the day is being watched this changes nothing, as the watch itself brings the moved
  // visit; after an error it loads the day again.
  bloc_->loadAppointmentsForDate(bloc_->state().date);
}

// Cancelling takes its own path, since it needs a reason: dismissing that question writes nothing,
// and the path ends before the end-of-visit offers. Other statuses are written against the one the
// visit had when the menu was opened.
QCoro::Task<> CalendarPage::changeStatus(Appointment appointment, QString status) {
  QPointer<CalendarPage> self(this);
  const bool f = fa();
  bool changed = false;
  try {
    if (status == VisitStatus::cancelled) {
      const QString name = appointment.patient
                               ? (appointment.patient->firstName + u' ' + appointment.patient->lastName).trimmed()
                               : QString();
      const std::optional<VisitCancel::Reason> why = co_await VisitCancel::ask(this, appointment, name);
      if (!self || !why) co_return;
      if (co_await VisitCancel::cancel(this, services_.appointments, appointment, *why) && self)
        bloc_->loadAppointmentsForDate(bloc_->state().date);
      co_return;
    }
    // The repository checks the right itself, and writes only while the
    // visit still has the status the menu showed.
    const VisitStatusWritten written = co_await services_.appointments->setVisitStatusFrom(
        {appointment.id, appointment.visitStatus, status, std::nullopt});
    // If another device changed the visit first, the outcome is not written: the member is told,
    // the day is loaded, and no offers follow.
    changed = written.outcome == GuardedWrite::written;
    if (!changed && self) VisitCancel::tellRefused(this, written);
  } catch (const AccessRefused&) {
    if (self) showAppNotice(this, roleNotice(f));
    co_return;
  } catch (const std::exception& e) {
    if (self) showAppError(this, &e);
    co_return;
  }
  if (!self) co_return;
  bloc_->loadAppointmentsForDate(bloc_->state().date);
  // The offers outlive the page: they stand on its window.
  if (changed && services_.endOfVisit)
    services_.endOfVisit(window(), {appointment.id, appointment.visitStatus, appointment.patientId, status, {}});
}

// Today by the page's clock, which a service may replace, so that "is this day today" follows the
// same clock as the rest of the page.
DateTime CalendarPage::wallToday() const { return ClinicClock::today(clock()); }

// Works the badge out again at the tap, so the present state of the interview decides where it
// leads. A badge comes back only when services_.interviews is set, which is why it is used below
// without a check.
void CalendarPage::openInterview(const Appointment& appointment) {
  const std::optional<InterviewBadge> badge = interviewBadge(appointment);
  if (!badge || badge->tap == InterviewChipTap::none) return;
  const auto found = interviews_->value().find(appointment.id);
  services_.interviews->open(this, appointment,
                             found == interviews_->value().cend() ? std::nullopt : std::optional(*found), badge->tap);
}

// Joins what is known of the visit's interview, nullopt if there is none, with the visit's mode
// and whether the shown day is today. Without an interview service there are no badges at all.
std::optional<InterviewBadge> CalendarPage::interviewBadge(const Appointment& appointment) const {
  if (!services_.interviews) return std::nullopt;
  const auto found = interviews_->value().find(appointment.id);
  const std::optional<VisitInterview> interview =
      found == interviews_->value().cend() ? std::nullopt : std::optional(*found);
  const bool live = calendarDate(bloc_->state().date) == calendarDate(wallToday());
  return services_.interviews->badgeFor(appointment, interview, live, modes_->modeOf(appointment.id), fa());
}

}  // namespace qiv
