#include "data/consults/offline_pathology_repository.h"

#include "data/consults/consult_case_rows.h"
#include "data/local/tables/pathology_cases_table.h"
#include "data/session/clinic_session.h"
#include "data/sync/pulled_row_start.h"
#include "domain/consults/consult_report_parsing.h"
#include "domain/entities/entity_json.h"

namespace qiv {
namespace {

const QString kCases = QString::fromLatin1(PathologyRepository::kRemoteTable);

QList<QString> differentialOf(const std::optional<QString>& text) {
  QList<QString> out;
  if (!text) return out;
  const auto list = tryParseJson(*text);
  if (!list || !list->is_array()) return out;
  for (const Json& e : *list) {
    if (!e.is_string()) return {};
    out.append(QString::fromStdString(e.get<std::string>()));
  }
  return out;
}

}  // namespace

OfflinePathologyRepository::OfflinePathologyRepository(Database& db, SyncContract& sync, ClinicSession& session,
                                                       Permissions& permissions)
    : db_(db), sync_(sync), session_(session), permissions_(permissions) {
  sync_.registerHandler(std::make_shared<FunctionSyncHandler>(kCases, &OfflinePathologyRepository::applyRemote));
}

PathologyCase OfflinePathologyRepository::toEntity(const PathologyCaseRow& row) {
  PathologyCase out{.id = row.id,
                    .patientId = row.patientId,
                    .imagePaths = {},
                    .images = PathologyImageInfo::decodeList(row.imagesJson),
                    .clinicalNote = row.clinicalNote,
                    .resultText = row.resultText,
                    .report = std::nullopt,
                    .reasonForStudy = row.reasonForStudy,
                    .patientAge = row.patientAge,
                    .patientSex = row.patientSex,
                    .createdAt = row.createdAt};
  for (const PathologyImageInfo& image : out.images) out.imagePaths.append(image.filePath);
  if (row.resultText && !row.resultText->trimmed().isEmpty())
    if (auto report = parsePathologyReport(*row.resultText); report && report->hasStructuredContent())
      out.report = std::move(report);
  // An answer that no longer reads keeps the sections stored beside it.
  if (!out.report && (row.findings || row.impression || row.differentialJson || row.recommendations)) {
    PathologyReport report;
    report.findings = row.findings;
    report.impression = row.impression;
    report.differential = differentialOf(row.differentialJson);
    report.recommendations = row.recommendations;
    out.report = std::move(report);
  }
  return out;
}

QCoro::Task<std::optional<PathologyCase>> OfflinePathologyRepository::getCase(QString id) {
  return consult_rows::liveCase<PathologyCasesTable, PathologyCase>(db_, std::move(id), &toEntity);
}

QCoro::Task<QList<PathologyCase>> OfflinePathologyRepository::getCasesForPatient(QString patientId) {
  return consult_rows::listCases<PathologyCasesTable, PathologyCase>(db_, consult_rows::patientOrder(),
                                                                     {std::move(patientId)}, &toEntity);
}

std::unique_ptr<ValueWatch<Watched<PathologyCase>>> OfflinePathologyRepository::watchCasesForPatient(
    QString patientId) {
  return consult_rows::watchPatient<PathologyCasesTable, PathologyCase>(db_, kCases, std::move(patientId), &toEntity);
}

QCoro::Task<QList<PathologyCase>> OfflinePathologyRepository::getRecentCases() {
  return consult_rows::listCases<PathologyCasesTable, PathologyCase>(db_, consult_rows::recentOrder(), {}, &toEntity);
}

QCoro::Task<> OfflinePathologyRepository::deleteCase(QString id) {
  return consult_rows::softDelete<PathologyCasesTable>(db_, sync_, kCases, permissions_.writeCheck(), std::move(id),
                                                       kTag);
}

void OfflinePathologyRepository::applyRemote(Connection& c, const Json& row) {
  const auto pulled = startPulledRow<PathologyCasesTable>(c, row, {kTag, QStringLiteral("case"), {"created_at"}});
  if (!pulled) return;
  const auto& stored = pulled->stored;
  PathologyCasesCompanion change = PathologyCasesCompanion::insert(
      pulled->id, jsonString(row, "patient_id"),
      jsonOptString(row, "clinic_id").value_or(stored ? stored->clinicId : QString()),
      pulledTime(row, "created_at", stored, &PathologyCaseRow::createdAt), pulled->updatedAt);
  change.clinicalNote = jsonOptString(row, "clinical_note");
  change.reasonForStudy = jsonOptString(row, "reason_for_study");
  change.patientAge = jsonOptString(row, "patient_age");
  change.patientSex = jsonOptString(row, "patient_sex");
  change.resultText = jsonOptString(row, "result_text");
  change.findings = jsonOptString(row, "findings");
  change.impression = jsonOptString(row, "impression");
  change.differentialJson = jsonOptString(row, "differential_json");
  change.recommendations = jsonOptString(row, "recommendations");
  change.imagesJson = jsonOptString(row, "images_json");
  change.deleted = jsonFlag(row, "deleted");
  pulled->write(c, change);
}

}  // namespace qiv
