#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <functional>

namespace qiv {

class Database;
class Preferences;

// Moves the app's files from the documents folder of earlier versions to the
// support folder, rewrites the local paths rows hold and remaps the watch
// folder preference. Runs at every start; does nothing once the old folders
// are gone. Never fails.
class AppStorageMigrator {
 public:
  // Folder names moved, in order.
  static QStringList movedFolders();

  // Empty functions mean the platform's folders.
  static QCoro::Task<> run(Database* database, Preferences& prefs, std::function<QString()> documentsDir = {},
                           std::function<QString()> supportDir = {});

  AppStorageMigrator(QString documents, QString support, Database* database, Preferences& prefs);
  QCoro::Task<> migrate();

 private:
  bool moveDir(const QString& name);
  QCoro::Task<> rewriteDbPaths();
  void remapWatchFolderPref();

  QString documents_;
  QString support_;
  Database* database_;
  Preferences& prefs_;
  // Old path (as keyed by the migrator) -> the path a file was moved to when a
  // file of its name was already at the destination.
  QHash<QString, QString> renamed_;
};

}  // namespace qiv
