/*
 * Keeps one board for the day and redraws the whole page from it on every change. A watched stream
 * delivers boards through received() or an error through failed(); wrap-ups, interviews, interview
 * modes, access rights, the theme and a repeating timer also lead to render(). render() derives
 * the pulse, alerts and timeline from board_ and now_, so both must be current before it runs.
 * Taps start detached coroutines that read the visit again before acting, and hold the page by a
 * QPointer because it may be gone when they resume. The board on screen is not edited by these
 * actions; a change shows when a new board arrives.
 */
#include "presentation/features/today/today_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/access/access.h"
#include "data/analytics/operations_service.h"
#include "data/analytics/today_board_stream.h"
#include "data/appointments/appointment_repository.h"
#include "data/sync/sync_timers.h"
#include "domain/entities/status_codes.h"
#include "presentation/features/board/visit_cancel.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/today/day_sheet_pdf.h"
#include "presentation/features/today/today_elements.h"
#include "presentation/shared/visits/day_interviews.h"
#include "presentation/shared/visits/day_wrapups.h"
#include "presentation/shared/visits/visit_status_visuals.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/book_gate.h"
#include "uikit/feedback/error_view.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/pdf/pdf_fonts.h"
#include "uikit/pdf/pdf_letterhead.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kTodayTag = QStringLiteral("Today");
// Ink for a wrap-up or interview chip whose rule names no colour of its own.
const QColor kWrapupInk(0x6B7280);

// Both texts must be null-terminated UTF-16 literals, since no length is passed to fromUtf16.
QString todayPick(bool fa, const char16_t* en, const char16_t* faText) { return QString::fromUtf16(fa ? faText : en); }

// What the chips' rules read of a visit of the board.
Appointment shownAppointment(const TodayAppointment& visit) {
  Appointment shown;
  shown.id = visit.id;
  shown.patientId = visit.patientId;
  shown.startTime = visit.startTime;
  shown.status = visit.status;
  // A visit without a visit status counts as scheduled, so the chip rules get a definite status.
  shown.visitStatus = visit.visitStatus.value_or(VisitStatus::scheduled);
  shown.arrivedAt = visit.arrivedAt;
  if (visit.type) shown.typeCode = visit.type->code;
  return shown;
}

}  // namespace

// The order matters. The three day holders exist before open(), because received() uses them as
// soon as a board arrives; build() comes before relabel(), which writes into the widgets build()
// makes. Every change handler tests board_ first, as until then there is nothing to redraw but the
// spinner or the error panel.
TodayPage::TodayPage(TodayPageDeps deps, QWidget* parent) : QWidget(parent), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("todayPage"));
  now_ = deps_.syncNow ? deps_.syncNow() : DateTime::now();
  // Each row's chips take their ink from the theme when drawn: a theme
  // switched while the page stood kept the light theme's dark inks on the
  // dark cards, hardly readable.
  watchTheme(this, [this] {
    if (board_) render();
  });
  wrapups_ = new DayWrapups(deps_.wrapups, this);
  connect(wrapups_, &DayWrapups::changed, this, [this] {
    if (board_) render();
  });
  interviews_ = new DayInterviews(deps_.interviews, this);
  modes_ = new DayInterviewModes(deps_.interviews, this);
  connect(interviews_, &DayInterviews::changed, this, [this] {
    if (board_) render();
  });
  connect(modes_, &DayInterviewModes::changed, this, [this] {
    if (board_) render();
  });
  build();
  relabel();
  // A change of rights can alter which alerts are allowed, whether follow-up chips show and
  // whether a status may be changed. render() asks for these anew each time, so drawing again is
  // enough.
  if (deps_.access)
    connect(deps_.access, &Access::revisionChanged, this, [this] {
      if (board_) render();
    });
  // Timer ticks may have been missed while the application was in the background, so coming back
  // to it brings the clock and the day up to date at once.
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) tick();
  });
  open();
  QPointer<TodayPage> self(this);
  // The timer service is handed a callback that tests a QPointer, so a tick arriving after the
  // page is destroyed does nothing.
  timer_ = deps_.timers->start(kTick, true, [self] {
    if (self) self->tick();
  });
}

// Ends the watches, the timer and the board stream, so none of them goes on working for a page
// that is gone.
TodayPage::~TodayPage() {
  wrapups_->dispose();
  interviews_->dispose();
  if (timer_) timer_->cancel();
  if (stream_) stream_->cancel();
}

bool TodayPage::fa() const { return AppDate::isFa(this); }

