#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/follow_up.h"
#include "domain/entities/visit_record.h"
#include "domain/follow_ups/follow_up_list_data.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace qiv {

class CommunicationLogRepository;
class OfflineFollowUpRepository;
class VisitWrapupRepository;
struct Patient;

struct FollowUpActionDeps {
  OfflineFollowUpRepository* followUps = nullptr;
  CommunicationLogRepository* log = nullptr;
  // The signed-in member.
  std::function<std::optional<QString>()> userId;
  // Whether the member may contact patients, so work follow-ups.
  std::function<bool()> mayContact;
  // The patients a new follow-up may be about (the working set), when it is
  // added without one.
  std::function<QCoro::Task<QList<Patient>>()> patients;
  // The name a patient is known by, for the add dialog to say whose
  // follow-up it makes; empty when unknown.
  std::function<QCoro::Task<QString>(QString patientId)> patientName;
  // A manual follow-up's result recorded as a between-visits wrap-up: absent
  // until that wrap-up is offered; `mayRecordResult` adds the member's rights
  // (writing the chart for the follow-up's provider, opening wrap-ups).
  std::function<bool(const FollowUp&)> mayRecordResult;
  // Whether doctor scope keeps the member from this patient's clinical
  // records; none: it never does.
  std::function<QCoro::Task<bool>(QString patientId)> clinicallyOutOfScope;
  // The visit records, for the open problem behind a follow-up a visit made.
  VisitWrapupRepository* wrapups = nullptr;
  // Opens the wrap-up of the between-visits record of the given id, making
  // its draft when there is none yet.
  std::function<QCoro::Task<>(QWidget* context, QString patientId, QString sourceNote, QList<DraftProblem> problems,
                              QString recordId)>
      openBetweenVisits;
};

// Every way staff act on a follow-up: each asks what it needs (the follow-up
// dialogs), writes through the follow-up store or the communication log, and
// says what it did in a short notice, with Undo where a follow-up finished.
// A follow-up being worked on is busy and takes no other action until the
// work ends. After every wait an action whose screen has gone stops quietly.
class FollowUpActions : public QObject {
  Q_OBJECT
 public:
  explicit FollowUpActions(FollowUpActionDeps deps, QObject* parent = nullptr);

  bool mayContact() const;
  bool busy(const QString& followUpId) const { return busy_.contains(followUpId); }

  // A manual follow-up, for the patient given or one picked; none when
  // cancelled or failed.
  QCoro::Task<std::optional<FollowUp>> add(QWidget* context, std::optional<QString> patientId = std::nullopt,
                                           std::optional<QString> providerId = std::nullopt);
  // The patient's page, or the schedule for a follow-up without a patient.
  void open(QWidget* context, const FollowUp& followUp);
  bool mayRecordResult(const FollowUp& followUp) const;
  QCoro::Task<> recordResult(QWidget* context, FollowUp followUp);
  // The open clinical problem behind a follow-up that a visit made (the
  // visit entry its source names), for the wrap-up that records its result;
  // empty when there is none or a read fails.
  static QCoro::Task<QList<DraftProblem>> sourceProblems(VisitWrapupRepository* wrapups, FollowUp followUp);
  QCoro::Task<> logOutcome(QWidget* context, FollowUp followUp, FollowUpListData data);
  // True when a visit was booked.
  QCoro::Task<bool> book(QWidget* context, FollowUp followUp);
  // Copies the number; nothing is dialled or logged.
  void call(QWidget* context, const std::optional<QString>& phone);
  QCoro::Task<> undo(QWidget* context, FollowUp followUp);
  QCoro::Task<> remove(QWidget* context, FollowUp followUp);
  QCoro::Task<> done(QWidget* context, FollowUp followUp);
  QCoro::Task<> close(QWidget* context, FollowUp followUp);
  QCoro::Task<> claim(QWidget* context, FollowUp followUp, bool release = false);
  QCoro::Task<> note(QWidget* context, FollowUp followUp);
  QCoro::Task<> assign(QWidget* context, FollowUp followUp, QList<FollowUpTeamMember> members);
  QCoro::Task<> snooze(QWidget* context, FollowUp followUp, FollowUpListData data = {});

 Q_SIGNALS:
  // A follow-up became busy or free.
  void busyChanged(const QString& followUpId);

 private:
  // A write while the follow-up is busy (nothing when it already is), under
  // the one wrapper that reports its error or its done text.
  QCoro::Task<> write(QPointer<QWidget> context, QString id,
                      std::function<QCoro::Task<>(OfflineFollowUpRepository&)> work,
                      std::optional<QString> doneText = std::nullopt);
  QCoro::Task<> finish(QWidget* context, FollowUp followUp, QString status, std::optional<QString> reason);
  bool begin(const QString& id);
  void end(const QString& id);

  FollowUpActionDeps deps_;
  QSet<QString> busy_;
};

}  // namespace qiv
