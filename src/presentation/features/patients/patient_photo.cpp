/*
 * Turns a picked image into a small private JPEG under the temporary folder, deletes such copies
 * again, and uploads photo bytes with a bounded wait. pickImage runs the file dialog and hands the
 * choice to makePickerCopy, whose path the caller later gives to deletePickerCopy. Both copy
 * functions build on pickerRoot, which is how the deletion tells its own files from others. The
 * upload takes bytes and not a path, so it does not need the copy to exist any more.
 */
#include "presentation/features/patients/patient_photo.h"

#include "core/errors/app_exception.h"
#include "core/errors/backend_errors.h"
#include "core/utils/app_logger.h"
#include "core/utils/new_uuid.h"
#include "data/patients/patient_photo.h"
#include "l10n/qt_translations.h"
#include "uikit/files/file_dialogs.h"
#include "uikit/pdf/within_limit.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QStandardPaths>
#include <QUuid>

namespace qiv {

namespace {

const QString kPatientPhotoTag = QStringLiteral("PatientPhoto");
// How long the form waits for the photo to go up.
constexpr std::chrono::seconds kUploadWait{30};

QString pickerRoot() { return QDir::tempPath() + QStringLiteral("/qiv-picked"); }

// A file name the storage accepts: letters, digits, "-" and "_" only.
QString safePart(const QString& text) {
  QString out;
  for (const QChar c : text)
    if (c.isLetterOrNumber() && c.unicode() < 128) out += c;
    else if (c == u'-' || c == u'_') out += c;
  return out;
}

}  // namespace

std::optional<QString> makePickerCopy(const QString& source, int maxWidth, int quality) {
  QImageReader reader(source);
  // Turns the image as its stored orientation asks while it is read, so the width below is
  // measured on the upright picture.
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  // Only the width is limited and the height follows: with a limit of 1000, 4000 x 3000 becomes
  // 1000 x 750, while 800 x 5000 stays as it is.
  if (image.width() > maxWidth) image = image.scaledToWidth(maxWidth, Qt::SmoothTransformation);
  // JPEG has no alpha channel, so see-through parts are laid on white before writing.
  if (image.hasAlphaChannel()) {
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter(&flat).drawImage(0, 0, image);
    image = flat;
  }
  // A new folder for each copy keeps two picks of the same name apart and lets deletePickerCopy
  // remove the folder with its file.
  const QString folder = pickerRoot() + u'/' + newUuid();
  if (!QDir().mkpath(folder)) return std::nullopt;
  // For example "my photo.v2.png" is stored as "myphotov2.jpg"; the part before the extension is
  // cut to 40 characters.
  const QString path = folder + u'/' + safePart(QFileInfo(source).completeBaseName()).left(40) + u'.' +
                       QLatin1String(kPickerCopyExtension);
  QImageWriter writer(path, kPickerCopyExtension);
  writer.setQuality(quality);
  // A failed write can leave a partial file and its new folder behind; this call clears both.
  if (!writer.write(image)) {
    deletePickerCopy(path);
    return std::nullopt;
  }
  return path;
}

void deletePickerCopy(const QString& path) {
  const QFileInfo info(path);
  // Only the picker's own copies are deleted, never a file the user picked.
  if (!info.absoluteFilePath().startsWith(pickerRoot() + u'/')) return;
  // A file that is already gone gives no warning, and its folder is still cleaned up.
  if (info.exists() && !QFile::remove(info.absoluteFilePath()))
    AppLogger::warning(kPatientPhotoTag, QStringLiteral("could not delete a picked photo's copy"));
  QDir folder = info.absoluteDir();
  // The emptiness check matters because the removal is recursive: a folder that still holds other
  // files is kept.
  if (folder.isEmpty()) folder.removeRecursively();
}

QCoro::Task<std::optional<QString>> DesktopPhotoPicker::pickImage(PhotoSource source, int maxWidth, int quality,
                                                                  QWidget* parent) {
  if (source == PhotoSource::camera) co_return std::nullopt;
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  // Qt's own dialog, which takes the app's theme (dark included).
  const std::optional<QString> chosen = AppFileDialog::openFile(
      parent, folder,
      fileGroupName(QStringLiteral("images")) + QStringLiteral(" (*.jpg *.jpeg *.png *.webp *.bmp *.gif)"));
  if (!chosen) co_return std::nullopt;
  co_return makePickerCopy(*chosen, maxWidth, quality);
}

// Only the address of `storage` is captured, so it must outlive the upload itself, not just the 30
// s wait.
QCoro::Task<QString> uploadPatientPhoto(R2StorageDatasource& storage, QByteArray bytes, QString extension) {
  // ".png" becomes "png"; both "" and "." end up as "jpg".
  if (extension.startsWith(u'.')) extension.remove(0, 1);
  if (extension.isEmpty()) extension = QStringLiteral("jpg");
  // The upload may outlast the wait; it keeps its own copy of the photo.
  const auto url = co_await withinLimit<QString>(
      [storage = &storage, bytes, extension]() { return PatientPhoto(*storage).upload(bytes, extension); },
      kUploadWait);
  // An empty result means that the wait ran out, which the caller sees as an exception and not as
  // an empty URL.
  if (!url) throw TimeoutException(QStringLiteral("the photo upload took longer than 30 s"), kUploadWait);
  co_return *url;
}

}  // namespace qiv
