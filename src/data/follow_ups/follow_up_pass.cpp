/*
 * Takes the follow-up engine through one pass: read the inputs, build drafts from them, fetch the
 * stored rows they concern, reconcile the two and hand the writes to the repository. Each stage
 * waits for the one before and passes its result on as values, because the reads run in database
 * jobs and the rules on a worker. Ids change form on the way: stored ids carry a clinic prefix,
 * which is removed for the rules and put back on draft ids before the store is asked for them. One
 * value of now serves the whole pass, so all stages agree on the day.
 */
#include "data/follow_ups/follow_up_pass.h"

#include "core/utils/clinic_clock.h"
#include "core/utils/worker_run.h"
#include "data/follow_ups/follow_up_repository.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/table.h"
#include "data/session/clinic_config.h"
#include "domain/entities/status_codes.h"
#include "domain/entities/visit_record.h"
#include "domain/follow_ups/follow_up_catalog.h"
#include "domain/follow_ups/follow_up_reconciliation.h"
#include "domain/procedures/procedure_catalog.h"

#include <QSet>
#include <algorithm>
#include <memory>
#include <stdexcept>

namespace qiv {

namespace {

// Limits only visits outside a plan; readAll takes plan visits however old they are.
constexpr int kWindowDays = 900;

// What the first worker job hands back: the drafts for the reconciliation, and their ids in stored
// form for the repository's lookup.
struct DraftsAndIds {
  QList<FollowUpDraft> drafts;
  QSet<QString> ids;  // with the clinic prefix
};

// The same five kinds are written out in the stored-case query of readAll. The two lists have to
// stay in step, or the rules and the reconciliation would look at different sets of open cases.
const QStringList& automaticKinds() {
  static const QStringList kinds = {code(FollowUpKind::treatment), code(FollowUpKind::recall),
                                    code(FollowUpKind::missed), code(FollowUpKind::postOp),
                                    code(FollowUpKind::visitsUnclosed)};
  return kinds;
}

// Keeps a null column apart from an empty text, which r.text alone would not show to the caller.
std::optional<QString> optText(const ResultRow& r, int i) {
  if (r.isNull(i)) return std::nullopt;
  return r.text(i);
}
std::optional<DateTime> optTime(const ResultRow& r, int i) {
  if (r.isNull(i)) return std::nullopt;
  return ColumnTraits<DateTime>::read(r, i);
}

// Fills everything that comes from the store. It runs inside one database job; the settings that
// come from memory are added afterwards by readFollowUpInputs.
FollowUpInputs readAll(Connection& c, const QString& clinicId, const DateTime& now, const QString& zone) {
  FollowUpInputs in;
  in.now = now;
  const DateTime windowStart = ClinicClock::dayStart(addDays(ClinicClock::today(now, zone), -kWindowDays), zone);

  c.query(
      QStringLiteral("SELECT id, status FROM patients WHERE clinic_id = ? AND deleted = 0 AND id NOT LIKE 'demo-%'"),
      {clinicId}, [&in](const ResultRow& r) {
        FuPatient p{r.text(0), optText(r, 1)};
        in.patients.insert(p.id, std::move(p));
      });

  c.query(QStringLiteral("SELECT id, patient_id, start_time, visit_status, status, confirmation_status, plan_id, "
                         "visit_number, provider_id FROM appointments WHERE clinic_id = ? AND deleted = 0 "
                         "AND (start_time >= ? OR plan_id IS NOT NULL)"),
          {clinicId, ColumnTraits<DateTime>::toSql(windowStart)}, [&in](const ResultRow& r) {
            FuVisit v;
            v.id = r.text(0);
            v.patientId = r.text(1);
            v.start = ColumnTraits<DateTime>::read(r, 2);
            // visit_status decides unless it normalizes to scheduled; then the status column is
            // consulted, so a visit whose progress shows only there is not taken for one still to
            // come.
            const QString code = VisitStatus::normalize(optText(r, 3));
            v.status = code == VisitStatus::scheduled ? VisitStatus::normalize(optText(r, 4)) : code;
            v.confirmationStatus = optText(r, 5);
            v.planId = optText(r, 6);
            // Left unset for a null, so a visit without a number is not read as visit 0.
            if (!r.isNull(7)) v.visitNumber = int(r.integer(7));
            v.providerId = optText(r, 8);
            in.visits.append(std::move(v));
          });

  c.query(QStringLiteral("SELECT id, patient_id, created_at FROM treatment_plans WHERE clinic_id = ? AND deleted = 0"),
          {clinicId}, [&in](const ResultRow& r) {
            in.plans.append({r.text(0), r.text(1), ColumnTraits<DateTime>::read(r, 2)});
          });

  c.query(QStringLiteral("SELECT id, plan_id, status, acceptance, visit_number, fee, description, procedure_code, "
                         "tooth_number, accepted_at, completed_at FROM treatment_plan_items "
                         "WHERE clinic_id = ? AND deleted = 0"),
          {clinicId}, [&in](const ResultRow& r) {
            FuPlanLine l;
            l.id = r.text(0);
            l.planId = r.text(1);
            l.status = r.text(2);
            l.acceptance = r.text(3);
            l.visitNumber = int(r.integer(4));
            l.fee = r.real(5);
            l.description = r.text(6);
            l.procedureCode = r.text(7);
            if (!r.isNull(8)) l.toothNumber = int(r.integer(8));
            l.acceptedAt = optTime(r, 9);
            l.completedAt = optTime(r, 10);
            in.lines.append(std::move(l));
          });

  // With clinic id c1 the prefix is "c1:", and a stored id "c1:x" reaches the rules as "x", the
  // form draft ids have. An id without the prefix is passed on unchanged.
  const QString prefix = clinicId + u':';
  c.query(QStringLiteral("SELECT id, kind, status, patient_id, source_id, reason_json FROM follow_ups "
                         "WHERE clinic_id = ? AND deleted = 0 AND status IN ('open', 'waiting') "
                         "AND kind IN ('treatment', 'recall', 'missed', 'post_op', 'visits_unclosed')"),
          {clinicId}, [&in, &prefix](const ResultRow& r) {
            const auto kind = tryFromCode<FollowUpKind>(r.text(1));
            if (!kind) return;
            FuStoredCase s;
            s.id = r.text(0);
            if (s.id.startsWith(prefix)) s.id = s.id.mid(prefix.size());
            s.kind = *kind;
            s.status = r.text(2);
            s.patientId = optText(r, 3);
            s.sourceId = optText(r, 4);
            s.reason = decodeFollowUpReason(r.isNull(5) ? QString() : r.text(5));
            in.stored.append(std::move(s));
          });

  QList<FuWrapup> wrapups;
  for (const FollowUpWrapupKey& k : readSignedWrapups(c, clinicId)) {
    FuWrapup w;
    w.id = k.id;
    w.patientId = k.patientId;
    w.occurredAt = k.occurredAt;
    w.appointmentId = k.appointmentId;
    w.postOpCheck = fromCode<PostOpCheck>(k.postOpCheck);
    // Clamped while still 64 bits wide, so the cast to int cannot overflow: 5000 becomes 1000 and
    // -7 becomes -1. A null stays unset, which is different from a stored 0.
    if (k.recallMonths) w.recallMonths = int(std::clamp<qint64>(*k.recallMonths, -1, 1000));
    w.signedAt = k.signedAt;
    wrapups.append(std::move(w));
  }
  // Condenses the wrap-ups into the two things the rules take from them: the post-op checks and a
  // recall interval per patient.
  SignedWrapupInputs signedInputs = signedWrapupInputs(wrapups);
  in.postOpChecks = std::move(signedInputs.postOpChecks);
  in.recallMonthsByPatient = std::move(signedInputs.recallMonths);
  return in;
}

}  // namespace

// Copies the configuration's values at the time of the call; a later change of the clinic's
// settings does not reach a pass already under way.
FollowUpSettings FollowUpSettings::current() {
  const ClinicConfig& config = ClinicConfig::instance();
  FollowUpSettings s;
  s.recallMonths = config.recallIntervalMonths;
  s.workingDays = config.workingDays;
  s.zone = ClinicClock::clinicZoneName();
  // The predicate owns a shared, constant copy of the catalog. It is called from the rules on a
  // worker, where it must not depend on the configuration object, and copies of the settings share
  // the one catalog.
  auto catalog = std::make_shared<const ProcedureCatalog>(config.procedureCatalog);
  s.needsCheckIn = [catalog](const QString& code) { return FollowUpCatalog::needsCheckIn(code, *catalog); };
  return s;
}

// The order by id makes two reads of unchanged rows compare equal element by element, which a
// watch comparing the lists relies on.
QList<FollowUpWrapupKey> readSignedWrapups(Connection& c, const QString& clinicId) {
  QList<FollowUpWrapupKey> out;
  c.query(QStringLiteral("SELECT id, patient_id, appointment_id, occurred_at, signed_at, post_op_check, recall_months "
                         "FROM visit_records WHERE clinic_id = ? AND status = 'signed' AND deleted = 0 ORDER BY id"),
          {clinicId}, [&out](const ResultRow& r) {
            // One bad row fails the whole list instead of being skipped. In a pass this happens
            // during the first stage, so nothing has been written by then.
            if (r.isNull(0) || r.isNull(1) || r.isNull(3))
              throw std::runtime_error("signed wrap-up without its id, patient or time");
            FollowUpWrapupKey k;
            k.id = r.text(0);
            k.patientId = r.text(1);
            k.appointmentId = optText(r, 2);
            k.occurredAt = ColumnTraits<DateTime>::read(r, 3);
            k.signedAt = optTime(r, 4);
            k.postOpCheck = r.isNull(5) ? QString() : r.text(5);
            if (!r.isNull(6)) k.recallMonths = r.integer(6);
            out.append(std::move(k));
          });
  return out;
}

QCoro::Task<FollowUpInputs> readFollowUpInputs(Database& db, QString clinicId, DateTime now,
                                               FollowUpSettings settings) {
  // Only the zone goes into the job, because the visit window is the one thing there that depends
  // on the settings.
  FollowUpInputs in = co_await db.run(DbLane::background, [clinicId, now, zone = settings.zone](Connection& c) {
    return readAll(c, clinicId, now, zone);
  });
  // Uses the same zone as the window in readAll, so both draw day boundaries at the same moments.
  in.days = std::make_shared<ClinicDaySpans>(settings.zone);
  in.recallMonths = settings.recallMonths;
  in.workingDays = settings.workingDays;
  in.needsCheckIn = settings.needsCheckIn;
  co_return in;
}

QCoro::Task<> runFollowUpPass(Database& db, FollowUpRepository& repository, QString clinicId, DateTime now,
                              FollowUpSettings settings) {
  // The rules and the reconciliation each take a large clinic's event loop
  // for most of a second: they run on a worker, with everything they read as
  // values (the clinic's zone among them), which go with the worker's job.
  // A pass whose store went meanwhile ends there.
  FollowUpInputs inputs = co_await readFollowUpInputs(db, clinicId, now, std::move(settings));
  DraftsAndIds built = co_await runOnWorker(&db, [inputs = std::move(inputs), clinicId] {
    DraftsAndIds out;
    out.drafts = FollowUpRules::buildFollowUpDrafts(inputs);
    out.ids.reserve(out.drafts.size());
    // The repository looks rows up by their stored id, so the clinic prefix goes back on: draft
    // "x" of clinic c1 is looked up as "c1:x".
    for (const FollowUpDraft& d : out.drafts) out.ids.insert(clinicId + u':' + d.id);
    return out;
  });
  const QStringList& kinds = automaticKinds();
  // Brings both sides the reconciliation needs: rows in any state that a draft already has, and
  // open automatic cases that no draft names any more.
  QList<FollowUp> stored =
      co_await repository.getForEngine(std::move(built.ids), QSet<QString>(kinds.cbegin(), kinds.cend()));
  // The job takes the drafts and the stored rows over by move, so it refers to nothing in this
  // function while it runs.
  std::vector<FollowUpWrite> writes =
      co_await runOnWorker(&db, [clinicId, drafts = std::move(built.drafts), now, stored = std::move(stored)] {
        return reconcileFollowUps(clinicId, drafts, now, stored);
      });
  co_await repository.applyEngineWrites(std::move(writes));
}

}  // namespace qiv
