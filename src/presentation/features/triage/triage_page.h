#pragma once

#include "presentation/features/triage/triage_model.h"
#include "uikit/icons/app_icon.h"

#include <QColor>
#include <QHash>

#include <QCoro/QCoroTask>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

class QProgressBar;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace qiv {

class AppointmentRequestRepository;
class Database;
class EmptyState;
class LiveTables;
class OperationsService;

struct TriagePageDeps {
  OperationsService* operations = nullptr;
  AppointmentRequestRepository* requests = nullptr;
  // Whether the member may change the schedule, asked when the rows are built.
  std::function<bool()> canSchedule;
  // Whether the member holds the ledger's write right; false when that cannot be decided.
  std::function<bool()> canTakePayments;
  // The shared one-tap actions; each tells its own outcome and answers whether it wrote.
  std::function<QCoro::Task<bool>(QWidget* context, QString appointmentId)> confirmAppointment;
  std::function<QCoro::Task<bool>(QWidget* context, QString patientId)> takePayment;
  // Calls back whenever the member's rights may have changed; tied to the receiver's life.
  std::function<void(QObject* receiver, std::function<void()> changed)> watchRights;
  // The current instant (the system's when absent).
  std::function<DateTime()> clock;
  // A change of what the sections are read from (a pull, another window)
  // reads them again; none: they are read on opening and after this page's writes only.
  Database* db = nullptr;
};

// What needs doing now, in four sections (visits to confirm, balances owed,
// recalls due, waiting requests), each row with its one-tap action. It reads
// when it opens, after every action that wrote and when what it lists changes
// in the store. An action reads its record again first: a tap can still race
// another desk's change.
class TriagePage : public QWidget {
  Q_OBJECT
 public:
  explicit TriagePage(TriagePageDeps deps, QWidget* parent = nullptr);
  ~TriagePage() override;

  // "loading", "error", "empty" or "list".
  QString shown() const;
  const std::optional<TriageLists>& lists() const { return lists_; }
  // The section titles and rows now shown, top to bottom: a row is "<category>:<id>".
  QStringList shownRows() const;
  QWidget* rowFor(const QString& key) const;
  int loadsDone() const { return loadsDone_; }
  EmptyState* emptyState() const { return empty_; }

  void reload();
  QCoro::Task<> confirm(QString appointmentId);
  QCoro::Task<> confirmDeclined(QString appointmentId, QString name);
  QCoro::Task<> pay(QString patientId);
  QCoro::Task<> book(QString patientId);
  QCoro::Task<> scheduleRequest(WaitlistEntry entry);

 Q_SIGNALS:
  void loaded();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> load(quint64 generation);
  void render();
  void buildRows();
  QWidget* row(const QString& key, AppIconKind icon, std::optional<QColor> tone, const QString& title,
               const QString& subtitle, QList<QWidget*> actions, std::function<void()> onTap);
  QWidget* actionButton(AppIconKind icon, const QString& label, std::function<void()> onPressed, bool tonal = true);
  QCoro::Task<> openPatient(QString patientId);
  bool fa() const;

  TriagePageDeps deps_;
  LiveTables* live_;
  std::optional<TriageLists> lists_;
  std::exception_ptr error_ptr_;
  quint64 generation_ = 0;
  bool loading_ = false;
  int loadsDone_ = 0;
  QProgressBar* bar_;
  QStackedLayout* stack_;
  QWidget* progress_;
  EmptyState* error_;
  EmptyState* empty_;
  QScrollArea* scroll_;
  QWidget* listHost_;
  QVBoxLayout* rows_;
  QStringList shownRows_;
  QHash<QString, QWidget*> rowWidgets_;
};

}  // namespace qiv