// The device clock, used to notice a new day. Times drawn on the page use now_, which comes from
// syncNow when that is given; the two can differ and should not be mixed in one comparison.
DateTime TodayPage::deviceNow() const { return deps_.timers->now(); }

// Without the callback the answer is no, so the status menu stays closed unless the right is
// granted explicitly.
bool TodayPage::canChangeVisitStatus() const { return deps_.canChangeVisitStatus && deps_.canChangeVisitStatus(); }

// Creates the widgets once, most of them without text; relabel() fills in the wording so that a
// language change needs no rebuilding. The stack's pages are added in a fixed order: spinner,
// error panel, then the scrolling board, which render() selects by index 2.
void TodayPage::build() {
  print_ = new QAction(this);
  print_->setObjectName(QStringLiteral("today:print"));
  print_->setIcon(appIcon(AppIconKind::pdf, QColor(0x6B7280)));
  connect(print_, &QAction::triggered, this,
          [this] { startDetached(printDaySheet(), kTodayTag, "print the day sheet"); });
  ShellFrame::addPageAction(this, print_);
  refreshAction_ = new QAction(this);
  refreshAction_->setObjectName(QStringLiteral("today:refresh"));
  refreshAction_->setIcon(appIcon(AppIconKind::refresh, QColor(0x6B7280)));
  connect(refreshAction_, &QAction::triggered, this, [this] { refresh(); });
  ShellFrame::addPageAction(this, refreshAction_);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget;
  outer->addWidget(stack_);
  loading_ = spinnerPane();
  stack_->addWidget(loading_);
  errorPane_ = new QWidget;
  errorPaneLayout_ = new QVBoxLayout(errorPane_);
  stack_->addWidget(errorPane_);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("today:scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* host = new QWidget;
  auto* centring = new QHBoxLayout(host);
  centring->setContentsMargins(16, 16, 16, 24);
  content_ = new QWidget;
  // On a host 1000 pixels wide, 968 remain inside the 16 pixel side margins; the column stops at
  // 680 and the two stretches share the other 288, about 144 each. On a narrow window the column
  // gets nearly the full width.
  content_->setMaximumWidth(680);
  content_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The column takes the width up to its limit; the sides take the rest.
  centring->addStretch(1);
  centring->addWidget(content_, 1000);
  centring->addStretch(1);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);

  // The slim error line sits above a board that is still shown. The full error panel is used when
  // there is no board to keep on screen.
  errorLine_ = new QWidget;
  errorLine_->setObjectName(QStringLiteral("today:errorLine"));
  auto* errorRow = new QHBoxLayout(errorLine_);
  errorRow->setContentsMargins(0, 0, 0, 0);
  errorRow->addWidget(new ThemedIcon(AppIconKind::errorOutline, 18, &OrvaneColors::danger));
  errorLineText_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::danger);
  errorRow->addWidget(errorLineText_, 1);
  auto* retry = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] { refresh(); });
  retry->setObjectName(QStringLiteral("today:errorRetry"));
  errorRow->addWidget(retry);
  errorLine_->hide();
  column->addWidget(errorLine_);

  pulse_ = new TodayPulseCard;
  column->addWidget(pulse_);
  strip_ = new TodayFollowUpStrip;
  column->addWidget(strip_);
  auto* heading = new QHBoxLayout;
  heading->addWidget(new ThemedIcon(AppIconKind::eventAvailable, 18, &OrvaneColors::inkMuted));
  appointmentsHeading_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink);
  heading->addWidget(appointmentsHeading_, 1);
  column->addLayout(heading);

  empty_ = new QWidget;
  empty_->setObjectName(QStringLiteral("today:emptyDay"));
  auto* emptyColumn = new QVBoxLayout(empty_);
  emptyText_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkMuted);
  emptyColumn->addWidget(emptyText_, 0, Qt::AlignHCenter);
  auto* emptyButtons = new QHBoxLayout;
  emptyButtons->addStretch(1);
  auto* book = new OrvaneButton(OrvaneButton::Variant::filled, QString(), [this] { this->book(); });
  book->setObjectName(QStringLiteral("today:book"));
  book->setVisible(bool(deps_.form));
  emptyBook_ = book;
  emptyButtons->addWidget(book);
  auto* waitlist = new OrvaneButton(OrvaneButton::Variant::outlined, QString(),
                                    [this] { pushLocation(QStringLiteral("/waitlist")); });
  waitlist->setObjectName(QStringLiteral("today:waitlist"));
  emptyWaitlist_ = waitlist;
  emptyButtons->addWidget(waitlist);
  emptyButtons->addStretch(1);
  emptyColumn->addLayout(emptyButtons);
  column->addWidget(empty_);

  auto* timelineHost = new QWidget;
  timeline_ = new QVBoxLayout(timelineHost);
  timeline_->setContentsMargins(0, 0, 0, 0);
  timeline_->setSpacing(0);
  column->addWidget(timelineHost);
  // One line serves the whole life of the page. It is a child of the timeline's host but stays out
  // of the layout until placeTimeline() puts it among the rows.
  nowLine_ = new TodayNowLine(timelineHost);
  nowLine_->hide();
  column->addStretch(1);
  scroll->setWidget(host);
  stack_->addWidget(scroll);
}

