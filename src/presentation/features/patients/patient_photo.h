#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QWidget;

namespace qiv {

class R2StorageDatasource;

// Where a photo is picked from.
enum class PhotoSource { camera, gallery };

// The app's image picker, in place of a platform one: it hands back a
// private copy of one picked image, scaled down to a width, which the caller
// deletes with deletePickerCopy once it has read it.
class PhotoPicker {
 public:
  virtual ~PhotoPicker() = default;
  virtual bool hasCamera() const = 0;
  // The private copy's path; none when nothing was picked.
  virtual QCoro::Task<std::optional<QString>> pickImage(PhotoSource source, int maxWidth, int quality,
                                                        QWidget* parent) = 0;
};

// The desktop's picker: the gallery is an open-file dialog over the user's
// pictures; a desktop without a camera service gives nothing for the camera.
class DesktopPhotoPicker : public PhotoPicker {
 public:
  bool hasCamera() const override { return false; }
  QCoro::Task<std::optional<QString>> pickImage(PhotoSource source, int maxWidth, int quality,
                                                QWidget* parent) override;
};

// The one format of the picker's copies, whatever the picked file was: the
// extension its uploads carry.
inline constexpr char kPickerCopyExtension[] = "jpg";

// Reads an image file and writes its private copy as a JPEG at `quality`, at
// most `maxWidth` wide (never enlarged; a transparent image on white), in a
// folder of its own under the temporary folder. None when the file is no
// readable image.
std::optional<QString> makePickerCopy(const QString& source, int maxWidth, int quality);
// Deletes a private copy and its folder when that is left empty; failures
// are only logged.
void deletePickerCopy(const QString& path);

// Stores a patient photo in the clinic's object storage ("jpg" when the
// picked file had no extension) and answers the URL the patient row keeps;
// the form waits 30 s at most. Throws on any failure.
QCoro::Task<QString> uploadPatientPhoto(R2StorageDatasource& storage, QByteArray bytes, QString extension);

}  // namespace qiv
