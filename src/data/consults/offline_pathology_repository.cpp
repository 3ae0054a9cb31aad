/*
 * Stores pathology consults locally and syncs them, with the shared row helpers doing the reads,
 * deletes and upload passes. A submission orders and shrinks its pictures, asks the model twice,
 * settles the two answers into one text and saves that text beside the sections parsed from it.
 * Each picture's index ties its bytes to its descriptor from labelling through to the stored list.
 * The owner of the local data is checked after the model calls and again after the uploads. Pulled
 * rows enter through applyRemote, which also notes the pictures of cases they delete.
 */
#include "data/consults/offline_pathology_repository.h"

#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/new_uuid.h"
#include "data/consults/consult_case_rows.h"
#include "data/consults/consult_submission.h"
#include "data/consults/gone_case_images.h"
#include "data/local/tables/pathology_cases_table.h"
#include "data/session/clinic_session.h"
#include "data/sync/pulled_row_start.h"
#include "domain/ai/ai_action_scope.h"
#include "domain/ai/ai_analysis.h"
#include "domain/ai/ai_error.h"
#include "domain/consults/consult_report_parsing.h"
#include "domain/entities/entity_json.h"

#include <QUuid>
#include <algorithm>

namespace qiv {
namespace {

// One name serves as the sync key, the handler's table and the table the change watches look for.
const QString kCases = QString::fromLatin1(PathologyRepository::kRemoteTable);

// Reads the stored JSON array of diagnoses. Missing text, text that does not parse and JSON of
// another shape all give an empty list.
QList<QString> differentialOf(const std::optional<QString>& text) {
  QList<QString> out;
  if (!text) return out;
  const auto list = tryParseJson(*text);
  if (!list || !list->is_array()) return out;
  for (const Json& e : *list) {
    // One entry of another type discards the whole list: an array of "A" and 3 gives nothing, not
    // just "A".
    if (!e.is_string()) return {};
    out.append(QString::fromStdString(e.get<std::string>()));
  }
  return out;
}

// Two passes, one after the other: a second opinion is asked only when the
// first answered, readably or not. Each runs in its pass of the action.
QCoro::Task<std::pair<ConsultPass, ConsultPass>> twoPasses(AiAnalysisDatasource* ai, PathologyConsultFacts facts,
                                                           AiActionContext action) {
  // Holds its own copies of the pointer and the facts, and lives in this coroutine's frame, so
  // both passes read the same facts. The returned task turns a failed call into a ConsultPass
  // value.
  const auto once = [ai, facts](AiActionContext scope) {
    AppLogger::info(OfflinePathologyRepository::kTag,
                    QStringLiteral("consult pass %1 of %2").arg(scope.pass.value_or(0)).arg(scope.actionId));
    return consultPass(ai->analyzePathology(facts));
  };
  ConsultPass first = co_await AiActionScope::pass<ConsultPass>(action, 0, once);
  // Any failure other than an unreadable answer, such as being offline, ends the action here
  // without a second call.
  if (!first.data && !isUnreadableAnswer(first.error)) std::rethrow_exception(first.error);
  // A failure of this pass is not thrown but returned, so that a good first answer can still be
  // used alone.
  ConsultPass second = co_await AiActionScope::pass<ConsultPass>(action, 1, once);
  co_return std::pair<ConsultPass, ConsultPass>{std::move(first), std::move(second)};
}

}  // namespace

OfflinePathologyRepository::OfflinePathologyRepository(Database& db, SyncContract& sync, ClinicSession& session,
                                                       Permissions& permissions, AiAnalysisDatasource* ai,
                                                       ObjectFileStore* storage)
    : db_(db), sync_(sync), session_(session), permissions_(permissions), ai_(ai), storage_(storage) {
  // The handler captures this shared pointer and not the repository, so it can still note pictures
  // for as long as the sync side holds it.
  gone_ = std::make_shared<GoneCaseImages>(db_, kCases, kTag);
  sync_.registerHandler(std::make_shared<FunctionSyncHandler>(
      kCases, [gone = gone_](Connection& c, const Json& row) { applyRemote(c, row, gone.get()); }));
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
  // imagePaths repeats the paths of images in the same order, so the two lists always agree for a
  // stored case.
  for (const PathologyImageInfo& image : out.images) out.imagePaths.append(image.filePath);
  // A report that parses but has no structured content is dropped as well, which lets the stored
  // sections below take its place.
  if (row.resultText && !row.resultText->trimmed().isEmpty())
    if (auto report = parsePathologyReport(*row.resultText); report && report->hasStructuredContent())
      out.report = std::move(report);
  // An answer that no longer reads keeps the sections stored beside it.
  if (!out.report && (row.findings || row.impression || row.differentialJson || row.recommendations)) {
    PathologyReport report;
    report.findings = row.findings;
    report.impression = row.impression;
    // The sections are taken as they are, so a report built here may have some of them empty; one
    // non-null column is enough to build it.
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

// The write check is taken when the call is made, before the deletion runs. The storage pointer is
// handed on as it is and may be null.
QCoro::Task<> OfflinePathologyRepository::deleteCase(QString id) {
  return consult_rows::softDelete<PathologyCasesTable>(db_, sync_, kCases, permissions_.writeCheck(), std::move(id),
                                                       kTag, storage_);
}

// Nothing is written to the store until the model has answered, so a failure before that leaves no
// trace of the case. The pictures come either with descriptors or as bare paths, and the code
// below tells the two apart by whether descriptors is empty.
QCoro::Task<PathologyCase> OfflinePathologyRepository::submitCase(PathologyCaseInput input) {
  // Taken before the first await, so that a change of owner at any later point shows up against
  // this stamp.
  const GenerationStamp job = LocalDataGeneration::instance().currentStamp();
  const WriteCheck check = permissions_.writeCheck();
  sync_.assertCanWrite(kCases, job);
  co_await consult_rows::requireChartRight(db_, check, input.patientId);
  const QString id = newUuid();

  QList<PathologyImageDescriptor> descriptors = input.images;
  // A stable sort keeps the given order among equal values: sort orders 2, 1, 1 put the second
  // picture first, then the third, then the first.
  std::stable_sort(descriptors.begin(), descriptors.end(),
                   [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
  QList<QString> paths = input.imagePaths;
  QList<std::optional<QByteArray>> given;
  // Descriptors win over imagePaths when both are given. Paths and bytes are built from the sorted
  // list in step, so one position means the same picture in all three lists.
  if (!descriptors.isEmpty()) {
    paths.clear();
    for (const PathologyImageDescriptor& d : descriptors) {
      paths.append(d.path);
      given.append(d.bytes);
    }
  }
  const QList<ConsultImage> images = co_await shrunkConsultImages(paths, given);
  // A pathology case needs a picture. Unreadable files are skipped one by one, so this is reached
  // only when none was left, or none was given.
  if (images.isEmpty())
    throw AiAnalysisException(AiErrorKind::unknown, QStringLiteral("No readable images to analyze."));
  requireSomeConnection();
  if (!ai_) throw AiAnalysisException::ofKind(AiErrorKind::notConfigured);

  PathologyConsultFacts facts;
  facts.reason = input.reasonForStudy;
  facts.age = input.patientAge;
  facts.sex = input.patientSex;
  facts.medicalHistory = input.medicalHistory;
  facts.medications = input.medications;
  facts.allergiesAndAlerts = input.allergies;
  facts.existingWork = input.existingWork;
  facts.activeFindings = input.activeFindings;
  facts.chartComplaint = input.chartComplaint;
  facts.plannedTreatments = input.plannedTreatments;
  // The clinical note reaches the model as additional information and is also stored in the row
  // under its own name.
  facts.additionalInfo = input.clinicalNote;
  QStringList labels;
  for (const ConsultImage& image : images) {
    facts.images.append(image.bytes);
    if (descriptors.isEmpty()) {
      labels.append(image.index == 0 ? QStringLiteral("Radiographic") : QStringLiteral("Clinical"));
    } else {
      // The index is the position in the sorted descriptors, not in images. If the second of three
      // files is missing, the second shrunk picture has index 2 and takes the third descriptor;
      // counting through images would give it the wrong label.
      const PathologyImageDescriptor& d = descriptors.at(image.index);
      const QString caption = d.caption.value_or(QString()).trimmed();
      // A type of "Clinical" with the caption "left side" gives "Clinical: left side"; a missing
      // or blank caption gives the type alone.
      labels.append(caption.isEmpty() ? d.type : d.type + QStringLiteral(": ") + caption);
    }
  }
  // One label was added for each picture in the same loop, so labels and images match by position.
  facts.imageLabels = labels;

  // Both passes run inside one action. The lambda copies the pointer and the facts, so it does not
  // depend on the repository while the model works.
  const auto [first, second] = co_await AiActionScope::run<std::pair<ConsultPass, ConsultPass>>(
      std::nullopt, QStringLiteral("pathology"),
      [ai = ai_, facts](AiActionContext action) { return twoPasses(ai, facts, std::move(action)); });
  QString resultText;
  // Two readable answers are merged and encoded anew; with one, its text is stored as the model
  // gave it. With none, the first error is known to be an unreadable answer, since twoPasses
  // throws any other. The second error is thrown if it says more, for example offline; if it is
  // unreadable too, the first one is.
  if (first.data && second.data) resultText = encodeAiConsult(mergeConsultConsensus(*first.data, *second.data));
  else if (first.data) resultText = *first.text;
  else if (second.data) resultText = *second.text;
  else std::rethrow_exception(isUnreadableAnswer(second.error) ? first.error : second.error);
  // May be empty even though the answer counted as a consult. The case is then saved with its text
  // and without the separate sections.
  const std::optional<PathologyReport> report = parsePathologyReport(resultText);

  // Checked before the pictures are stored, so that a job of an older owner neither uploads nor
  // keeps any.
  co_await requireSameOwner(job);
  const StoredConsultImages stored = co_await storeConsultImages(storage_, images, kTag);
  QList<PathologyImageInfo> infos;
  for (const StoredConsultImage& image : stored.images) {
    if (descriptors.isEmpty()) {
      // Without descriptors the type follows the place in the submission: index 0 is radiographic,
      // the rest clinical. The index also becomes the sort order, so a skipped picture leaves a
      // gap.
      infos.append({image.path, image.index == 0 ? QStringLiteral("radiographic") : QStringLiteral("clinical"),
                    std::nullopt, image.index});
    } else {
      const PathologyImageDescriptor& d = descriptors.at(image.index);
      // The caller's own sort order is stored, not the position after sorting, so orders of 10 and
      // 20 stay 10 and 20.
      infos.append({image.path, d.type, d.caption, d.sortOrder});
    }
  }
  const DateTime now = SyncClock::now().truncatedToSeconds();
  PathologyCaseRow row{.id = id,
                       .patientId = input.patientId,
                       .clinicalNote = input.clinicalNote,
                       .reasonForStudy = input.reasonForStudy,
                       .patientAge = input.patientAge,
                       .patientSex = input.patientSex,
                       .resultText = resultText,
                       .findings = report ? report->findings : std::nullopt,
                       .impression = report ? report->impression : std::nullopt,
                       .differentialJson = std::nullopt,
                       .recommendations = report ? report->recommendations : std::nullopt,
                       .imagesJson = std::nullopt,
                       .clinicId = session_.clinicId,
                       .createdAt = now,
                       .updatedAt = now,
                       .deleted = false};
  // An empty differential leaves the column null instead of storing an empty array.
  if (report && !report->differential.isEmpty()) {
    Json list = Json::array();
    for (const QString& d : report->differential) list.push_back(d);
    row.differentialJson = toJsonText(list);
  }
  if (!infos.isEmpty()) row.imagesJson = PathologyImageInfo::encodeList(infos);
  try {
    // Checked again because the uploads above may have waited on the network. It sits inside the
    // try so that a change of owner also removes the kept files.
    co_await requireSameOwner(job);
    co_await consult_rows::saveNewCase(sync_, kCases, check, row, job);
  } catch (...) {
    // No row names these files once the save has failed, so they would stay on the device for
    // good.
    removeKeptConsultImages(stored, kTag);
    throw;
  }
  // Uploads that just worked are followed by a pass over the pictures older cases still wait with.
  // After a deferral no pass starts.
  if (!stored.deferred) startDetached(retryPendingImageUploads(), kTag, QStringLiteral("pending image pass"));
  co_return toEntity(row);
}

QCoro::Task<int> OfflinePathologyRepository::retryPendingImageUploads() {
  // Without storage nothing can be uploaded, and the dereference below needs the pointer.
  if (!storage_) co_return 0;
  co_return co_await consult_rows::uploadWaitingImages<PathologyCasesTable>(
      db_, *storage_, session_.clinicId, permissions_.writeCheck(), kTag, passing_,
      [this, life = std::weak_ptr<int>(life_)](QString id, QString path, QString url) -> QCoro::Task<bool> {
        // Tested before any member is used, since the repository may have gone during an upload.
        // False means the URL was not recorded.
        if (life.expired()) co_return false;
        co_return co_await saveImageUrl(std::move(id), std::move(path), std::move(url));
      });
}

QCoro::Task<bool> OfflinePathologyRepository::saveImageUrl(QString caseId, QString path, QString url) {
  return consult_rows::saveImageUrl<PathologyCasesTable>(
      db_, sync_, kCases, permissions_.writeCheck(), std::move(caseId), std::move(path), std::move(url),
      [](const std::optional<QString>& imagesJson, const QString& from, const QString& to) -> std::optional<QString> {
        QList<PathologyImageInfo> images = PathologyImageInfo::decodeList(imagesJson);
        bool any = false;
        // Every entry with the path is changed, so a picture named twice does not keep one stale
        // local path.
        for (PathologyImageInfo& image : images)
          if (image.filePath == from) {
            image.filePath = to;
            any = true;
          }
        // An empty answer means no entry names the path any more, so there is no new list to
        // store.
        if (!any) return std::nullopt;
        return PathologyImageInfo::encodeList(images);
      });
}

// Runs on the pull's connection. Pictures are noted on two ways out: startPulledRow's callback
// gets the row it removed, and the check at the end catches a row that arrives with its deleted
// flag set.
void OfflinePathologyRepository::applyRemote(Connection& c, const Json& row, GoneCaseImages* gone) {
  const auto pulled =
      startPulledRow<PathologyCasesTable>(c, row, {kTag, QStringLiteral("case"), {"created_at"}},
                                          [gone](const QString& id, const std::optional<PathologyCaseRow>& removed) {
                                            if (gone && removed) gone->note(id, removed->imagesJson);
                                          });
  if (!pulled) return;
  const auto& stored = pulled->stored;
  // A pulled row without a clinic keeps the stored one; a row that is new here gets an empty
  // string.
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
  // Only the step from live to deleted counts, so a repeated deletion notes nothing. The paths
  // come from the row as it stood before the write, because the pulled images_json may not name
  // this device's files.
  if (gone && stored && !stored->deleted && change.deleted.value().value_or(false))
    gone->note(pulled->id, stored->imagesJson);
}

}  // namespace qiv
