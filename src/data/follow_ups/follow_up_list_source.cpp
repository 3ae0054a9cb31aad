/*
 * Reads the worklist in a single database job and can repeat that read as the tables change. The
 * follow-ups are selected first; their ids and patient ids then decide which logged communications
 * and which patients go with them, while members are read for the clinic as a whole. The clinic id
 * and the window's start are worked out before the job is queued, so the reading functions here
 * take plain values and never touch the session. A watch runs the same read each time, asking its
 * clock for a new time.
 */
#include "data/follow_ups/follow_up_list_source.h"

#include "core/utils/clinic_clock.h"
#include "core/utils/clock.h"
#include "data/analytics/analytics_sql.h"
#include "data/follow_ups/offline_follow_up_repository.h"
#include "data/local/connection.h"
#include "data/local/tables/clinic_members_table.h"
#include "data/local/tables/communication_log_table.h"
#include "data/local/tables/patients_table.h"
#include "data/local/tables/providers_table.h"
#include "data/local/watched_query.h"
#include "data/messaging/offline_communication_log_repository.h"
#include "data/session/clinic_session.h"
#include "domain/follow_ups/follow_up_catalog.h"

#include <QSet>

namespace qiv {

namespace {

// What one read asks for. windowStart is filled in either way, but followUpsOf uses it only when
// no patient is given.
struct ListQuery {
  QString clinicId;
  DateTime windowStart;
  std::optional<QString> patientId;
};

// With a patient, neither the window nor the demo filter applies. Without one, updated_at counts
// only while closed_at is null: with a window from 1 May, a follow-up closed on 20 April and
// edited on 10 May stays out.
QList<FollowUp> followUpsOf(Connection& c, const ListQuery& q) {
  QList<FollowUp> out;
  const std::vector<FollowUpRow> rows =
      q.patientId
          ? c.selectRows<FollowUpsTable>(QStringLiteral("WHERE deleted = 0 AND clinic_id = ? AND patient_id = ?"),
                                         {q.clinicId, *q.patientId})
          : c.selectRows<FollowUpsTable>(
                QStringLiteral("WHERE deleted = 0 AND clinic_id = ? AND %1 AND (status IN ('open', 'waiting') "
                               "OR closed_at >= ? OR (closed_at IS NULL AND updated_at >= ?))")
                    .arg(analytics_sql::notDemo(QStringLiteral("patient_id"))),
                {q.clinicId, ColumnTraits<DateTime>::toSql(q.windowStart),
                 ColumnTraits<DateTime>::toSql(q.windowStart)});
  out.reserve(qsizetype(rows.size()));
  for (const FollowUpRow& r : rows) out.append(OfflineFollowUpRepository::toEntity(r));
  return out;
}

// Collects each patient id once, in the order the follow-ups bring them, then looks them up in
// slices. A follow-up without a patient adds nothing, and a removed patient gets no entry, so a
// patientId in the list may have no match in this map.
QHash<QString, FollowUpPatient> followUpPatientsOf(Connection& c, const QList<FollowUp>& followUps) {
  QSet<QString> seen;
  QStringList ids;
  for (const FollowUp& f : followUps)
    if (f.patientId && !seen.contains(*f.patientId)) {
      seen.insert(*f.patientId);
      ids.append(*f.patientId);
    }
  QHash<QString, FollowUpPatient> out;
  // Slices keep the number of bound parameters per statement at kChunk or below: 1200 ids give
  // queries of 500, 500 and 200. With no ids the loop does not run at all.
  for (qsizetype at = 0; at < ids.size(); at += FollowUpListSource::kChunk) {
    const QStringList slice = ids.mid(at, FollowUpListSource::kChunk);
    SqlParams params;
    for (const QString& id : slice) params.emplace_back(id);
    for (const PatientRow& p : c.selectRows<PatientsTable>(
             QStringLiteral("WHERE deleted = 0 AND id IN (%1)").arg(analytics_sql::placeholders(slice.size())), params))
      out.insert(p.id, {p.id, (p.firstName + u' ' + p.lastName).trimmed(), p.phoneNumber, p.dateOfBirth});
  }
  return out;
}

// Reads every linked entry of the clinic, newest first, and picks the wanted ones in memory, so
// the statement binds one value however long the worklist is. The order of the query carries over
// to the result.
QList<CommunicationEntry> communicationsOf(Connection& c, const QString& clinicId, const QList<FollowUp>& followUps) {
  QSet<QString> ids;
  for (const FollowUp& f : followUps) ids.insert(f.id);
  QList<CommunicationEntry> out;
  for (const CommunicationLogRow& r : c.selectRows<CommunicationLogTable>(
           QStringLiteral("WHERE deleted = 0 AND clinic_id = ? AND follow_up_id IS NOT NULL ORDER BY sent_at DESC"),
           {clinicId}))
    if (r.followUpId && ids.contains(*r.followUpId)) {
      CommunicationEntry e = OfflineCommunicationLogRepository::toEntity(r);
      // Patient names travel in the patients map of the result, not on each entry.
      e.patientName.reset();
      out.append(std::move(e));
    }
  return out;
}

QList<FollowUpTeamMember> membersOf(Connection& c, const QString& clinicId) {
  QHash<QString, QString> providerNames;
  for (const ProviderRow& p : c.selectRows<ProvidersTable>(QString())) providerNames.insert(p.id, p.name.trimmed());
  QList<FollowUpTeamMember> out;
  for (const ClinicMemberRow& m : c.selectRows<ClinicMembersTable>(
           QStringLiteral("WHERE deleted = 0 AND clinic_id = ? AND status = 'active'"), {clinicId})) {
    const UserRole role = userRoleFromString(m.role);
    // Lab members are left out of the people a follow-up can be handed to.
    if (role == UserRole::lab) continue;
    FollowUpTeamMember member{m.userId, role, std::nullopt, m.providerId};
    const QString display = m.displayName.value_or(QString()).trimmed();
    // An id without a matching provider yields an empty string, which the checks below treat like
    // having no provider: the name then stays unset unless the member has a display name.
    const QString provider = m.providerId ? providerNames.value(*m.providerId) : QString();
    if (!display.isEmpty()) member.name = display;
    else if (!provider.isEmpty()) member.name = provider;
    out.append(std::move(member));
  }
  return out;
}

FollowUpListData readWorklist(Connection& c, const ListQuery& q) {
  FollowUpListData data;
  // Must come first, since the patients and communications below are chosen from this list.
  data.followUps = followUpsOf(c, q);
  data.patients = followUpPatientsOf(c, data.followUps);
  data.communications = communicationsOf(c, q.clinicId, data.followUps);
  data.members = membersOf(c, q.clinicId);
  return data;
}

}  // namespace

FollowUpListSource::FollowUpListSource(Database& db, ClinicSession& session) : db_(db), session_(session) {}

QCoro::Task<FollowUpListData> FollowUpListSource::read(DateTime now, std::optional<QString> patientId) const {
  // The clinic and its day are taken here, on the event loop, and handed to
  // the store's thread as values.
  const QString zone = ClinicClock::clinicZoneName();
  // The days are counted on the clinic's calendar and the result is moved to the start of that
  // day: read at any hour of 31 March, the window opens as 1 March begins in the clinic's zone.
  ListQuery q{session_.clinicId, ClinicClock::dayStart(addDays(ClinicClock::today(now, zone), -kWindowDays), zone),
              std::move(patientId)};
  co_return co_await db_.run([q = std::move(q)](Connection& c) { return readWorklist(c, q); });
}

std::unique_ptr<ValueWatch<FollowUpListData>> FollowUpListSource::watch(Clock clock,
                                                                        std::optional<QString> patientId) const {
  // Called anew for each read, so the window moves forward while a watch stays open over several
  // days.
  if (!clock) clock = [] { return qiv::Clock::now(); };
  // The table set has to name every table readWorklist touches, or a change there would not
  // trigger a new read. The reader holds its own copy of the source, but that copy refers to the
  // same database and session, so both must outlive the watch.
  return std::make_unique<WatchedQuery<FollowUpListData>>(
      db_,
      QSet<QString>{QStringLiteral("follow_ups"), QStringLiteral("communication_log"), QStringLiteral("patients"),
                    QStringLiteral("clinic_members"), QStringLiteral("providers")},
      WatchedQuery<FollowUpListData>::Read(
          [source = *this, clock = std::move(clock), patientId] { return source.read(clock(), patientId); }));
}

}  // namespace qiv
