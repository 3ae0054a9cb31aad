#include "presentation/features/patients/patient_photo.h"

#include "backend/backend_client.h"
#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/json.h"

#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QStandardPaths>
#include <QUuid>

namespace qiv {

namespace {

const QString kPatientPhotoTag = QStringLiteral("PatientPhoto");
// The address and the transfer together stay within the form's 30 s.
constexpr std::chrono::seconds kSignLimit{10};
constexpr std::chrono::seconds kUploadLimit{20};

QString pickerRoot() { return QDir::tempPath() + QStringLiteral("/qiv-picked"); }

QString contentTypeOf(const QString& extension) {
  const QString e = extension.toLower();
  if (e == u"jpg" || e == u"jpeg") return QStringLiteral("image/jpeg");
  if (e == u"png" || e == u"webp" || e == u"gif" || e == u"bmp" || e == u"tiff") return QStringLiteral("image/") + e;
  return QStringLiteral("application/octet-stream");
}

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
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  if (image.width() > maxWidth) image = image.scaledToWidth(maxWidth, Qt::SmoothTransformation);
  if (image.hasAlphaChannel()) {
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter(&flat).drawImage(0, 0, image);
    image = flat;
  }
  const QString folder = pickerRoot() + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces);
  if (!QDir().mkpath(folder)) return std::nullopt;
  const QString path = folder + u'/' + safePart(QFileInfo(source).completeBaseName()).left(40) + u'.' +
                       QLatin1String(kPickerCopyExtension);
  QImageWriter writer(path, kPickerCopyExtension);
  writer.setQuality(quality);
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
  if (info.exists() && !QFile::remove(info.absoluteFilePath()))
    AppLogger::warning(kPatientPhotoTag, QStringLiteral("could not delete a picked photo's copy"));
  QDir folder = info.absoluteDir();
  if (folder.isEmpty()) folder.removeRecursively();
}

QCoro::Task<std::optional<QString>> DesktopPhotoPicker::pickImage(PhotoSource source, int maxWidth, int quality,
                                                                  QWidget* parent) {
  if (source == PhotoSource::camera) co_return std::nullopt;
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  // Qt's own dialog, which takes the app's theme (dark included).
  const QString chosen = QFileDialog::getOpenFileName(parent, QString(), folder,
                                                      QStringLiteral("Images (*.jpg *.jpeg *.png *.webp *.bmp *.gif)"),
                                                      nullptr, QFileDialog::DontUseNativeDialog);
  if (chosen.isEmpty()) co_return std::nullopt;
  co_return makePickerCopy(chosen, maxWidth, quality);
}

QCoro::Task<QString> uploadPatientPhoto(BackendClient& client, QString patientId, QByteArray bytes, QString extension) {
  if (extension.startsWith(u'.')) extension.remove(0, 1);
  if (extension.isEmpty()) extension = QStringLiteral("jpg");
  const QString contentType = contentTypeOf(extension);
  const QString name = safePart(patientId).left(64) + u'-' + QUuid::createUuid().toString(QUuid::Id128) + u'.' +
                       safePart(extension).left(8);
  FunctionOptions options;
  options.call.timeout = kSignLimit;
  const FunctionResponse signedUrl = co_await client.functions().invoke(
      QStringLiteral("generate-r2-upload-url"),
      Json{{"filename", name}, {"contentType", contentType}, {"purpose", "patient-photos"}}, options);
  const QString uploadUrl = jsonString(signedUrl.data, "uploadUrl");
  const QString publicUrl = jsonString(signedUrl.data, "publicUrl");
  if (uploadUrl.isEmpty() || publicUrl.isEmpty()) throw AppException(QStringLiteral("No upload address was given."));
  co_await client.storage().putSigned(QUrl(uploadUrl), std::move(bytes), contentType,
                                      std::chrono::duration_cast<std::chrono::milliseconds>(kUploadLimit));
  co_return publicUrl;
}

}  // namespace qiv
