#pragma once

#include "core/utils/date_time.h"
#include "domain/follow_ups/follow_up_rules.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <functional>

namespace qiv {

class Connection;
class Database;
class FollowUpRepository;

// The clinic settings a pass reads, as they are when it reads them.
struct FollowUpSettings {
  int recallMonths = 6;
  QList<int> workingDays;
  // The clinic's zone (empty: the device's), as the rules read days in it.
  QString zone;
  std::function<bool(const QString& procedureCode)> needsCheckIn;
  // From the clinic configuration in force.
  static FollowUpSettings current();
};

// A signed wrap-up as the engine's watch compares them: a signature, a
// changed check-in or recall interval, a wrap-up signed or removed.
struct FollowUpWrapupKey {
  QString id;
  QString patientId;
  std::optional<QString> appointmentId;
  DateTime occurredAt;
  std::optional<DateTime> signedAt;
  QString postOpCheck;
  std::optional<qint64> recallMonths;
  friend bool operator==(const FollowUpWrapupKey&, const FollowUpWrapupKey&) = default;
};
// The clinic's signed, live wrap-ups by id; a row without its patient or
// time fails the read.
QList<FollowUpWrapupKey> readSignedWrapups(Connection& c, const QString& clinicId);

// One snapshot for the rules: the clinic's patients (the demo data's left
// out), its visits of the last 900 days and every plan visit, plans, plan
// lines, open and waiting automatic follow-ups, and what signed wrap-ups say.
QCoro::Task<FollowUpInputs> readFollowUpInputs(Database& db, QString clinicId, DateTime now, FollowUpSettings settings);

// One engine pass: inputs, drafts, the stored rows they touch, their
// reconciliation and writes. Manual follow-ups are neither read nor changed.
QCoro::Task<> runFollowUpPass(Database& db, FollowUpRepository& repository, QString clinicId, DateTime now,
                              FollowUpSettings settings = FollowUpSettings::current());

}  // namespace qiv
