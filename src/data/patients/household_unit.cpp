/*
 * Builds the two halves of a household write: a JSON payload for the queue and a companion for the
 * local row. The payload functions also build the row as it was read and hand both to
 * withChangedColumns. Passing the same `now` to a payload and its companion keeps both on one
 * update time.
 */
#include "data/patients/household_unit.h"

#include "core/utils/sync_date.h"
#include "data/local/connection.h"
#include "data/sync/changed_columns.h"
#include "domain/entities/entity_json.h"

namespace qiv {

QueuedUpsert queuedRow(const QString& remoteTable, const QString& rowId, Json payload) {
  QueuedUpsert q;
  q.json = std::move(payload);
  q.rowId = rowId;
  q.remoteTable = remoteTable;
  return q;
}

QStringList liveMemberIds(Connection& c, const std::optional<QString>& familyId) {
  QStringList ids;
  // No household means no members; in SQL, comparing family_id with NULL would match no row
  // either.
  if (!familyId) return ids;
  // The fixed order matters when the list is part of a snapshot: writeAsOneUnit compares snapshots
  // with ==, and the same members in another order would look like a change.
  c.query(QStringLiteral("SELECT id FROM patients WHERE family_id = ? AND deleted = 0 ORDER BY id"), {*familyId},
          [&ids](const ResultRow& r) { ids.append(r.text(0)); });
  return ids;
}

Json patientFamilyPayload(const PatientRow& patient, const std::optional<QString>& target, const DateTime& now) {
  Json payload = Json::object();
  payload["id"] = patient.id;
  payload["first_name"] = patient.firstName;
  payload["last_name"] = patient.lastName;
  payload["clinic_id"] = patient.clinicId;
  payload["created_at"] = SyncDate::toIso(patient.createdAt);
  payload["family_id"] = jsonOpt(target);
  payload["updated_at"] = SyncDate::toIso(now);
  // Copied after updated_at is set, so the two sides can differ only in family_id. For a move from
  // F1 to F2, the payload holds F2 and this copy F1.
  Json read = payload;
  read["family_id"] = jsonOpt(patient.familyId);
  return withChangedColumns(std::move(payload), read);
}

PatientsCompanion patientFamilyChange(const QString& patientId, const std::optional<QString>& target,
                                      const DateTime& now) {
  PatientsCompanion change;
  change.id = patientId;
  change.familyId = target;
  change.updatedAt = now;
  return change;
}

Json familyHeadPayload(const FamilyRow& stored, const std::optional<QString>& head, const DateTime& now) {
  Json payload = Json::object();
  payload["id"] = stored.id;
  payload["head_of_household_patient_id"] = jsonOpt(head);
  payload["created_at"] = SyncDate::toIso(stored.createdAt);
  payload["clinic_id"] = stored.clinicId;
  payload["updated_at"] = SyncDate::toIso(now);
  // Same pattern as for a patient's move: only the head can differ between the two sides.
  Json read = payload;
  read["head_of_household_patient_id"] = jsonOpt(stored.headOfHouseholdPatientId);
  return withChangedColumns(std::move(payload), read);
}

FamiliesCompanion familyHeadChange(const QString& familyId, const std::optional<QString>& head, const DateTime& now) {
  FamiliesCompanion change;
  change.id = familyId;
  change.headOfHouseholdPatientId = head;
  change.updatedAt = now;
  return change;
}

Json familyDeletePayload(const QString& familyId, const QString& clinicId, const DateTime& now) {
  Json payload = Json::object();
  payload["id"] = familyId;
  payload["clinic_id"] = clinicId;
  payload["updated_at"] = SyncDate::toIso(now);
  // Starts as false so that the copy below describes a live row; the payload then turns true,
  // leaving "deleted" as the one difference.
  payload["deleted"] = false;
  Json read = payload;
  payload["deleted"] = true;
  return withChangedColumns(std::move(payload), read);
}

FamiliesCompanion familyDeleteChange(const QString& familyId, const DateTime& now) {
  FamiliesCompanion change;
  change.id = familyId;
  change.updatedAt = now;
  // The local row is marked, not removed, matching the queued payload.
  change.deleted = true;
  return change;
}

}  // namespace qiv