// Sets the fixed texts in the current language. Texts that depend on the board, such as the
// headline and the chips, are made in render(), so a language change needs both.
void TodayPage::relabel() {
  const bool f = fa();
  setWindowTitle(todayPick(f, u"Today", u"امروز"));
  print_->setText(todayPick(f, u"Day sheet", u"برگهٔ روز"));
  print_->setToolTip(print_->text());
  refreshAction_->setText(todayPick(f, u"Refresh", u"تازه‌سازی"));
  refreshAction_->setToolTip(refreshAction_->text());
  appointmentsHeading_->setText(todayPick(f, u"Appointments", u"نوبت‌ها"));
  emptyText_->setText(todayPick(f, u"No appointments today.", u"امروز نوبتی ندارید."));
  emptyBook_->setText(todayPick(f, u"Book Appointment", u"ثبت نوبت"));
  emptyWaitlist_->setText(todayPick(f, u"Waitlist", u"فهرست انتظار"));
  errorLineText_->setText(todayPick(f, u"Couldn't load today's board", u"برد امروز بارگیری نشد"));
  // The lookup goes by type and relies on errorLine_ holding a single OrvaneButton. A second
  // button there would need a lookup by object name.
  errorLine_->findChild<OrvaneButton*>()->setText(todayPick(f, u"Retry", u"تلاش دوباره"));
  // The full error panel is made anew in the language in use.
  while (QLayoutItem* item = errorPaneLayout_->takeAt(0)) {
    // takeAt() hands over the layout item but not its widget, so each is released separately. The
    // widget goes through deleteLater() because events for it may still be pending.
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  auto* error =
      new ErrorView(todayPick(f, u"Couldn't load today's board", u"برد امروز بارگیری نشد"), [this] { refresh(); });
  error->setObjectName(QStringLiteral("today:error"));
  errorPaneLayout_->addWidget(error);
  strip_->relabel();
}

void TodayPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) {
    relabel();
    if (board_) render();
  }
}

// Starts a new watch and notes both clocks. The old stream is cancelled before it is replaced, so
// two watches do not feed the page together. board_ and failed_ are left alone: after a failure,
// the error stays on view until the new watch delivers a board.
void TodayPage::open() {
  // Taken from the same device clock that tick() compares with; noting syncNow here could report a
  // new day merely because the clocks disagree.
  openedOn_ = deviceNow();
  now_ = deps_.syncNow ? deps_.syncNow() : DateTime::now();
  if (stream_) stream_->cancel();
  stream_ = deps_.operations->watchToday();
  // Both signals are connected before start(), so a result delivered during start() is not lost.
  connect(stream_.get(), &TodayBoardStream::boardRead, this, [this](const TodayBoard& b) { received(b); });
  connect(stream_.get(), &TodayBoardStream::readFailed, this, [this](std::exception_ptr e) { failed(e); });
  stream_->start();
}

// The board is drawn first with the interviews and wrap-ups already known; the watches are then
// pointed at the new visits, and their changed signals draw the page again when data comes in.
void TodayPage::received(const TodayBoard& board) {
  board_ = board;
  failed_ = false;
  render();
  if (interviews_->available()) {
    // Interviews are watched by the clinic's calendar day, taken from the board rather than from
    // the device's date, so they match the visits shown.
    const DateTime day = ClinicClock::dayOf(board_->dayStart);
    interviews_->watch(calendarDate(day));
    // The modes come from the patients' signed wrap-ups: read again only for other visits.
    QStringList ids;
    QList<Appointment> visits;
    for (const TodayAppointment& a : board_->appointments) {
      ids.append(a.id);
      visits.append(shownAppointment(a));
    }
    // The comparison covers order as well as content: going from a, b to a, b, c loads the modes
    // again, and so does b, a. A board with the same visits in the same order, say after a mere
    // status change, skips the load.
    if (ids != modesFor_) {
      modesFor_ = ids;
      startDetached(modes_->load(std::move(visits)), kTodayTag, QStringLiteral("interview modes"));
    }
  }
  // This return must stay after the interview part, which has to run even when wrap-ups are
  // unavailable.
  if (!wrapups_->available()) return;
  QStringList ids;
  ids.reserve(board_->appointments.size());
  for (const TodayAppointment& a : board_->appointments) ids.append(a.id);
  wrapups_->watch(ids);
}

