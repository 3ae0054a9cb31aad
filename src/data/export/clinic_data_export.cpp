/*
 * Produces an export in two forms that share the same right, the same record bundle and the same
 * audit note. buildEverything packs records and files into a ZIP under a partial name and hands it
 * over when finished; present gets the records as JSON bytes from prepare and delivers them. In
 * both, the note is written after the content is complete and before anything is handed over, so a
 * failed note stops the export.
 */
#include "data/export/clinic_data_export.h"

#include "core/errors/app_exception.h"
#include "core/utils/clinic_clock.h"
#include "data/access/permissions.h"
#include "data/export/clinic_export_zip.h"
#include "data/local/database.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"

#include <QDir>
#include <QFile>

namespace qiv {

ClinicDataExport::ClinicDataExport(Deps deps) : deps_(std::move(deps)) {}

bool ClinicDataExport::mayExport() const {
  // Without a session or permissions the answer is no. requireExporter relies on this, and the
  // code that runs after it uses both pointers unchecked.
  if (!deps_.session || !deps_.session->isAdmin() || !deps_.permissions) return false;
  // Holding a right is not enough: one narrowed to a doctor's own patients would not cover the
  // whole clinic that the bundle reads.
  for (const Capability c : {Capability::clinicalChartRead, Capability::imagingRead})
    if (!deps_.permissions->can(c) || deps_.permissions->narrowedByDoctorScope(c)) return false;
  return true;
}

void ClinicDataExport::requireExporter() const {
  if (!mayExport()) throw ClinicExportNeedsAdmin();
}

QString ClinicDataExport::exportFilename(const QString& clinicId, const DateTime& at, const QString& extension) {
  QString clinic = ExportFile::safeSegment(clinicId);
  // safeSegment gives "_" for nothing; the name then runs straight to the stamp.
  if (clinicId.trimmed().isEmpty()) clinic.clear();
  else clinic += u'-';
  // The clinic's day and time, as its staff read them.
  const DateTime::Fields f = ClinicClock::wall(at).fields();
  // Pads to two digits, so 9:07:02 gives "090702" and the names of one clinic sort by time.
  const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QChar(u'0')); };
  return QStringLiteral("clinic-export-") + clinic + QString::number(f.year) + two(f.month) + two(f.day) + u'-' +
         two(f.hour) + two(f.minute) + two(f.second) + u'.' + extension;
}

QCoro::Task<ExportSyncState> ClinicDataExport::currentSyncState() {
  co_return co_await ClinicDataExportService::syncStateOf(*deps_.sync, *deps_.database);
}

// Call requireExporter first, as both callers do. The sync state is read before the records, so
// its counts describe the moment just before them.
QCoro::Task<Json> ClinicDataExport::bundle(DateTime exportedAt) {
  ExportBundleFacts facts;
  facts.appVersion = deps_.appVersion;
  facts.clinicId = deps_.session->clinicId;
  facts.exportedAt = exportedAt;
  // Not needed to export: without this right the bundle holds only the member's own audit rows.
  facts.mayReadWholeAudit = deps_.permissions->can(Capability::auditRead);
  facts.userId = deps_.session->userId;
  facts.syncState = co_await currentSyncState();
  co_return co_await ClinicDataExportService::buildBundle(*deps_.database, std::move(facts));
}

QCoro::Task<> ClinicDataExport::recordExport() {
  co_await deps_.sync->recordAuditNote(deps_.session->clinicId, QStringLiteral("clinic_data"), deps_.session->clinicId,
                                       deps_.session->userId);
}

QCoro::Task<ClinicExportResult> ClinicDataExport::buildEverything(CancelToken cancel,
                                                                  ClinicExportProgressWatch* progress) {
  requireExporter();
  // One instant serves the file name, the bundle, the archive and the work folder, so they all
  // agree.
  const DateTime now = deps_.now ? deps_.now() : DateTime::now();
  const QString clinicId = deps_.session ? deps_.session->clinicId : QString();
  if (!deps_.placeProduced) throw AppException(QStringLiteral("no place to save the export"));
  const QString name = exportFilename(clinicId, now, QStringLiteral("zip"));
  const QDir share(deps_.scratchRoot());
  // Made where only this user reads it; it reaches the downloads folder whole or not at all.
  const QString partPath = share.filePath(name + QStringLiteral(".part"));
  // The stamp in microseconds keeps the work folders of separate runs apart.
  const QString workDir = share.filePath(QStringLiteral("export-files-%1").arg(now.microsecondsSinceEpoch()));

  if (progress) progress->publish({ClinicExportStage::records, 0, 0});
  Json document = co_await bundle(now);
  const QList<ExportFile> files = co_await ClinicExportFiles::collect(*deps_.database, clinicId);

  ClinicExportArchive archive(deps_.signDownload, deps_.timers);
  if (deps_.localFileGate) archive.setLocalFileGate(deps_.localFileGate);
  // Shared because a callback stored in a std::function has to be copyable. The archive asks for
  // the document through it, with the report on the packed files, and the summary goes into the
  // JSON.
  auto shared = std::make_shared<Json>(std::move(document));
  ExportFilesReport report = co_await archive.write(
      partPath, now, files, progress,
      [shared](const ExportFilesReport& done) -> QCoro::Task<QByteArray> {
        // Moves the document out, so the callback can deliver it only once.
        Json full = ClinicDataExportService::withFiles(std::move(*shared), done.toSummaryJson());
        co_return co_await ClinicDataExportService::encodeOnWorker(std::move(full));
      },
      workDir, cancel);

  std::exception_ptr failure;
  QString finalPath;
  try {
    co_await recordExport();
    // An earlier export of that name is replaced.
    finalPath = deps_.placeProduced(partPath, name);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // Whether the note or the move failed, the partial ZIP is removed before the error goes on to
    // the caller.
    QFile::remove(partPath);
    std::rethrow_exception(failure);
  }
  co_return ClinicExportResult{finalPath, std::move(report)};
}

// Encoding comes before the note, so a document that cannot be encoded leaves no note of an
// export.
QCoro::Task<std::pair<QByteArray, QString>> ClinicDataExport::prepare(DateTime exportedAt) {
  requireExporter();
  Json document = co_await bundle(exportedAt);
  QByteArray bytes = co_await ClinicDataExportService::encodeOnWorker(std::move(document));
  co_await recordExport();
  co_return std::pair<QByteArray, QString>(std::move(bytes),
                                           exportFilename(deps_.session->clinicId, exportedAt, QStringLiteral("json")));
}

QCoro::Task<QString> ClinicDataExport::present() {
  const DateTime now = deps_.now ? deps_.now() : DateTime::now();
  // Checked before prepare, so no export is put on record when there is nowhere to deliver it.
  if (!deps_.deliver) throw AppException(QStringLiteral("no place to save the export"));
  auto [bytes, name] = co_await prepare(now);
  co_return deps_.deliver(bytes, name);
}

}  // namespace qiv
