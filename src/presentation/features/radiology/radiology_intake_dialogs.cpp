#include "presentation/features/radiology/radiology_intake_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QStandardPaths>

namespace qiv {
namespace {

QString dialogFilter(const QList<FileDialogFilter>& filters) {
  QStringList groups;
  for (const FileDialogFilter& f : filters) {
    if (f.extensions.isEmpty()) {
      groups << f.label + QStringLiteral(" (*)");
      continue;
    }
    QStringList patterns;
    for (const QString& e : f.extensions) patterns << QStringLiteral("*.") + e << QStringLiteral("*.") + e.toUpper();
    groups << f.label + QStringLiteral(" (") + patterns.join(u' ') + u')';
  }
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
  return QFileDialog::getOpenFileNames(QApplication::activeWindow(), QString(),
                                       initialDirectory.value_or(picturesFolder()), dialogFilter(filters), nullptr,
                                       QFileDialog::DontUseNativeDialog);
}

std::optional<QString> SystemFileDialogs::pickFolder() {
  const QString folder =
      QFileDialog::getExistingDirectory(QApplication::activeWindow(), QString(), picturesFolder(),
                                        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  return folder.isEmpty() ? std::nullopt : std::optional<QString>(folder);
}

std::optional<QString> SystemFileDialogs::saveFile(const QString& suggestedName) {
  const QString path = QFileDialog::getSaveFileName(QApplication::activeWindow(), QString(),
                                                    QDir(picturesFolder()).filePath(suggestedName), QString(), nullptr,
                                                    QFileDialog::DontUseNativeDialog);
  return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

std::optional<QString> DesktopImagePicker::pickImage(ImagePickSource source) {
  if (source == ImagePickSource::camera)
    throw ImagePickerException(QStringLiteral("no_available_camera"), QStringLiteral("this computer has no camera"));
  const QStringList files = dialogs_.openFiles({imageFileFilter()}, std::nullopt);
  return files.isEmpty() ? std::nullopt : std::optional<QString>(files.first());
}

}  // namespace qiv
