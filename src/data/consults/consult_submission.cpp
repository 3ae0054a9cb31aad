/*
 * Turns a submission's pictures and its model call into values a repository can save. A caller
 * shrinks the pictures, checks the connection, runs the model call through consultPass, then
 * stores the same shrunk bytes. Each picture's index travels from shrinking through storing, so a
 * caller can still match it to its input after others dropped out. When the row cannot be saved
 * afterwards, the caller hands the stored list to removeKeptConsultImages.
 */
#include "data/consults/consult_submission.h"

#include "core/errors/app_exception.h"
#include "core/imaging/image_compression.h"
#include "core/utils/app_logger.h"
#include "core/utils/image_mime.h"
#include "data/consults/consult_image_store.h"
#include "data/imaging/object_file_store.h"
#include "data/local/database_errors.h"
#include "domain/ai/ai_error.h"
#include "domain/consults/pathology_image_info.h"

#include <QFile>
#include <QNetworkInformation>

namespace qiv {

QCoro::Task<ConsultPass> consultPass(QCoro::Task<QString> call) {
  ConsultPass pass;
  try {
    pass.text = co_await std::move(call);
  } catch (...) {
    pass.error = std::current_exception();
    co_return pass;
  }
  // The text is set before parsing, so an unreadable answer leaves with both its text and an
  // error, while data stays empty.
  pass.data = tryParseCompleteAiConsult(*pass.text);
  if (!pass.data) pass.error = std::make_exception_ptr(nonAnswerFailure());
  co_return pass;
}

AiAnalysisException nonAnswerFailure() {
  return AiAnalysisException(AiErrorKind::unknown,
                             QStringLiteral("The AI answer could not be read. Please try again."));
}

// An exception_ptr can only be inspected by rethrowing it; a null pointer, another kind or another
// exception type all end in false.
bool isUnreadableAnswer(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const AiAnalysisException& e) {
    return e.kind() == AiErrorKind::unknown;
  } catch (...) {
  }
  return false;
}

void requireSomeConnection() {
  // Qt answers null here while no backend is loaded, which passes as online.
  const QNetworkInformation* info = QNetworkInformation::instance();
  if (info && info->reachability() == QNetworkInformation::Reachability::Disconnected)
    throw AiAnalysisException(AiErrorKind::offline,
                              QStringLiteral("No internet connection. Please check your network and try again."));
}

QCoro::Task<> requireSameOwner(GenerationStamp job) {
  if (co_await LocalDataGeneration::instance().staleOnceSettled(job)) throw LocalDataChangedException();
}

QCoro::Task<QList<ConsultImage>> shrunkConsultImages(QList<QString> paths, QList<std::optional<QByteArray>> given) {
  QList<ConsultImage> out;
  for (int i = 0; i < paths.size(); ++i) {
    QByteArray bytes;
    if (i < given.size() && given.at(i)) {
      bytes = *given.at(i);
    } else {
      QFile file(paths.at(i));
      if (!file.exists() || !file.open(QIODevice::ReadOnly)) continue;
      bytes = file.readAll();
    }
    // The index is the place in paths, not in the result: with the second of three files missing,
    // the result holds indices 0 and 2.
    out.append(ConsultImage{i, co_await compressImageForUpload(std::move(bytes), 1024)});
  }
  co_return out;
}

QString consultImageExtension(const QByteArray& bytes) {
  // The shrunk bytes are re-encoded (JPEG), so the source file's extension
  // would misname them.
  return QStringLiteral(".") + imageMimeFor(bytes).section(u'/', 1);
}

QCoro::Task<StoredConsultImages> storeConsultImages(ObjectFileStore* storage, QList<ConsultImage> images, QString tag) {
  StoredConsultImages out;
  try {
    for (const ConsultImage& image : images) {
      const QString extension = consultImageExtension(image.bytes);
      if (!out.deferred) {
        if (!storage) {
          out.deferred = true;
          AppLogger::info(tag, QStringLiteral("image upload deferred: no storage on this device"));
        } else {
          try {
            // A failed upload appends nothing and falls through to keep() below, so the picture
            // still gets one entry. With three pictures and the second failing, the first has a
            // URL and the other two have local paths.
            out.images.append({image.index, co_await storage->uploadBytes(image.bytes, extension)});
            continue;
          } catch (const std::exception& e) {
            out.deferred = true;
            AppLogger::info(tag, QStringLiteral("image upload deferred: ") + errorText(e));
          }
        }
      }
      out.images.append({image.index, ConsultImageStore::keep(image.bytes, extension)});
    }
  } catch (...) {
    // No case will name them.
    removeKeptConsultImages(out, tag);
    throw;
  }
  co_return out;
}

void removeKeptConsultImages(const StoredConsultImages& stored, const QString& tag) {
  QStringList kept;
  // URLs are filtered out here, since removeKept logs the paths that are no kept pictures.
  for (const StoredConsultImage& image : stored.images)
    if (PathologyImageInfo::isLocalConsultImage(image.path)) kept.append(image.path);
  ConsultImageStore::removeKept(kept, tag);
}

}  // namespace qiv
