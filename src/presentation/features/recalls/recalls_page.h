#pragma once

#include "data/analytics/operations_rows.h"
#include "domain/entities/reminder.h"
#include "domain/reminders/recall_message.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class CommsSender;
class CommunicationLogRepository;
class Database;
class FamilyRepository;
class LiveTables;
class OperationsService;
class OutreachListView;
class PatientRepository;
class ReminderNotifications;
class ReminderRepository;
class WorklistCard;
struct CommsRecipient;

// The recall worklist's order: patients nobody chases yet first, then the
// earliest due; otherwise as they came.
QList<RecallCandidate> recallWorklistOrder(QList<RecallCandidate> candidates);

// "Last visit: …", how long overdue, "Reminder set" and the card's progress,
// joined by the language's separator.
QString recallCardSubtitle(const RecallCandidate& candidate, const DateTime& now, bool fa,
                           const std::optional<QString>& progress);

struct RecallsPageDeps {
  OperationsService* operations = nullptr;
  PatientRepository* patients = nullptr;
  FamilyRepository* families = nullptr;
  ReminderRepository* reminders = nullptr;
  ReminderNotifications* alarms = nullptr;
  CommsSender* sender = nullptr;
  CommunicationLogRepository* log = nullptr;
  Database* db = nullptr;
  // Whether the member may message patients.
  std::function<bool()> mayMessage;
  std::function<QList<int>()> workingDays;
  // The clinic's name on documents and its default locale (the patients' language).
  std::function<QString()> clinicName;
  std::function<QString()> clinicLocale;
  std::function<DateTime()> now;
  std::function<QString()> newId;
};

// "/recalls": the front desk's worklist of patients due for their check-up,
// a card each, with booking the visit, a recall reminder for the staff and
// sending the recall message now on the active channel. It reloads when
// visits, reminders or patients change.
class RecallsPage : public QWidget {
  Q_OBJECT
 public:
  enum class Entry { book, schedule, sendNow };

  explicit RecallsPage(RecallsPageDeps deps, QWidget* parent = nullptr);
  ~RecallsPage() override;

  OutreachListView* list() const { return list_; }
  const QList<RecallCandidate>& candidates() const { return candidates_; }
  bool busy(const QString& patientId) const { return busy_.contains(patientId); }
  bool loading() const { return loading_; }
  // The card menu's entries for the member, in order.
  QList<Entry> entries() const;
  QString entryLabel(Entry entry) const;

  void reload();
  // The card actions, as the menu starts them.
  QCoro::Task<> book(RecallCandidate candidate);
  QCoro::Task<> scheduleRecall(RecallCandidate candidate);
  QCoro::Task<> sendNow(RecallCandidate candidate);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> load();
  void render();
  WorklistCard* makeCard(const QString& patientId);
  void updateCard(WorklistCard* card, const RecallCandidate& candidate, const DateTime& now);
  void openMenu(const QString& patientId, QWidget* anchor);
  QCoro::Task<> openPatient(QString patientId);
  void begin(const QString& patientId);
  void progress(const QString& patientId, const QString& text);
  void end(const QString& patientId, bool reload);
  void say(const QPointer<QWidget>& host, const QString& text, std::function<void()> action = {});
  QCoro::Task<std::optional<CommsRecipient>> recipientOf(QString patientId);
  RecallMessage messageFor(const RecallCandidate& candidate) const;
  bool patientFa() const;
  bool fa() const;

  RecallsPageDeps deps_;
  OutreachListView* list_;
  LiveTables* live_;
  QList<RecallCandidate> candidates_;
  bool hasLoaded_ = false;
  bool loading_ = false;
  bool notAvailable_ = false;
  std::exception_ptr error_;
  int loads_ = 0;
  QHash<QString, std::optional<QString>> busy_;
};

}  // namespace qiv
