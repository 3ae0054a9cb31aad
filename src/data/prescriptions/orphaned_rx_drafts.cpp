/*
 * Finds unsigned prescriptions whose author is no longer an active member, and gathers the
 * patient, author and provider details shown with them. The choice itself is a pure function over
 * lists; readIn feeds it from the local store and then looks up details for the chosen drafts
 * only. A single read and a watch both go through readIn, so they give the same answer for the
 * same data and clinic.
 */
#include "data/prescriptions/orphaned_rx_drafts.h"

#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/clinic_members_table.h"
#include "data/local/tables/prescriptions_table.h"
#include "data/local/watched_query.h"
#include "data/prescriptions/offline_prescription_repository.h"
#include "data/session/member_roster.h"

#include <QHash>
#include <algorithm>

#include <QSet>

namespace qiv {

QList<Prescription> orphanedRxDrafts(const QList<Prescription>& prescriptions, const QList<ClinicMember>& members) {
  if (members.isEmpty()) return {};
  // Ids are trimmed here and on the draft's side, so stray spaces do not make an active author
  // look gone. With u1 active and u2 not, drafts by u1, u2 and a blank author yield only the one
  // by u2.
  QSet<QString> active;
  for (const ClinicMember& m : members) {
    const QString id = m.userId.trimmed();
    if (m.status == MemberStatus::active && !id.isEmpty()) active.insert(id);
  }
  QList<Prescription> out;
  for (const Prescription& p : prescriptions) {
    const QString author = p.createdBy.value_or(QString()).trimmed();
    if (p.statusKey() == u"signed" || author.isEmpty() || active.contains(author)) continue;
    out.append(p);
  }
  std::stable_sort(out.begin(), out.end(), [](const Prescription& a, const Prescription& b) {
    if (a.date != b.date) return a.date < b.date;
    return a.id < b.id;
  });
  return out;
}

QString rxAuthorName(const std::optional<QString>& createdBy, const QList<ClinicMember>& members) {
  const QString author = createdBy.value_or(QString()).trimmed();
  if (author.isEmpty()) return {};
  // A matching row with a blank name does not end the search, since a later row of the same author
  // may carry one.
  for (const ClinicMember& m : members) {
    const QString name = m.displayName.value_or(QString()).trimmed();
    if (m.userId.trimmed() == author && !name.isEmpty()) return name;
  }
  return {};
}

OrphanedRxDraftsSource::OrphanedRxDraftsSource(Database& db, std::function<QString()> clinicId)
    : db_(db), clinicId_(std::move(clinicId)) {}

QList<OrphanedRxDraft> OrphanedRxDraftsSource::readIn(Connection& c, const QString& clinicId) {
  if (clinicId.isEmpty()) return {};
  QList<Prescription> drafts;
  // In SQL a NULL status compared with 'signed' is not true, so without the IS NULL test drafts
  // with no status would be lost.
  for (const auto& row : c.selectRows<PrescriptionsTable>(
           QStringLiteral("WHERE clinic_id = ? AND deleted = 0 AND (status IS NULL OR status <> 'signed')"),
           {clinicId}))
    drafts.append(OfflinePrescriptionRepository::toEntity(row));
  if (drafts.isEmpty()) return {};
  // Two lists are kept: only live rows decide who is still a member, while a deleted membership
  // can still supply the author's name.
  QList<ClinicMember> all, live;
  for (const auto& row : c.selectRows<ClinicMembersTable>(QStringLiteral("WHERE clinic_id = ?"), {clinicId})) {
    const ClinicMember m = MemberRoster::clinicMemberOfRow(row);
    all.append(m);
    if (!row.deleted) live.append(m);
  }
  const QList<Prescription> orphans = orphanedRxDrafts(drafts, live);
  if (orphans.isEmpty()) return {};
  QStringList patientIds;
  // Each patient is asked for once however many drafts they have, and the list keeps the order of
  // the drafts.
  QSet<QString> seen;
  for (const Prescription& p : orphans)
    if (!seen.contains(p.patientId)) {
      seen.insert(p.patientId);
      patientIds.append(p.patientId);
    }
  struct PatientFacts {
    QString name;
    bool deleted = false;
  };
  QHash<QString, PatientFacts> patients;
  QHash<QString, QStringList> providers;
  // The store takes a bounded number of parameters a statement: the patients are read in slices.
  constexpr qsizetype kSlice = 500;
  // With 1200 patients the passes start at 0, 500 and 1000 and take 500, 500 and 200 ids.
  for (qsizetype from = 0; from < patientIds.size(); from += kSlice) {
    SqlParams params;
    QStringList marks;
    for (const QString& id : patientIds.mid(from, kSlice)) {
      params.push_back(id);
      marks.append(QStringLiteral("?"));
    }
    c.query(QStringLiteral("SELECT id, first_name, last_name, deleted FROM patients WHERE id IN (%1)")
                .arg(marks.join(u',')),
            params, [&](const ResultRow& r) {
              const QString name = (r.value(u"first_name").toText() + u' ' + r.value(u"last_name").toText()).trimmed();
              patients.insert(r.value(u"id").toText(), {name, r.value(u"deleted").toInteger() != 0});
            });
    // The clinic comes first because its placeholder stands before the list of patients; a full
    // slice therefore binds 501 values.
    SqlParams appointmentParams{clinicId};
    appointmentParams.insert(appointmentParams.end(), params.begin(), params.end());
    c.query(QStringLiteral("SELECT DISTINCT patient_id, provider_id FROM appointments WHERE clinic_id = ? AND "
                           "patient_id IN (%1) AND provider_id IS NOT NULL")
                .arg(marks.join(u',')),
            appointmentParams, [&](const ResultRow& r) {
              const QString provider = r.value(u"provider_id").toText().trimmed();
              if (provider.isEmpty()) return;
              QStringList& list = providers[r.value(u"patient_id").toText()];
              // DISTINCT compares the untrimmed ids, so two of them can become equal after
              // trimming.
              if (!list.contains(provider)) list.append(provider);
            });
  }
  QList<OrphanedRxDraft> out;
  for (const Prescription& p : orphans) {
    const auto patient = patients.constFind(p.patientId);
    // A deleted patient's drafts are dropped, but a draft whose patient row is missing is kept
    // with an empty name.
    if (patient != patients.constEnd() && patient->deleted) continue;
    out.append({p, patient != patients.constEnd() ? patient->name : QString(), rxAuthorName(p.createdBy, all),
                providers.value(p.patientId)});
  }
  return out;
}

QCoro::Task<QList<OrphanedRxDraft>> OrphanedRxDraftsSource::read() const {
  const QString clinic = clinicId_ ? clinicId_() : QString();
  co_return co_await db_.run([clinic](Connection& c) { return readIn(c, clinic); });
}

std::unique_ptr<ValueWatch<QList<OrphanedRxDraft>>> OrphanedRxDraftsSource::watch() const {
  // Taken here, on the caller's thread: the query runs on the database's.
  const QString clinic = clinicId_ ? clinicId_() : QString();
  // The clinic is fixed for the life of this watch, so another clinic needs a new one. kTables has
  // to name each table readIn queries, or changes to it would not trigger a new read.
  return std::make_unique<WatchedQuery<QList<OrphanedRxDraft>>>(db_, kTables,
                                                                [clinic](Connection& c) { return readIn(c, clinic); });
}

}  // namespace qiv
