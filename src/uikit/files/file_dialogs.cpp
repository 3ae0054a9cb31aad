#include "uikit/files/file_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QPointer>

namespace qiv {

namespace {

QStringList chosen(QWidget* parent, const QString& start, const QString& filter, QFileDialog::FileMode mode,
                   QFileDialog::AcceptMode accept) {
  // Held by a guard, not on the stack: the window it opens over may close
  // while it waits, and takes the dialog with it.
  QPointer<QFileDialog> dialog =
      new QFileDialog(parent ? parent : QApplication::activeWindow(), QString(), start, filter);
  QFileDialog::Options options = QFileDialog::DontUseNativeDialog;
  if (mode == QFileDialog::Directory) options |= QFileDialog::ShowDirsOnly;
  const bool rightToLeft = dialog->layoutDirection() == Qt::RightToLeft;
  if (rightToLeft) options |= QFileDialog::HideNameFilterDetails;
  dialog->setOptions(options);
  dialog->setFileMode(mode);
  dialog->setAcceptMode(accept);
  // A path reads from the left whatever the screen's direction: laid out from
  // the right, "/home/clinic/" would show as "home/clinic/".
  if (auto* folder = dialog->findChild<QComboBox*>(QStringLiteral("lookInCombo")); folder && rightToLeft)
    folder->setLayoutDirection(Qt::LeftToRight);
  const int answer = dialog->exec();
  if (!dialog) return {};
  const QStringList files = answer == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
  delete dialog;
  return files;
}

std::optional<QString> first(const QStringList& files) {
  if (files.isEmpty() || files.first().isEmpty()) return std::nullopt;
  return files.first();
}

}  // namespace

std::optional<QString> AppFileDialog::openFile(QWidget* parent, const QString& start, const QString& filter) {
  return first(chosen(parent, start, filter, QFileDialog::ExistingFile, QFileDialog::AcceptOpen));
}

QStringList AppFileDialog::openFiles(QWidget* parent, const QString& start, const QString& filter) {
  return chosen(parent, start, filter, QFileDialog::ExistingFiles, QFileDialog::AcceptOpen);
}

std::optional<QString> AppFileDialog::existingFolder(QWidget* parent, const QString& start) {
  return first(chosen(parent, start, QString(), QFileDialog::Directory, QFileDialog::AcceptOpen));
}

std::optional<QString> AppFileDialog::saveFile(QWidget* parent, const QString& start, const QString& filter) {
  return first(chosen(parent, start, filter, QFileDialog::AnyFile, QFileDialog::AcceptSave));
}

}  // namespace qiv
