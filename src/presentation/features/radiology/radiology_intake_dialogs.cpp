/*
 * Turns file groups into Qt filter strings and opens the desktop's dialogs through AppFileDialog,
 * with the pictures folder as the default start. The image picker goes through the FileDialogs it
 * was given, so a gallery pick is an ordinary image dialog.
 */
#include "presentation/features/radiology/radiology_intake_dialogs.h"

#include "l10n/qt_translations.h"
#include "uikit/files/file_dialogs.h"

#include <QDir>
#include <QStandardPaths>

namespace qiv {
namespace {

QString dialogFilter(const QList<FileDialogFilter>& filters) {
  QStringList groups;
  for (const FileDialogFilter& f : filters) {
    if (f.extensions.isEmpty()) {
      groups << fileGroupName(f.label) + QStringLiteral(" (*)");
      continue;
    }
    QStringList patterns;
    // Each extension is listed in lower and upper case for systems that match case: "jpg" gives
    // "*.jpg *.JPG".
    for (const QString& e : f.extensions) patterns << QStringLiteral("*.") + e << QStringLiteral("*.") + e.toUpper();
    groups << fileGroupName(f.label) + QStringLiteral(" (") + patterns.join(u' ') + u')';
  }
  // Qt separates the groups of one filter string by two semicolons.
  return groups.join(QStringLiteral(";;"));
}

QString picturesFolder() { return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation); }

}  // namespace

FileDialogFilter imageFileFilter() {
  return {QStringLiteral("images"),
          {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("bmp"),
           QStringLiteral("tif"), QStringLiteral("tiff")}};
}

QStringList SystemFileDialogs::openFiles(const QList<FileDialogFilter>& filters,
                                         const std::optional<QString>& initialDirectory) {
  // The pictures folder is used only when no directory is given; an empty string counts as given.
  return AppFileDialog::openFiles(nullptr, initialDirectory.value_or(picturesFolder()), dialogFilter(filters));
}

std::optional<QString> SystemFileDialogs::pickFolder() {
  return AppFileDialog::existingFolder(nullptr, picturesFolder());
}

std::optional<QString> SystemFileDialogs::saveFile(const QString& suggestedName) {
  return AppFileDialog::saveFile(nullptr, QDir(picturesFolder()).filePath(suggestedName));
}

std::optional<QString> DesktopImagePicker::pickImage(ImagePickSource source) {
  if (source == ImagePickSource::camera)
    throw ImagePickerException(QStringLiteral("no_available_camera"), QStringLiteral("this computer has no camera"));
  const QStringList files = dialogs_.openFiles({imageFileFilter()}, std::nullopt);
  // The dialog allows several files, but a pick is one picture: the first is used and the others
  // are ignored.
  return files.isEmpty() ? std::nullopt : std::optional<QString>(files.first());
}

}  // namespace qiv