// Keeps the last board. With one, render() shows the error line above it; without one, it switches
// to the full error panel.
void TodayPage::failed(std::exception_ptr error) {
  AppLogger::failure(kTodayTag, QStringLiteral("today board read failed"), error);
  failed_ = true;
  render();
}

// Moves the page's time forward. A hidden page skips the work and catches up at the first tick
// after it is shown. If the page was opened at 23:50 and the day has rolled over by a later tick,
// the watch is opened again for the new day instead of redrawing yesterday's board.
void TodayPage::tick() {
  if (!isVisible()) return;
  if (TodayView::dayRolledOver(openedOn_, deviceNow())) {
    refresh();
    return;
  }
  now_ = deps_.syncNow ? deps_.syncNow() : DateTime::now();
  if (board_) render();
}

void TodayPage::refresh() {
  // The board on show stays until the new watch delivers; a failure then shows above it.
  open();
  // open() has just moved now_, so the old board is drawn with the new time while the fresh one is
  // read.
  if (board_) render();
}

// A board takes precedence over an error, as in render(): a failed refresh with a board on show
// still reports "board".
QString TodayPage::bodyState() const {
  if (board_) return QStringLiteral("board");
  return failed_ ? QStringLiteral("error") : QStringLiteral("loading");
}

// Worked out on each call from the board and now_, as render() does, so it matches the drawn card
// as long as now_ has not moved since. Without a board it is a default DayPulse.
DayPulse TodayPage::pulse() const { return board_ ? TodayView::pulse(*board_, now_) : DayPulse{}; }

QList<TodayAlert> TodayPage::alerts() const {
  return board_ ? TodayView::alerts(*board_, deps_.allowsLocation) : QList<TodayAlert>{};
}

QStringList TodayPage::timelineOrder() const { return order_; }

// Numbers go through the locale so that their digits follow the language. With 3 seen of 8 live
// visits, the progress case gives "3 of 8 seen" in English.
QString TodayPage::headlineText(const DayPulse& pulse, bool fa, const QLocale& locale) {
  switch (pulse.headline()) {
    case DayHeadline::noneScheduled: return todayPick(fa, u"Nothing scheduled today", u"برای امروز نوبتی ثبت نشده");
    case DayHeadline::allFellThrough:
      return todayPick(fa, u"Every visit today was cancelled or missed",
                       u"همهٔ نوبت‌های امروز لغوشده یا ازدست‌رفته‌اند");
    case DayHeadline::complete: return todayPick(fa, u"Day complete", u"کارِ امروز تمام شد");
    case DayHeadline::progress:
      return locale.toString(pulse.seen) + todayPick(fa, u" of ", u" از ") + locale.toString(pulse.live) +
             todayPick(fa, u" seen", u" ویزیت شد");
  }
  return {};
}

QString TodayPage::alertLabel(TodayAlertKey key, bool fa) {
  using K = TodayAlertKey;
  switch (key) {
    case K::overdueReminders: return todayPick(fa, u"Overdue", u"عقب‌افتاده");
    case K::urgentRequests: return todayPick(fa, u"Urgent requests", u"درخواست‌های فوری");
    case K::remindersDueToday: return todayPick(fa, u"Due today", u"سررسید امروز");
    case K::unconfirmedSoon: return todayPick(fa, u"Confirmations", u"تأیید نوبت‌ها");
    case K::recallsDue: return todayPick(fa, u"Recalls", u"یادآوری مراجعه");
    case K::waitingRequests: return todayPick(fa, u"Waitlist", u"فهرست انتظار");
    case K::labCasesDue: return todayPick(fa, u"Lab cases due back", u"موعد برگشت از لابراتوار");
    case K::lowStockItems: return todayPick(fa, u"Low stock", u"موجودی کم");
    case K::birthdaysSoon: return todayPick(fa, u"Birthdays", u"تولدها");
    case K::insuranceExpiring: return todayPick(fa, u"Insurance expiring", u"انقضای بیمه");
    case K::followUpsDue: return todayPick(fa, u"Follow-ups due", u"پیگیری‌های امروز");
  }
  return {};
}

