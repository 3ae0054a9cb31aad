/*
 * Decides where a document's file can be had and how it may open, then carries that out. The free
 * functions judge the document's paths, extension and names; DocumentFiles::handOver gets a file
 * through localCopy and passes it to the opener or to a place the user picks. localCopy throws on
 * disk errors, and handOver turns those into a logged false.
 */
#include "presentation/features/documents/document_files.h"

#include "core/utils/app_logger.h"
#include "data/documents/document_storage.h"
#include "presentation/features/documents/stored_files.h"
#include "uikit/pdf/pdf_export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <chrono>

namespace qiv {

namespace {

const QString kDocumentFilesTag = QStringLiteral("Documents");
constexpr std::chrono::milliseconds kFetchLimit{60000};

}  // namespace

// A recorded path alone isn't enough: when the file has since been removed, or the path names a
// folder, the document counts as having no local file.
bool documentHasLocalFile(const PatientDocument& document) {
  return document.localPath && !document.localPath->isEmpty() && QFileInfo(*document.localPath).isFile();
}

bool documentHasRemote(const PatientDocument& document) {
  return document.remoteUrl && !document.remoteUrl->trimmed().isEmpty();
}

DocumentAvailability documentAvailability(const PatientDocument& document, bool hasLocal) {
  if (hasLocal)
    return documentHasRemote(document) ? DocumentAvailability::everywhere : DocumentAvailability::waitingToUpload;
  return documentHasRemote(document) ? DocumentAvailability::cloudOnly : DocumentAvailability::otherDevice;
}

bool opensWithDefaultProgram(const QString& extension) {
  return FileHandover::opensWithSystemProgram(QStringLiteral("file.") + extension);
}

DocumentOpenRoute documentOpenRoute(const PatientDocument& document, bool hasLocal) {
  if (!hasLocal && !documentHasRemote(document)) return DocumentOpenRoute::notOnThisDevice;
  // Pictures go to the viewer whether the file is local or remote, so this comes before the
  // extension check that would send them to another program.
  if (document.isImage()) return DocumentOpenRoute::imageViewer;
  return opensWithDefaultProgram(document.extension()) ? DocumentOpenRoute::osDefaultApp : DocumentOpenRoute::saveCopy;
}

QString documentShareName(const PatientDocument& document) {
  static const QRegularExpression unsafe(QStringLiteral("[^\\p{L}\\p{N}_-]+"),
                                         QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression edges(QStringLiteral("^_+|_+$"));
  const QString extension = DocumentStorage::safeExtension(document.extension());
  const qsizetype dot = document.fileName.lastIndexOf(u'.');
  QString base = dot < 0 ? document.fileName : document.fileName.left(dot);
  // Each run of other characters becomes one "_", and those at the ends go: "X-ray (left).jpg" has
  // the base "X-ray (left)", then "X-ray_left_", then "X-ray_left".
  base.replace(unsafe, QStringLiteral("_"));
  base.remove(edges);
  if (base.isEmpty()) base = QStringLiteral("document");
  if (base.size() > 80) base = base.left(80);
  return base + u'.' + extension;
}

QString documentDisplayName(const PatientDocument& document) {
  return document.title.isEmpty() ? document.fileName : document.title;
}

DocumentFiles::DocumentFiles(ObjectFileStore* store, std::shared_ptr<FileOpener> opener, SaveTarget saveTarget)
    : store_(store), opener_(std::move(opener)), saveTarget_(std::move(saveTarget)) {}

QCoro::Task<std::optional<QString>> DocumentFiles::localCopy(PatientDocument document) {
  if (documentHasLocalFile(document)) co_return document.localPath;
  const auto folder = DocumentStorage::sharedCopyDirPath(document.id);
  // Without a remote address, or without a folder for this id, there is nothing to fetch or
  // nowhere to put it; that is none, not an error.
  if (!documentHasRemote(document) || !folder) co_return std::nullopt;
  const auto bytes = co_await signatureBytes(store_, document.remoteUrl, kFetchLimit);
  if (!bytes) co_return std::nullopt;
  if (!QDir().mkpath(*folder)) throw std::runtime_error("the folder of the copy could not be made");
  const QString path = QDir(*folder).filePath(documentShareName(document));
  // QSaveFile writes to a temporary file and renames it on commit, so a failed or interrupted
  // write never leaves half a document under the final name.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit())
    throw std::runtime_error("the copy could not be written: " + file.errorString().toStdString());
  co_return path;
}

QCoro::Task<bool> DocumentFiles::handOver(PatientDocument document, DocumentOpenRoute route,
                                          std::function<bool()> stillWanted) {
  try {
    const auto path = co_await localCopy(document);
    if (!path) co_return false;
    // An unwanted result counts as handed over, so the caller shows no failure notice for it. A
    // cancelled save below does the same.
    if (stillWanted && !stillWanted()) co_return true;
    switch (route) {
      case DocumentOpenRoute::osDefaultApp:
        // The safe kinds only: a file of any other kind is never started by the desktop.
        if (!opensWithDefaultProgram(QFileInfo(*path).suffix())) co_return false;
        co_return opener_ && opener_->open(*path);
      case DocumentOpenRoute::saveCopy: {
        if (!saveTarget_) co_return false;
        const auto target = saveTarget_(documentShareName(document));
        if (!target) co_return true;
        // QFile::copy refuses to overwrite, so a file already at the chosen place has to go first.
        if (QFileInfo::exists(*target) && !QFile::remove(*target))
          throw std::runtime_error("the earlier file could not be replaced");
        if (!QFile::copy(*path, *target)) throw std::runtime_error("the copy could not be saved");
        co_return true;
      }
      // These routes have no hand-over; the page deals with them before calling.
      case DocumentOpenRoute::imageViewer:
      case DocumentOpenRoute::notOnThisDevice: co_return false;
    }
  } catch (const std::exception& e) {
    AppLogger::info(kDocumentFilesTag, QStringLiteral("open failed: ") + QString::fromUtf8(e.what()));
  }
  co_return false;
}

}  // namespace qiv
