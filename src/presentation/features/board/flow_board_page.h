#pragma once

// The patient flow board of one day on "/board": a column per chair, a card
// per visit, one tap to take the patient to the next step of the visit
// (arrived, in chair, completed, checked out) with an undo that outlives the
// page, and a sheet to set any status or answer. It follows the day's visits
// live, ticks every minute, and follows midnight while it shows today.

#include "core/utils/value_watch.h"
#include "domain/entities/appointment.h"
#include "presentation/features/board/board_card.h"
#include "presentation/features/board/board_logic.h"
#include "presentation/features/board/front_desk_seams.h"
#include "presentation/features/calendar/appointment_form_page.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QBoxLayout;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace qiv {

class AppointmentRepository;
class BoardChairHeader;
class BoardDayBar;
class EmptyState;
class ErrorView;
class OperationsService;
class PatientTagRepository;
class SyncTimer;
class SyncTimers;
class FlowBoardColumn;
class DayInterviews;
class DayInterviewModes;
class DayWrapups;
class VisitInterviews;
class VisitWrapups;

// A plan line as the board notes it for a completing step and its undo.
struct BoardPlanLine {
  QString id;
  std::optional<int> visitNumber;
  QString status;  // "Planned", "In-Progress", ...
};

// The treatment plan store's part in a step; absent until that store is
// registered: a completing step then notes no lines, and its undo puts back
// the status only.
struct BoardPlanLines {
  std::function<QCoro::Task<QList<BoardPlanLine>>(QString planId)> itemsForPlan;
  std::function<QCoro::Task<>(QString lineId, QString status)> updateItemStatus;
  explicit operator bool() const { return itemsForPlan && updateItemStatus; }
};

struct FlowBoardDeps {
  AppointmentRepository* appointments = nullptr;
  PatientTagRepository* tags = nullptr;
  OperationsService* operations = nullptr;
  std::function<QStringList()> chairs;
  std::function<bool()> canSchedule;
  std::function<bool(const QString&)> allowsLocation;
  std::shared_ptr<SyncTimers> timers;
  std::function<std::unique_ptr<ValueWatch<QList<AppointmentType>>>()> watchTypes;
  std::function<QWidget*(AppointmentFormInputs)> form;
  // "by you" / "by <name>" for the status sheet's author line; none without a roster.
  std::function<std::optional<QString>(QWidget*, const std::optional<QString>&)> staffBy;
  BoardPlanLines planLines;
  // The interview and wrap-up features' facts of the day's visits; none
  // until those features register them (the cards then show no badge).
  VisitInterviews* interviews = nullptr;
  VisitWrapups* wrapups = nullptr;
  FrontDeskSeams seams;
};

class FlowBoardPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::chrono::seconds kTick{60};
  static constexpr std::chrono::milliseconds kCoolDown{600};

  explicit FlowBoardPage(FlowBoardDeps deps, QWidget* parent = nullptr);
  ~FlowBoardPage() override;

  const DateTime& day() const { return day_; }
  const DateTime& today() const { return today_; }
  bool isToday() const { return day_ == today_; }
  const DateTime& now() const { return now_; }
  // "loading", "error", "empty" or "board".
  QString bodyState() const;
  BoardLayout layoutMode() const { return layout_; }
  QStringList chairs() const { return chairs_; }
  // What the card of a visit shows; none when the board shows no such card.
  std::optional<BoardCardItem> cardItem(const QString& appointmentId) const;
  // The list that shows the card of a visit, and a chair's list.
  BoardCardList* cardList(const QString& appointmentId) const;
  BoardCardList* columnList(const QString& chair) const;
  // The ids of a chair's cards, in order.
  QStringList cardsOf(const QString& chair) const;
  BoardChairHeader* header(const QString& chair) const;
  BoardDayBar* dayBar() const { return dayBar_; }
  QWidget* readOnlyNotice() const { return readOnly_; }
  EmptyState* emptyState() const { return empty_; }
  QAction* refreshAction() const { return refresh_; }
  bool busy(const QString& appointmentId) const { return busy_.contains(appointmentId); }
  // Lists of the day taken in so far (each one drawn).
  int listsShown() const { return published_; }
  // The last step's undo, for the notice and the end-of-visit sheet.
  const std::optional<BoardAdvance>& lastAdvance() const { return lastAdvance_; }
  bool canSchedule() const;
  DayInterviews* dayInterviews() const { return interviews_; }
  DayInterviewModes* interviewModes() const { return modes_; }
  DayWrapups* dayWrapups() const { return wrapups_; }

  // The user's actions, as the controls run them.
  QCoro::Task<> tap(Appointment shown);
  QCoro::Task<> openMenu(Appointment appointment);
  void shiftDay(int days);
  void showDay(const DateTime& time);
  void backToToday();
  void tick();
  void refresh();
  void book();

  // Takes a step back after the page may have closed: it holds only the
  // services, and speaks on the page while it is shown, else on `fallback`.
  static QCoro::Task<> undo(AppointmentRepository* appointments, BoardPlanLines planLines, BoardAdvance advance,
                            QPointer<QWidget> page, QPointer<QWidget> fallback);

  static QString readOnlyText(bool fa);

 Q_SIGNALS:
  void drawn();

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build();
  void relabel();
  void watch();
  QCoro::Task<> received(DateTime day, QList<Appointment> list);
  void render();
  void placeColumns();
  void coolDown(const QString& id);
  QCoro::Task<std::optional<Appointment>> fresh(QString id, DateTime start);
  QCoro::Task<> advance(Appointment appointment, QString status);
  QString tapHint(const Appointment& a) const;
  QString patientName(const Appointment& a) const;
  bool fa() const;
  DateTime deviceNow() const;

  FlowBoardDeps deps_;
  DayInterviews* interviews_ = nullptr;
  DayInterviewModes* modes_ = nullptr;
  DayWrapups* wrapups_ = nullptr;
  DateTime day_, today_, now_;
  std::optional<QList<Appointment>> appointments_;
  bool loadError_ = false;
  QHash<QString, QList<PatientTag>> tagsByPatient_;
  QSet<QString> followUpPatients_;
  QList<AppointmentType> types_;
  QSet<QString> busy_;
  QHash<QString, std::shared_ptr<SyncTimer>> coolDowns_;
  int receives_ = 0;
  int published_ = 0;
  std::unique_ptr<ValueWatch<QList<Appointment>>> watch_;
  std::unique_ptr<ValueWatch<QList<AppointmentType>>> typesWatch_;
  std::unique_ptr<SyncTimer> timer_;
  std::optional<BoardAdvance> lastAdvance_;
  BoardLayout layout_ = BoardLayout::fill;
  QStringList chairs_;
  QStringList placedChairs_;

  QAction* refresh_ = nullptr;
  BoardDayBar* dayBar_ = nullptr;
  QWidget* readOnly_ = nullptr;
  QVBoxLayout* readOnlyHost_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  QWidget* loading_ = nullptr;
  QWidget* errorPane_ = nullptr;
  QVBoxLayout* errorPaneLayout_ = nullptr;
  EmptyState* empty_ = nullptr;
  QScrollArea* listScroll_ = nullptr;
  QVBoxLayout* listColumn_ = nullptr;
  QWidget* fillHost_ = nullptr;
  QBoxLayout* fillRow_ = nullptr;
  QScrollArea* sideScroll_ = nullptr;
  QBoxLayout* sideRow_ = nullptr;
  QHash<QString, FlowBoardColumn*> columns_;
  QHash<QString, QString> chairOfCard_;
};

}  // namespace qiv