// The one place that decides what is on screen. It sends drawn() on both paths, so a listener also
// hears of the spinner and the error panel.
void TodayPage::render() {
  if (!board_) {
    stack_->setCurrentWidget(failed_ ? errorPane_ : loading_);
    Q_EMIT drawn();
    return;
  }
  // Index 2 is the scrolling board, the third page added in build(). A page inserted before it
  // would shift this number.
  stack_->setCurrentIndex(2);
  errorLine_->setVisible(failed_);
  const QList<TodayAppointment> schedule = TodayView::schedule(*board_);
  const DayPulse pulse = TodayView::pulse(*board_, now_);
  pulse_->set(board_->dayStart, pulse);
  const QList<TodayAlert> list = TodayView::alerts(*board_, deps_.allowsLocation);
  strip_->set(list, TodayView::allClear(*board_, deps_.allowsLocation), [this](const TodayAlert& a) { openAlert(a); });
  empty_->setVisible(schedule.isEmpty());
  placeTimeline(schedule, TodayView::nowLineIndex(schedule, now_), TodayView::showsNowLine(schedule, now_));
  Q_EMIT drawn();
}

// Lays the rows out afresh in schedule order while reusing the widgets. The layout is emptied
// first, deleting just its items and not the widgets; rows are then filled and added one by one,
// and those whose visit has left the schedule are removed at the end.
void TodayPage::placeTimeline(const QList<TodayAppointment>& schedule, int nowIndex, bool showsNow) {
  const bool followUpsAllowed = deps_.allowsLocation && deps_.allowsLocation(QStringLiteral("/follow-ups"));
  const bool mayChange = canChangeVisitStatus();
  // Rows are kept by appointment id; only their order and contents change.
  while (QLayoutItem* item = timeline_->takeAt(0)) delete item;
  QSet<QString> live;
  // Mirrors what is placed, line included: visits a, b, c with the line at index 1 give "a",
  // "now", "b", "c".
  order_.clear();
  nowLine_->setVisible(showsNow);
  nowLine_->setNow(now_);
  for (int i = 0; i < schedule.size(); ++i) {
    const TodayAppointment& v = schedule[i];
    if (showsNow && i == nowIndex) {
      timeline_->addWidget(nowLine_);
      order_.append(QStringLiteral("now"));
    }
    // The lookup inserts a null entry for an id not seen before, and the reference lets the new
    // row be stored straight into it. Nothing may insert into rows_ while this reference is in
    // use, as that could move the entry.
    TodayTimelineRow*& row = rows_[v.id];
    if (!row) {
      row = new TodayTimelineRow([this](const QString& id) { openPatient(id); },
                                 [this](TodayTimelineRow* r) { openStatusMenu(r->data().visit.id); },
                                 deps_.seams.followUpChip);
      row->setObjectName(QStringLiteral("today:row:") + v.id);
    }
    TodayRowData data;
    data.visit = v;
    data.tags = board_->tagsByPatient.value(v.patientId);
    // Tested with contains() first, so a patient without a badge leaves the field empty instead of
    // getting a default badge.
    if (board_->coverageBadges.contains(v.patientId)) data.coverage = board_->coverageBadges.value(v.patientId);
    data.followUp = followUpsAllowed && board_->followUps && board_->followUps->patients.contains(v.patientId);
    data.wrapup = wrapupChip(v);
    data.interview = interviewChip(v);
    data.now = now_;
    // A day with a single visit has both first and last set.
    data.first = i == 0;
    data.last = i == schedule.size() - 1;
    data.canChangeStatus = mayChange;
    row->set(data);
    timeline_->addWidget(row);
    row->show();
    live.insert(v.id);
    order_.append(v.id);
  }
  // erase() returns the next entry, so the iterator advances by itself in that branch and by ++it
  // in the other. deleteLater() is used because the redraw may have been set off from within one
  // of the row's own handlers.
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (live.contains(it.key())) {
      ++it;
      continue;
    }
    it.value()->deleteLater();
    it = rows_.erase(it);
  }
}

