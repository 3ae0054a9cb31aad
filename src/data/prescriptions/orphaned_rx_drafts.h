#pragma once

#include "core/utils/value_watch.h"
#include "domain/entities/clinic_member.h"
#include "domain/entities/prescription.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <functional>
#include <memory>

namespace qiv {

class Connection;
class Database;

// A draft whose author no longer holds an active membership of the clinic,
// with what a reviewer needs to judge it.
struct OrphanedRxDraft {
  Prescription prescription;
  QString patientName;      // empty when the patient row is missing
  QString authorName;       // empty when unknown
  QStringList providerIds;  // of the patient's appointments in this clinic
  friend bool operator==(const OrphanedRxDraft&, const OrphanedRxDraft&) = default;
};

// The unsigned drafts whose author (trimmed, not empty) is no active member,
// oldest first, equal dates by id. With no members known, none: before the
// members have synced every author would look gone.
QList<Prescription> orphanedRxDrafts(const QList<Prescription>& prescriptions, const QList<ClinicMember>& members);
// The author's display name from any membership row of theirs, else "".
QString rxAuthorName(const std::optional<QString>& createdBy, const QList<ClinicMember>& members);

// The orphaned drafts of the clinic the provider names, read from the local
// store; the page and the alert engine read the same.
class OrphanedRxDraftsSource {
 public:
  static inline const QSet<QString> kTables{QStringLiteral("prescriptions"), QStringLiteral("clinic_members"),
                                            QStringLiteral("patients"), QStringLiteral("appointments")};
  OrphanedRxDraftsSource(Database& db, std::function<QString()> clinicId);

  QCoro::Task<QList<OrphanedRxDraft>> read() const;
  // Read again after every change of the tables it reads.
  std::unique_ptr<ValueWatch<QList<OrphanedRxDraft>>> watch() const;
  static QList<OrphanedRxDraft> readIn(Connection& c, const QString& clinicId);

 private:
  Database& db_;
  std::function<QString()> clinicId_;
};

}  // namespace qiv
