#pragma once

// The system's dialogs that choose what a radiology page takes in: files,
// a folder to watch, a place to save, and pictures from an image picker.
// The desktop ones are below; tests give their own.

#include "core/errors/app_exception.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

// A group of files a dialog offers: no extensions means any file.
struct FileDialogFilter {
  QString label;
  QStringList extensions;
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // The chosen files, several allowed; empty when cancelled. Throws on failure.
  virtual QStringList openFiles(const QList<FileDialogFilter>& filters,
                                const std::optional<QString>& initialDirectory) = 0;
  virtual std::optional<QString> pickFolder() = 0;
  virtual std::optional<QString> saveFile(const QString& suggestedName) = 0;
};

// A platform failure of the picker, with its code ("no_available_camera",
// "camera_access_denied", "photo_access_denied", ...).
class ImagePickerException : public AppException {
 public:
  ImagePickerException(QString code, QString message) : AppException(message), code_(std::move(code)) {}
  const QString& code() const { return code_; }

 private:
  QString code_;
};

enum class ImagePickSource { gallery, camera };

class ImagePicker {
 public:
  virtual ~ImagePicker() = default;
  // The picked picture's path; none when cancelled. Throws ImagePickerException.
  virtual std::optional<QString> pickImage(ImagePickSource source) = 0;
  // Removes a copy the picker made for the app; the user's own files stay.
  virtual void deletePickerCopy(const QString& path) = 0;
};

// The desktop's file dialogs.
class SystemFileDialogs final : public FileDialogs {
 public:
  QStringList openFiles(const QList<FileDialogFilter>& filters,
                        const std::optional<QString>& initialDirectory) override;
  std::optional<QString> pickFolder() override;
  std::optional<QString> saveFile(const QString& suggestedName) override;
};

// A desktop has no picker of its own: the gallery is an image dialog over
// the user's own files (no copies), and there is no camera.
class DesktopImagePicker final : public ImagePicker {
 public:
  explicit DesktopImagePicker(FileDialogs& dialogs) : dialogs_(dialogs) {}
  std::optional<QString> pickImage(ImagePickSource source) override;
  void deletePickerCopy(const QString&) override {}

 private:
  FileDialogs& dialogs_;
};

// The image dialog's group: jpg, jpeg, png, bmp, tif, tiff.
FileDialogFilter imageFileFilter();

}  // namespace qiv