// Empty when wrap-ups are not provided or the rule gives no look. The rule is asked even when the
// visit has no record yet, with an empty record.
std::optional<FrontDeskChip> TodayPage::wrapupChip(const TodayAppointment& visit) {
  if (!deps_.wrapups) return std::nullopt;
  // What the chip's rule reads of the visit; the tap reads the whole visit again.
  const Appointment shown = shownAppointment(visit);
  const auto found = wrapups_->value().constFind(visit.id);
  const std::optional<VisitRecord> record = found == wrapups_->value().cend() ? std::nullopt : std::optional(*found);
  const std::optional<WrapupChipLook> look = deps_.wrapups->chipFor(shown, record, fa());
  if (!look) return std::nullopt;
  // The visit is captured by value: the chip can be tapped long after the board it came from was
  // replaced.
  return FrontDeskChip{look->label, look->colour.value_or(kWrapupInk), look->icon, [this, visit] {
                         startDetached(openWrapup(visit), kTodayTag, QStringLiteral("open the wrap-up"));
                       }};
}

// Combines the stored interview, if any, with the visit's mode and lets the rule choose label,
// colour and tap. It reads what the holders have at present; their changed signals cause another
// render, which asks again.
std::optional<FrontDeskChip> TodayPage::interviewChip(const TodayAppointment& visit) {
  if (!deps_.interviews) return std::nullopt;
  const auto found = interviews_->value().constFind(visit.id);
  const std::optional<VisitInterview> interview =
      found == interviews_->value().cend() ? std::nullopt : std::optional(*found);
  const Appointment shown = shownAppointment(visit);
  const std::optional<InterviewBadge> badge =
      deps_.interviews->badgeFor(shown, interview, true, modes_->modeOf(visit.id), fa());
  if (!badge) return std::nullopt;
  // Left empty when the badge takes no tap, so the chip carries no action at all.
  std::function<void()> onTap;
  if (badge->tap != InterviewChipTap::none)
    onTap = [this, visit, interview, tap = badge->tap] {
      startDetached(openInterview(visit, interview, tap), kTodayTag, QStringLiteral("open the interview"));
    };
  return FrontDeskChip{badge->label, badge->colour.value_or(kWrapupInk), AppIconKind::factCheck, std::move(onTap)};
}

// The parameters are taken by value because the coroutine outlives the tap that started it. The
// visit is looked up by id in its clinic day; if it is no longer there, a notice says it was
// deleted.
QCoro::Task<> TodayPage::openInterview(TodayAppointment visit, std::optional<VisitInterview> interview,
                                       InterviewChipTap tap) {
  QPointer<TodayPage> self(this);
  VisitInterviews* interviews = deps_.interviews;
  // The start sheet reads the whole visit (its type, its chair) again.
  try {
    const QList<Appointment> day =
        co_await deps_.appointments->getAppointmentsForDate(ClinicClock::dayOf(visit.startTime));
    // The page may have been closed during the read. From here to the end nothing may touch a
    // member unless self still stands.
    if (!self) co_return;
    for (const Appointment& a : day)
      if (a.id == visit.id) {
        interviews->open(self, a, interview, tap);
        co_return;
      }
    showAppNotice(self, FrontDeskNotices::deleted(fa()));
  } catch (...) {
    // Logged even if the page is gone; the message on screen needs the page.
    AppLogger::failure(kTodayTag, QStringLiteral("visit unread for its interview"), std::current_exception());
    if (self) showAppError(self, std::current_exception());
  }
}

// Follows the same path as openInterview(). The language is noted before the read, so the notice
// needs nothing from the page's members afterwards.
QCoro::Task<> TodayPage::openWrapup(TodayAppointment visit) {
  QPointer<TodayPage> self(this);
  VisitWrapups* wrapups = deps_.wrapups;
  const bool f = fa();
  try {
    const QList<Appointment> day =
        co_await deps_.appointments->getAppointmentsForDate(ClinicClock::dayOf(visit.startTime));
    if (!self) co_return;
    for (const Appointment& a : day)
      if (a.id == visit.id) {
        wrapups->open(self, a);
        co_return;
      }
    showAppNotice(self, FrontDeskNotices::deleted(f));
  } catch (...) {
    AppLogger::failure(kTodayTag, QStringLiteral("visit unread for its wrap-up"), std::current_exception());
    if (self) showAppError(self, std::current_exception());
  }
}

// An alert leads either to a sheet over this page or to another page, and opensSheet decides: its
// route is not used when the sheet opens.
void TodayPage::openAlert(const TodayAlert& alert) {
  if (alert.opensSheet) {
    startDetached(showInsuranceSheet(), kTodayTag, QStringLiteral("insurance expiring sheet"));
    return;
  }
  pushLocation(alert.route);
}

