#pragma once

// The front desk's view of the clinic day on "/today": the pulse of the day,
// the worklist alerts, and a timeline of today's visits with a line at the
// current time. It follows the live today board, re-reads the clock every
// 30 seconds (and when the app comes back to the foreground), moves to the
// new day after the clinic's midnight, and prints the day sheet.

#include "data/analytics/operations_rows.h"
#include "presentation/features/board/front_desk_seams.h"
#include "presentation/features/calendar/appointment_form_page.h"
#include "presentation/features/today/insurance_expiring_sheet.h"
#include "presentation/features/today/today_view_model.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QAction;
class QMenu;
class QStackedWidget;
class QVBoxLayout;

namespace qiv {

class Access;
class AppointmentRepository;
class OperationsService;
class PdfExport;
class SyncTimer;
class SyncTimers;
class TodayBoardStream;
class TodayPulseCard;
class TodayFollowUpStrip;
class TodayTimelineRow;
class TodayNowLine;
class ThemedLabel;
enum class InterviewChipTap;
struct VisitInterview;
class DayInterviewModes;
class DayInterviews;
class DayWrapups;
class VisitInterviews;
class VisitWrapups;

struct TodayPageDeps {
  OperationsService* operations = nullptr;
  AppointmentRepository* appointments = nullptr;
  // Its revision signal redraws what access decides (menus, flags, alerts).
  Access* access = nullptr;
  std::function<bool()> canChangeVisitStatus;
  std::function<bool(const QString&)> allowsLocation;
  // The device clock and the 30-second tick.
  std::shared_ptr<SyncTimers> timers;
  // The device clock corrected by the server's offset.
  std::function<DateTime()> syncNow;
  // The expiring-insurance worklist at an instant.
  std::function<QCoro::Task<QList<ExpiringCoverage>>(DateTime)> expiringCoverages;
  std::shared_ptr<PdfExport> exporter;
  // The booking form; none: no booking button on an empty day.
  std::function<QWidget*(AppointmentFormInputs)> form;
  // The visits' wrap-ups; none: no wrap-up chip.
  VisitWrapups* wrapups = nullptr;
  // The visits' interviews; none: no interview badge.
  VisitInterviews* interviews = nullptr;
  FrontDeskSeams seams;
};

class TodayPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::chrono::seconds kTick{30};

  explicit TodayPage(TodayPageDeps deps, QWidget* parent = nullptr);
  ~TodayPage() override;

  // "loading", "error" (no board after a failed read) or "board".
  QString bodyState() const;
  const std::optional<TodayBoard>& board() const { return board_; }
  bool readFailed() const { return failed_; }
  const DateTime& now() const { return now_; }
  const DateTime& openedOn() const { return openedOn_; }
  DayPulse pulse() const;
  QList<TodayAlert> alerts() const;
  // The timeline as shown: appointment ids in order, "now" where the line stands.
  QStringList timelineOrder() const;
  TodayTimelineRow* row(const QString& appointmentId) const { return rows_.value(appointmentId); }
  TodayPulseCard* pulseCard() const { return pulse_; }
  TodayFollowUpStrip* followUpStrip() const { return strip_; }
  QWidget* emptyDay() const { return empty_; }
  QWidget* errorLine() const { return errorLine_; }
  QAction* printAction() const { return print_; }
  QAction* refreshAction() const { return refreshAction_; }
  bool canChangeVisitStatus() const;

  // The user's actions and the page's clock.
  void tick();
  void refresh();
  QCoro::Task<> printDaySheet();
  QCoro::Task<> showInsuranceSheet();
  void openAlert(const TodayAlert& alert);
  void openPatient(const QString& patientId);
  // The status menu's choice: the visit is read again first, and nothing is
  // written when another device deleted it or moved it on meanwhile.
  QCoro::Task<> changeStatus(TodayAppointment visit, QString status);
  QMenu* openStatusMenu(const QString& appointmentId);
  // The wrap-up chip's tap: the visit is read again for what its record is made of.
  QCoro::Task<> openWrapup(TodayAppointment visit);
  // The interview badge's tap: the visit is read again for the start sheet.
  QCoro::Task<> openInterview(TodayAppointment visit, std::optional<VisitInterview> interview, InterviewChipTap tap);

  // The pulse card's headline and the pills' labels, in either language.
  static QString headlineText(const DayPulse& pulse, bool fa, const QLocale& locale);
  static QString alertLabel(TodayAlertKey key, bool fa);

 Q_SIGNALS:
  // After every redraw of the body.
  void drawn();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void build();
  void relabel();
  void open();
  void received(const TodayBoard& board);
  void failed(std::exception_ptr error);
  void render();
  std::optional<FrontDeskChip> wrapupChip(const TodayAppointment& visit);
  std::optional<FrontDeskChip> interviewChip(const TodayAppointment& visit);
  void placeTimeline(const QList<TodayAppointment>& schedule, int nowIndex, bool showsNow);
  bool fa() const;
  DateTime deviceNow() const;
  void pushLocation(const QString& location);
  void book();

  TodayPageDeps deps_;
  std::unique_ptr<TodayBoardStream> stream_;
  std::unique_ptr<SyncTimer> timer_;
  std::optional<TodayBoard> board_;
  DayWrapups* wrapups_ = nullptr;
  DayInterviews* interviews_ = nullptr;
  DayInterviewModes* modes_ = nullptr;
  QStringList modesFor_;
  bool failed_ = false;
  DateTime openedOn_;
  DateTime now_;
  bool printing_ = false;

  QAction* print_ = nullptr;
  QAction* refreshAction_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QWidget* loading_ = nullptr;
  QWidget* errorPane_ = nullptr;
  QVBoxLayout* errorPaneLayout_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* errorLine_ = nullptr;
  ThemedLabel* errorLineText_ = nullptr;
  TodayPulseCard* pulse_ = nullptr;
  TodayFollowUpStrip* strip_ = nullptr;
  ThemedLabel* appointmentsHeading_ = nullptr;
  QVBoxLayout* timeline_ = nullptr;
  TodayNowLine* nowLine_ = nullptr;
  QWidget* empty_ = nullptr;
  ThemedLabel* emptyText_ = nullptr;
  QAbstractButton* emptyBook_ = nullptr;
  QAbstractButton* emptyWaitlist_ = nullptr;
  QHash<QString, TodayTimelineRow*> rows_;
  QStringList order_;
};

}  // namespace qiv
