#pragma once

#include "core/utils/json.h"
#include "data/appointments/guarded_write.h"
#include "data/local/tables/appointment_requests_table.h"
#include "domain/entities/appointment.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <functional>
#include <optional>

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class Permissions;
class SyncContract;

// The waitlist and the public booking page's requests for a visit.
class AppointmentRequestRepository {
 public:
  virtual ~AppointmentRequestRepository() = default;
  // Live requests with their patients (urgent first, then the oldest); those of deleted, archived or
  // non-patients are left out.
  virtual QCoro::Task<QList<AppointmentRequest>> getRequests(bool waitingOnly = false) = 0;
  virtual QCoro::Task<std::optional<AppointmentRequest>> getRequest(QString id) = 0;
  // False when the request was deleted. A stored request changes only its patient, reason, day, window,
  // priority and notes.
  virtual QCoro::Task<bool> saveRequest(AppointmentRequest request) = 0;
  // False when the request is missing or deleted.
  virtual QCoro::Task<bool> setStatus(QString id, QString status) = 0;
  // The status set only while the stored one is still `from`: a booking or cancellation made on another
  // device meanwhile is never overwritten.
  virtual QCoro::Task<GuardedWrite> setStatusFrom(QString id, QString from, QString to) = 0;
  virtual QCoro::Task<bool> markBooked(QString id, std::optional<QString> appointmentId) = 0;
  // Moves the live requests booked into the visit from one status to another; answers how many.
  virtual QCoro::Task<int> moveLinked(QString appointmentId, QString from, QString to) = 0;
  virtual QCoro::Task<> deleteRequest(QString id) = 0;
  // False when the request is missing or no longer deleted; nothing is written then.
  virtual QCoro::Task<bool> restoreRequest(QString id) = 0;
};

// The requests on this device (`appointment_requests`), replicated as
// "appointment_requests". Each write is checked against the scheduling right
// inside its writing unit.
class OfflineAppointmentRequestRepository : public AppointmentRequestRepository {
 public:
  static inline const QString kRemoteTable = QStringLiteral("appointment_requests");

  OfflineAppointmentRequestRepository(Database& db, SyncContract& sync, ClinicSession& session,
                                      Permissions& permissions);

  QCoro::Task<QList<AppointmentRequest>> getRequests(bool waitingOnly = false) override;
  QCoro::Task<std::optional<AppointmentRequest>> getRequest(QString id) override;
  QCoro::Task<bool> saveRequest(AppointmentRequest request) override;
  QCoro::Task<bool> setStatus(QString id, QString status) override;
  QCoro::Task<GuardedWrite> setStatusFrom(QString id, QString from, QString to) override;
  QCoro::Task<bool> markBooked(QString id, std::optional<QString> appointmentId) override;
  QCoro::Task<int> moveLinked(QString appointmentId, QString from, QString to) override;
  QCoro::Task<> deleteRequest(QString id) override;
  QCoro::Task<bool> restoreRequest(QString id) override;

  static void applyRemote(Connection& c, const Json& row);

 private:
  // What one write stores and queues, derived from the stored row (and whether the outbox holds it).
  struct Change {
    AppointmentRequestsCompanion row;
    Json payload;
    QString patientId;     // whose scheduling right the write needs
    bool inserts = false;  // a new row; otherwise only a stored row is updated
  };
  using Derive = std::function<std::optional<Change>(const std::optional<AppointmentRequestRow>&, bool queued)>;
  QCoro::Task<bool> write(QString id, Derive derive);

  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
};

}  // namespace qiv