void TodayPage::openPatient(const QString& patientId) {
  // Without an id the location would be just "/patients/", which names no patient, so the tap is
  // dropped.
  if (!patientId.isEmpty()) pushLocation(QStringLiteral("/patients/") + patientId);
}

// Does nothing when the page is not inside a router view.
void TodayPage::pushLocation(const QString& location) {
  if (Router* router = RouterView::of(this))
    startDetached(router->push(location), kTodayTag, QStringLiteral("open ") + location);
}

void TodayPage::book() {
  if (!deps_.form) return;
  // The form opens from the gate's callback. The router is looked up inside it, at the moment it
  // is needed.
  BookGate::guard(this, [this] {
    Router* router = RouterView::of(this);
    if (!router) return;
    AppointmentFormInputs inputs;
    // The form starts on the clinic's day at now_, which can differ from the device's date around
    // midnight.
    inputs.initialDate = ClinicClock::dayOf(now_);
    // The factory and its inputs are copied into the callback, so making the page does not depend
    // on this one still existing.
    const auto make = deps_.form;
    startDetached(router->pushPage([make, inputs] { return make(inputs); }), kTodayTag, QStringLiteral("book"));
  });
}

QCoro::Task<> TodayPage::showInsuranceSheet() {
  InsuranceExpiringSheetDeps sheet;
  sheet.list = deps_.expiringCoverages;
  // A copy for the sheet's clock, so that it does not read deps_ through a page that may have
  // gone.
  auto timers = deps_.timers;
  sheet.now = [timers] { return timers->now(); };
  // The router is noted now: the sheet's tap outlives the page's own lookups.
  QPointer<Router> router = RouterView::of(this);
  // For patient "p7" this opens "/patients/p7/insurance". If the router no longer exists, the tap
  // does nothing.
  sheet.openPatient = [router](const QString& patientId) {
    if (router)
      startDetached(router->push(QStringLiteral("/patients/:id/insurance").replace(QStringLiteral(":id"), patientId)),
                    kTodayTag, QStringLiteral("open the insurance page"));
  };
  co_await showInsuranceExpiringSheet(window(), std::move(sheet));
}

