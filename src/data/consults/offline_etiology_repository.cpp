#include "data/consults/offline_etiology_repository.h"

#include "data/consults/consult_case_rows.h"
#include "data/local/tables/etiology_cases_table.h"
#include "data/session/clinic_session.h"
#include "data/sync/pulled_row_start.h"
#include "domain/consults/consult_report_parsing.h"
#include "domain/entities/entity_json.h"

namespace qiv {
namespace {

const QString kEtiologyCases = QString::fromLatin1(EtiologyRepository::kRemoteTable);

}  // namespace

OfflineEtiologyRepository::OfflineEtiologyRepository(Database& db, SyncContract& sync, ClinicSession& session,
                                                     Permissions& permissions)
    : db_(db), sync_(sync), session_(session), permissions_(permissions) {
  sync_.registerHandler(std::make_shared<FunctionSyncHandler>(kEtiologyCases, &OfflineEtiologyRepository::applyRemote));
}

EtiologyCase OfflineEtiologyRepository::toEntity(const EtiologyCaseRow& row) {
  EtiologyCase out{.id = row.id,
                   .patientId = row.patientId,
                   .presentingComplaint = row.presentingComplaint,
                   .historyJson = row.historyJson,
                   .medicalHistory = row.medicalHistory,
                   .medications = row.medications,
                   .allergies = row.allergies,
                   .resultText = row.resultText,
                   .report = std::nullopt,
                   .createdAt = row.createdAt};
  if (row.resultText && !row.resultText->trimmed().isEmpty()) out.report = parseEtiologyReport(*row.resultText);
  return out;
}

QCoro::Task<std::optional<EtiologyCase>> OfflineEtiologyRepository::getCase(QString id) {
  return consult_rows::liveCase<EtiologyCasesTable, EtiologyCase>(db_, std::move(id), &toEntity);
}

QCoro::Task<QList<EtiologyCase>> OfflineEtiologyRepository::getCasesForPatient(QString patientId) {
  return consult_rows::listCases<EtiologyCasesTable, EtiologyCase>(db_, consult_rows::patientOrder(),
                                                                   {std::move(patientId)}, &toEntity);
}

std::unique_ptr<ValueWatch<Watched<EtiologyCase>>> OfflineEtiologyRepository::watchCasesForPatient(QString patientId) {
  return consult_rows::watchPatient<EtiologyCasesTable, EtiologyCase>(db_, kEtiologyCases, std::move(patientId),
                                                                      &toEntity);
}

QCoro::Task<QList<EtiologyCase>> OfflineEtiologyRepository::getRecentCases() {
  return consult_rows::listCases<EtiologyCasesTable, EtiologyCase>(db_, consult_rows::recentOrder(), {}, &toEntity);
}

QCoro::Task<> OfflineEtiologyRepository::deleteCase(QString id) {
  return consult_rows::softDelete<EtiologyCasesTable>(db_, sync_, kEtiologyCases, permissions_.writeCheck(),
                                                      std::move(id), kTag);
}

void OfflineEtiologyRepository::applyRemote(Connection& c, const Json& row) {
  const auto pulled = startPulledRow<EtiologyCasesTable>(c, row, {kTag, QStringLiteral("case"), {"created_at"}});
  if (!pulled) return;
  const auto& stored = pulled->stored;
  EtiologyCasesCompanion change = EtiologyCasesCompanion::insert(
      pulled->id, jsonString(row, "patient_id"), jsonString(row, "presenting_complaint"),
      jsonOptString(row, "clinic_id").value_or(stored ? stored->clinicId : QString()),
      pulledTime(row, "created_at", stored, &EtiologyCaseRow::createdAt), pulled->updatedAt);
  change.historyJson = jsonOptString(row, "history_json");
  change.medicalHistory = jsonOptString(row, "medical_history");
  change.medications = jsonOptString(row, "medications");
  change.allergies = jsonOptString(row, "allergies");
  change.resultText = jsonOptString(row, "result_text");
  change.imagesJson = jsonOptString(row, "images_json");
  change.deleted = jsonFlag(row, "deleted");
  pulled->write(c, change);
}

}  // namespace qiv
