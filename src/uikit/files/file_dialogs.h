#pragma once

// The app's file dialogs: Qt's own dialog rather than the platform's, so it
// takes the app's theme (dark included) and its language (Qt's translations,
// useQtTranslations), and lays out from the right on a right-to-left screen.
// There the folder being shown stays a left-to-right path and the groups of
// files are offered by their names alone: their patterns ("*.jpg *.png")
// would read out of order in a right-to-left line. Each call waits for the
// user; `parent` (the active window when null) is the window it opens over.

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace qiv {

struct AppFileDialog {
  // `start` is the folder shown first, or a file in it that is offered;
  // `filter` lists the groups of files as Qt's dialog takes them
  // ("Images (*.jpg *.png);;CSV (*.csv)"), none: every file. Nothing chosen:
  // none, or no files.
  static std::optional<QString> openFile(QWidget* parent, const QString& start, const QString& filter = {});
  static QStringList openFiles(QWidget* parent, const QString& start, const QString& filter = {});
  static std::optional<QString> existingFolder(QWidget* parent, const QString& start);
  static std::optional<QString> saveFile(QWidget* parent, const QString& start, const QString& filter = {});
};

}  // namespace qiv