// Returns at once with the menu still open, or null when the row is gone or the right is missing.
// The visit is copied, so each action carries the status seen when the menu opened, even if the
// row is refreshed or removed meanwhile.
QMenu* TodayPage::openStatusMenu(const QString& appointmentId) {
  TodayTimelineRow* row = rows_.value(appointmentId);
  if (!row || !canChangeVisitStatus()) return nullptr;
  const TodayAppointment visit = row->data().visit;
  const bool f = fa();
  const QString current = VisitStatus::normalize(visit.visitStatus);
  // Owned by the page rather than the row, since a redraw may remove the row while the menu is
  // open.
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("today:statusMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setToolTip(VisitStatusVisuals::label(f, current));
  for (const char* code :
       {"scheduled", "confirmed", "arrived", "in_chair", "completed", "checked_out", "no_show", "cancelled"}) {
    const QString status = QString::fromLatin1(code);
    QAction* action =
        menu->addAction(appIcon(VisitStatusVisuals::icon(status), VisitStatusVisuals::color(this, status)),
                        VisitStatusVisuals::label(f, status));
    action->setObjectName(QStringLiteral("status:") + status);
    action->setCheckable(true);
    action->setChecked(status == current);
    connect(action, &QAction::triggered, this, [this, visit, status] {
      startDetached(changeStatus(visit, status), kTodayTag, QStringLiteral("change a visit status"));
    });
  }
  QWidget* anchor = row->statusChip();
  // Opens at the lower left corner of the status chip, in global coordinates.
  menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
  return menu;
}

// Runs a chosen status through its checks in order: the visit still exists, its status is the one
// the menu showed, an early no-show is confirmed, and a cancellation goes its own way. What is
// left is a write conditional on the status just read. Each wait is followed by a test of self
// before the page is used again.
QCoro::Task<> TodayPage::changeStatus(TodayAppointment visit, QString status) {
  QPointer<TodayPage> self(this);
  QPointer<QWidget> root = window();
  AppointmentRepository* appointments = deps_.appointments;
  const auto endOfVisit = deps_.seams.endOfVisit;
  const bool f = fa();
  try {
    // Read again just before writing: another device may have moved it on.
    const QList<Appointment> day = co_await appointments->getAppointmentsForDate(ClinicClock::dayOf(visit.startTime));
    if (!self) co_return;
    std::optional<Appointment> fresh;
    for (const Appointment& a : day)
      if (a.id == visit.id) fresh = a;
    if (!fresh) {
      showAppNotice(this, FrontDeskNotices::deleted(f));
      co_return;
    }
    // If the menu opened on "confirmed" and the fresh read says "arrived", the choice rested on an
    // outdated status: a notice is shown and nothing is written. Both sides are normalized so that
    // two spellings of one status do not count as a change.
    if (VisitStatus::normalize(fresh->visitStatus) != VisitStatus::normalize(visit.visitStatus)) {
      showAppNotice(this, FrontDeskNotices::changed(f));
      co_return;
    }
    // A visit still to come is missed only once its time has come: a slip of
    // the menu would otherwise take it off the day and open a follow-up.
    if (status == VisitStatus::noShow && fresh->startTime.isAfter(deps_.syncNow ? deps_.syncNow() : DateTime::now())) {
      const QString at = locale().toString(ClinicClock::timeOf(fresh->startTime), QLocale::ShortFormat);
      const std::optional<int> answer = co_await askQuestion(
          this, QStringLiteral("today:noShowEarly"),
          pick(f, u"Mark as a no-show?", u"نوبت ازدست‌رفته ثبت شود؟"),
          f ? QStringLiteral("این نوبت ساعت ") + isolatedText(at) + QStringLiteral(" است و هنوز وقتش نرسیده.")
            : QStringLiteral("This visit starts at ") + at + QStringLiteral(" and hasn't begun yet."),
          {{pick(f, u"Keep it", u"نگه دار"), QStringLiteral("keep")},
           {pick(f, u"Mark as no-show", u"ثبت ازدست‌رفته"), QStringLiteral("noShow"), true}});
      // The answer is the index of the button: 0 keeps the visit, 1 marks it missed. A question
      // closed without an answer holds no value, which also differs from 1, so it too leaves the
      // visit as it was.
      if (!self || answer != 1) co_return;
    }
    // Cancelling asks for a reason and writes through VisitCancel. It returns here, so the general
    // write and the end-of-visit step below are not run for it.
    if (status == VisitStatus::cancelled) {
      const std::optional<VisitCancel::Reason> why = co_await VisitCancel::ask(this, *fresh, visit.patientName);
      if (!self || !why) co_return;
      co_await VisitCancel::cancel(this, appointments, *fresh, *why);
      co_return;
    }
    // Written only while the visit still has the status the member saw (and
    // any question was asked about).
    const VisitStatusWritten written =
        co_await appointments->setVisitStatusFrom({visit.id, fresh->visitStatus, status, std::nullopt});
    if (written.outcome != GuardedWrite::written) {
      if (self) VisitCancel::tellRefused(self, written);
      co_return;
    }
    // Tests the window and not the page: the status is written by now, so the follow-on step still
    // runs if the user has left the page but the window remains. It is given both the old status
    // and the new one.
    if (root && endOfVisit) endOfVisit(root, {visit.id, fresh->visitStatus, visit.patientId, status, {}});
  } catch (...) {
    if (self) showAppError(self, std::current_exception());
  }
}

// printing_ is set before the first wait, so a second call while one is running returns at once.
// The action is disabled as well, to show this on screen.
QCoro::Task<> TodayPage::printDaySheet() {
  if (printing_) co_return;
  QPointer<TodayPage> self(this);
  printing_ = true;
  print_->setEnabled(false);
  const bool f = fa();
  try {
    // A fresh read, not the board on screen.
    const TodayBoard board = co_await deps_.operations->today();
    if (!self) co_return;
    // The document is built inside the exporter's callback, from the board and language captured
    // here, so a later change on the page does not alter the sheet being made.
    co_await deps_.exporter->present(
        [board, f]() -> QCoro::Task<std::shared_ptr<PdfDocument>> {
          const std::optional<QByteArray> logo = co_await PdfLetterhead::documentLogoBytes();
          co_return DaySheetPdf::daySheetDocument(PdfFonts::regular(), board, PdfFonts::bold(), f, logo);
        },
        QStringLiteral("day-sheet"));
  } catch (...) {
    if (self) showAppError(self, std::current_exception());
  }
  if (!self) co_return;
  // Placed after the catch so that a failed read or export also makes the action usable again.
  printing_ = false;
  print_->setEnabled(true);
}

}  // namespace qiv
