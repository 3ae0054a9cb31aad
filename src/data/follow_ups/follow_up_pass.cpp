#include "data/follow_ups/follow_up_pass.h"

#include "core/utils/clinic_clock.h"
#include "data/follow_ups/follow_up_repository.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/appointments_table.h"
#include "domain/entities/status_codes.h"
#include "domain/follow_ups/follow_up_catalog.h"
#include "domain/follow_ups/follow_up_reconciliation.h"

#include <QHash>

namespace qiv {

QCoro::Task<QList<FuVisit>> readFollowUpVisits(Database& db, QString clinicId, DateTime since) {
  co_return co_await db.run([clinicId, since](Connection& c) {
    QList<FuVisit> out;
    for (const AppointmentRow& r :
         c.selectRows<AppointmentsTable>(QStringLiteral("WHERE deleted = 0 AND clinic_id = ? AND start_time >= ?"),
                                         {clinicId, since.secondsSinceEpoch()})) {
      FuVisit v;
      v.id = r.id;
      v.patientId = r.patientId;
      v.start = r.startTime;
      const QString code = VisitStatus::normalize(r.visitStatus);
      v.status = code == VisitStatus::scheduled ? VisitStatus::normalize(r.status) : code;
      v.confirmationStatus = r.confirmationStatus;
      v.planId = r.planId;
      if (r.visitNumber) v.visitNumber = int(*r.visitNumber);
      v.providerId = r.providerId;
      out.append(std::move(v));
    }
    return out;
  });
}

QCoro::Task<> runFollowUpPass(Database& db, FollowUpRepository& repository, QString clinicId, DateTime now) {
  const QString kind = code(FollowUpKind::visitsUnclosed);
  const DateTime since = ClinicClock::dayStart(addDays(ClinicClock::dayOf(now), -15));
  const QList<FuVisit> visits = co_await readFollowUpVisits(db, clinicId, since);
  QList<FollowUpDraft> drafts = FollowUpRules::unclosedDrafts(visits, now);
  QSet<QString> ids;
  for (const FollowUpDraft& d : drafts) ids.insert(clinicId + u':' + d.id);
  const QList<FollowUp> stored = co_await repository.getForEngine(ids, {kind});
  const QString prefix = clinicId + u':';
  for (const FollowUp& f : stored) {
    if (f.kind != kind || ids.contains(f.id) || !(f.isOpen() || f.isWaiting()) || !f.id.startsWith(prefix)) continue;
    FuStoredCase c;
    c.id = f.id.mid(prefix.size());
    c.kind = FollowUpKind::visitsUnclosed;
    c.status = f.status;
    c.patientId = f.patientId;
    c.sourceId = f.sourceId;
    c.reason = f.reason;
    if (auto verdict = FollowUpRules::resolveUnclosedOrphan(c, now)) drafts.append(std::move(*verdict));
  }
  co_await repository.applyEngineWrites(reconcileFollowUps(clinicId, drafts, now, stored));
}

}  // namespace qiv
