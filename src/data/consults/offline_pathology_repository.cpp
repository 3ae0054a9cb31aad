#include "data/consults/offline_pathology_repository.h"

#include "core/errors/app_exception.h"
#include "data/access/permissions.h"
#include "data/appointments/stored_row_write.h"
#include "data/consults/consult_image_store.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/pathology_cases_table.h"
#include "data/local/watched_query.h"
#include "data/session/clinic_session.h"
#include "data/sync/pulled_row_start.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_contract.h"
#include "domain/consults/consult_report_parsing.h"
#include "domain/entities/entity_json.h"

namespace qiv {
namespace {

const QString kCases = QString::fromLatin1(PathologyRepository::kRemoteTable);

std::optional<PathologyCaseRow> storedCase(Connection& c, const QString& id) {
  return c.selectOne<PathologyCasesTable>(QStringLiteral("WHERE id = ?"), {id});
}

std::vector<PathologyCase> liveCases(Connection& c, const QString& where, const SqlParams& params) {
  std::vector<PathologyCase> out;
  for (const auto& row : c.selectRows<PathologyCasesTable>(where, params))
    out.push_back(OfflinePathologyRepository::toEntity(row));
  return out;
}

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
  co_return co_await db_.run([id](Connection& c) -> std::optional<PathologyCase> {
    const auto row = storedCase(c, id);
    if (!row || row->deleted) return std::nullopt;
    return toEntity(*row);
  });
}

QCoro::Task<QList<PathologyCase>> OfflinePathologyRepository::getCasesForPatient(QString patientId) {
  const auto cases = co_await db_.run([patientId](Connection& c) {
    return liveCases(c, QStringLiteral("WHERE patient_id = ? AND deleted = 0 ORDER BY created_at DESC, id"),
                     {patientId});
  });
  co_return QList<PathologyCase>(cases.begin(), cases.end());
}

std::unique_ptr<ValueWatch<Watched<PathologyCase>>> OfflinePathologyRepository::watchCasesForPatient(
    QString patientId) {
  return std::make_unique<WatchedQuery<Watched<PathologyCase>>>(db_, QSet<QString>{kCases}, [patientId](Connection& c) {
    Watched<PathologyCase> next;
    try {
      next.rows = liveCases(c, QStringLiteral("WHERE patient_id = ? AND deleted = 0 ORDER BY created_at DESC, id"),
                            {patientId});
    } catch (const std::exception& e) {
      next.error = errorText(e);
    }
    return next;
  });
}

QCoro::Task<QList<PathologyCase>> OfflinePathologyRepository::getRecentCases() {
  const auto cases = co_await db_.run([](Connection& c) {
    return liveCases(c, QStringLiteral("WHERE deleted = 0 ORDER BY created_at DESC, id LIMIT 50"), {});
  });
  co_return QList<PathologyCase>(cases.begin(), cases.end());
}

QCoro::Task<> OfflinePathologyRepository::deleteCase(QString id) {
  sync_.assertCanWrite(kCases);
  const WriteCheck check = permissions_.writeCheck();
  Database* db = &db_;
  SyncContract* sync = &sync_;
  const std::optional<QString> images =
      co_await whileStoredRowHolds([db, sync, check, id]() -> QCoro::Task<std::optional<QString>> {
        const auto stored = co_await db->run([id](Connection& c) { return storedCase(c, id); });
        if (!stored || stored->deleted) co_return std::nullopt;
        PathologyCaseRow after = *stored;
        after.deleted = true;
        after.updatedAt = SyncClock::now().truncatedToSeconds();
        co_await sync->enqueueUpsert(kCases, id, after.toWire(), [check, was = *stored, after](Connection& c) {
          if (storedCase(c, was.id) != was) throw StoredRowChanged();
          check.require(c, Capability::clinicalChartWrite, after.patientId);
          PathologyCasesCompanion change;
          change.id = after.id;
          change.deleted = true;
          change.updatedAt = after.updatedAt;
          c.update(change);
        });
        co_return stored->imagesJson;
      });
  // Only once the deletion is stored: a refused one keeps its pictures.
  ConsultImageStore::removeKept(ConsultImageStore::keptImagesOf(images), kTag);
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
