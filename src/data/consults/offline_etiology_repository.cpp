/*
 * Stores etiology consults locally and syncs them, with the shared row helpers doing the reads,
 * deletes and upload passes. A submission runs from rights check through shrinking, the model call
 * and picture storage to the saved row, and the local data's owner is checked again after each
 * long wait. Rows from other devices enter through applyRemote, which the constructor registers as
 * the sync handler. Pictures kept on this device are replaced by URLs later through saveImageUrl,
 * or noted for removal when a pulled row deletes their case.
 */
#include "data/consults/offline_etiology_repository.h"

#include "core/utils/detached_task.h"
#include "core/utils/new_uuid.h"
#include "data/consults/consult_case_rows.h"
#include "data/consults/consult_submission.h"
#include "data/consults/gone_case_images.h"
#include "data/local/tables/etiology_cases_table.h"
#include "data/session/clinic_session.h"
#include "data/sync/pulled_row_start.h"
#include "domain/ai/ai_analysis.h"
#include "domain/ai/ai_error.h"
#include "domain/consults/consult_report_parsing.h"
#include "domain/entities/entity_json.h"

#include <QUuid>

namespace qiv {
namespace {

// One name serves as the sync key, the handler's table and the table the change watches look for.
const QString kEtiologyCases = QString::fromLatin1(EtiologyRepository::kRemoteTable);

}  // namespace

OfflineEtiologyRepository::OfflineEtiologyRepository(Database& db, SyncContract& sync, ClinicSession& session,
                                                     Permissions& permissions, AiAnalysisDatasource* ai,
                                                     ObjectFileStore* storage)
    : db_(db), sync_(sync), session_(session), permissions_(permissions), ai_(ai), storage_(storage) {
  // The handler captures this shared pointer and not the repository, so it can still note pictures
  // for as long as the sync side holds it.
  gone_ = std::make_shared<GoneCaseImages>(db_, kEtiologyCases, kTag);
  sync_.registerHandler(std::make_shared<FunctionSyncHandler>(
      kEtiologyCases, [gone = gone_](Connection& c, const Json& row) { applyRemote(c, row, gone.get()); }));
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
  // The report is parsed anew at each read and is not stored in a column of its own. A missing or
  // blank answer leaves it empty, and so does an answer the parser cannot read.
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

// The write check is taken when the call is made, before the deletion runs. The storage pointer is
// handed on as it is and may be null.
QCoro::Task<> OfflineEtiologyRepository::deleteCase(QString id) {
  return consult_rows::softDelete<EtiologyCasesTable>(db_, sync_, kEtiologyCases, permissions_.writeCheck(),
                                                      std::move(id), kTag, storage_);
}

// Nothing is written to the store until the model has answered, so a failure before that leaves no
// trace of the case. The order matters: rights first, then the local picture work, then the
// connection and setup checks, and the model call last of these.
QCoro::Task<EtiologyCase> OfflineEtiologyRepository::submitCase(EtiologyCaseInput input) {
  // Taken before the first await, so that a change of owner at any later point shows up against
  // this stamp.
  const GenerationStamp job = LocalDataGeneration::instance().currentStamp();
  const WriteCheck check = permissions_.writeCheck();
  sync_.assertCanWrite(kEtiologyCases, job);
  co_await consult_rows::requireChartRight(db_, check, input.patientId);
  const QString id = newUuid();
  QList<std::optional<QByteArray>> given;
  // Bytes are matched to paths by position, so they count only when both lists have the same
  // length. With two paths and one byte array, given stays empty and both pictures are read from
  // their files.
  if (input.imageBytes.size() == input.imagePaths.size())
    for (const QByteArray& bytes : input.imageBytes) given.append(bytes);
  const QList<ConsultImage> images = co_await shrunkConsultImages(input.imagePaths, given);
  requireSomeConnection();
  if (!ai_) throw AiAnalysisException::ofKind(AiErrorKind::notConfigured);

  const EtiologyHistory history = input.history.value_or(EtiologyHistory{});
  EtiologyConsultFacts facts;
  facts.chiefComplaint = input.presentingComplaint;
  facts.age = input.patientAge;
  facts.sex = input.patientSex;
  facts.onset = history.onset;
  facts.duration = history.duration;
  facts.severity = history.severity;
  facts.character = history.character;
  facts.existingWork = input.existingWork;
  facts.activeFindings = input.activeFindings;
  facts.chartComplaintIfDifferent = input.chartComplaint;
  facts.plannedTreatments = input.plannedTreatments;
  facts.medicalHistory = input.medicalHistory;
  facts.medications = input.medications;
  facts.allergiesAndAlerts = input.allergies;
  facts.notes = input.notes;
  // The model sees the same shrunk bytes that are stored later. An empty list is allowed here: a
  // case without pictures still goes to the model.
  for (const ConsultImage& image : images) facts.images.append(image.bytes);
  const ConsultPass pass = co_await consultPass(ai_->analyzeEtiology(facts));
  // consultPass sets an error whenever data is empty, so there is always an exception to rethrow.
  if (!pass.data) std::rethrow_exception(pass.error);
  const QString resultText = *pass.text;

  // The model call can take long. Checking before the pictures are stored keeps a job of an older
  // owner from uploading or keeping any.
  co_await requireSameOwner(job);
  const StoredConsultImages stored = co_await storeConsultImages(storage_, images, kTag);
  // Both timestamps of the new row come from this one value, cut to whole seconds, so they start
  // out equal.
  const DateTime now = SyncClock::now().truncatedToSeconds();
  EtiologyCaseRow row{.id = id,
                      .patientId = input.patientId,
                      .presentingComplaint = input.presentingComplaint,
                      .historyJson = std::nullopt,
                      .medicalHistory = input.medicalHistory,
                      .medications = input.medications,
                      .allergies = input.allergies,
                      .resultText = resultText,
                      .imagesJson = std::nullopt,
                      .clinicId = session_.clinicId,
                      .createdAt = now,
                      .updatedAt = now,
                      .deleted = false};
  if (input.history) {
    // A part that was not given is written as JSON null, so a stored history always carries all
    // four keys.
    const auto part = [](const std::optional<QString>& text) { return text ? Json(*text) : Json(nullptr); };
    row.historyJson = toJsonText(Json{{"onset", part(history.onset)},
                                      {"duration", part(history.duration)},
                                      {"severity", part(history.severity)},
                                      {"character", part(history.character)}});
  }
  if (!stored.images.isEmpty()) {
    Json list = Json::array();
    // The type follows the place in the submission, not in this list: index 0 is radiographic and
    // the rest clinical. If the first picture could not be read, the list starts at index 1 and
    // holds only clinical ones.
    for (const StoredConsultImage& image : stored.images)
      list.push_back(Json{{"file_path", image.path}, {"type", image.index == 0 ? "radiographic" : "clinical"}});
    row.imagesJson = toJsonText(list);
  }
  try {
    // Checked a second time because the uploads above may have waited on the network. It sits
    // inside the try so that a change of owner also removes the kept files.
    co_await requireSameOwner(job);
    co_await consult_rows::saveNewCase(sync_, kEtiologyCases, check, row, job);
  } catch (...) {
    // No row names these files once the save has failed, so they would stay on the device for
    // good.
    removeKeptConsultImages(stored, kTag);
    throw;
  }
  // Uploads that just worked are a good moment for the pictures older cases still wait with. After
  // a deferral no pass starts, and the waiting files are left to a later retry.
  if (!stored.deferred) startDetached(retryPendingImageUploads(), kTag, QStringLiteral("pending image pass"));
  co_return toEntity(row);
}

QCoro::Task<int> OfflineEtiologyRepository::retryPendingImageUploads() {
  if (!storage_) co_return 0;
  // The passing_ flag is shared with the helper, so it outlives the repository if a pass is still
  // running.
  co_return co_await consult_rows::uploadWaitingImages<EtiologyCasesTable>(
      db_, *storage_, session_.clinicId, permissions_.writeCheck(), kTag, passing_,
      [this, life = std::weak_ptr<int>(life_)](QString id, QString path, QString url) -> QCoro::Task<bool> {
        // The weak pointer is tested before any member is used, since the repository may have gone
        // during an upload. False means the URL was not recorded.
        if (life.expired()) co_return false;
        co_return co_await saveImageUrl(std::move(id), std::move(path), std::move(url));
      });
}

QCoro::Task<bool> OfflineEtiologyRepository::saveImageUrl(QString caseId, QString path, QString url) {
  // Other keys of an image object stay as they are.
  return consult_rows::saveImageUrl<EtiologyCasesTable>(
      db_, sync_, kEtiologyCases, permissions_.writeCheck(), std::move(caseId), std::move(path), std::move(url),
      [](const std::optional<QString>& imagesJson, const QString& from, const QString& to) -> std::optional<QString> {
        // An empty answer means there is nothing to rewrite: no list, text that is no JSON array,
        // or no entry that still names the path.
        if (!imagesJson || imagesJson->isEmpty()) return std::nullopt;
        auto list = tryParseJson(*imagesJson);
        if (!list || !list->is_array()) return std::nullopt;
        bool any = false;
        // Every entry with the path is changed, so a picture named twice does not keep one stale
        // local path.
        for (Json& image : *list)
          if (image.is_object() && jsonOptString(image, "file_path") == from) {
            image["file_path"] = to;
            any = true;
          }
        if (!any) return std::nullopt;
        return toJsonText(*list);
      });
}

// Runs on the pull's connection. Pictures are noted on two ways out: startPulledRow's callback
// gets the row it removed, and the check at the end catches a row that arrives with its deleted
// flag set.
void OfflineEtiologyRepository::applyRemote(Connection& c, const Json& row, GoneCaseImages* gone) {
  const auto pulled =
      startPulledRow<EtiologyCasesTable>(c, row, {kTag, QStringLiteral("case"), {"created_at"}},
                                         [gone](const QString& id, const std::optional<EtiologyCaseRow>& removed) {
                                           if (gone && removed) gone->note(id, removed->imagesJson);
                                         });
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
  // Only the step from live to deleted counts, so a repeated deletion notes nothing. The paths
  // come from the row as it stood before the write, because the pulled images_json may not name
  // this device's files.
  if (gone && stored && !stored->deleted && change.deleted.value().value_or(false))
    gone->note(pulled->id, stored->imagesJson);
}

}  // namespace qiv
