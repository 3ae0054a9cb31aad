/*
 * Moves the app's own folders from Documents to the support folder, then corrects what still
 * points at the old places. The order matters: moving files notes each one that had to take
 * another name, the database step uses those notes and looks at the disk to see what really left,
 * and the watch folder setting follows last. Trouble with a single entry is logged and passed
 * over, while a wider failure ends the migration with a log line and does not reach the caller.
 */
#include "data/lifecycle/app_storage_migrator.h"

#include "core/errors/app_exception.h"
#include "core/settings/preferences.h"
#include "core/utils/app_logger.h"
#include "core/utils/app_support_dir.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "domain/entities/app_file_folders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <stdexcept>

namespace qiv {

namespace {

const QString kAppStorageMigratorTag = QStringLiteral("Storage");

#ifdef Q_OS_WIN
// Governs both the lookup keys in pathKey and the prefix comparison in the database query, which
// have to treat case alike.
constexpr bool kCaseInsensitivePaths = true;
#else
constexpr bool kCaseInsensitivePaths = false;
#endif

// "<target>.old", or "<target>.old.<n>" when that is taken too.
QString freeOldName(const QString& target) {
  // The extra link test is needed because exists() follows links and says no for a broken one.
  // With a.png.old and a.png.old.1 taken, the result is a.png.old.2.
  QString candidate = target + QStringLiteral(".old");
  for (int n = 1; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
    candidate = target + QStringLiteral(".old.") + QString::number(n);
  return candidate;
}

// The target must be free, since neither rename nor copy replaces a file. If the last delete
// fails, both copies remain and the caller gets an exception.
void moveFile(const QString& file, const QString& target) {
  if (QFile::rename(file, target)) return;
  // Across volumes a rename fails: copy, then delete the source.
  if (!QFile::copy(file, target)) throw std::runtime_error("the file could not be copied");
  if (!QFile::remove(file)) throw std::runtime_error("the moved file could not be removed from its old place");
}

// The key under which a moved file's old path is looked up: the stored path
// may use either separator, and Windows paths ignore case.
QString pathKey(const QString& path) {
  // On Windows both C:\Docs\x\..\A.png and C:/Docs/A.png become c:/docs/a.png, so either spelling
  // finds the same entry.
  const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
  return kCaseInsensitivePaths ? clean.toLower() : clean;
}

// Copies the tree; a file that already exists at the destination is copied
// beside it under a numbered name, so no file is lost, and that name is noted
// in `renamed`. Throws when any file could not be accounted for.
void copyTree(const QString& source, const QString& destination, QHash<QString, QString>& renamed) {
  if (!QDir().mkpath(destination)) throw std::runtime_error("a folder could not be created");
  // Hidden and system entries are listed too, because the caller deletes the source tree
  // afterwards and would lose whatever was left out.
  const QFileInfoList entries =
      QDir(source).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  for (const QFileInfo& entry : entries) {
    const QString target = QDir(destination).filePath(entry.fileName());
    // Stops the whole copy, so moveDir does not get as far as deleting the source folder.
    if (entry.isSymLink()) throw std::runtime_error("a link inside the folder is left in place");
    if (entry.isDir()) {
      copyTree(entry.absoluteFilePath(), target, renamed);
    } else {
      const QString to = QFileInfo::exists(target) ? freeOldName(target) : target;
      if (!QFile::copy(entry.absoluteFilePath(), to)) throw std::runtime_error("a file could not be copied");
      // Only a changed name is noted. Files that kept theirs can be found by swapping the folder
      // prefix.
      if (to != target) renamed.insert(pathKey(entry.absoluteFilePath()), to);
    }
  }
}

}  // namespace

// Only folders with these names are moved; other folders in Documents stay where they are.
QStringList AppStorageMigrator::movedFolders() {
  return {QStringLiteral("radiographs"), QStringLiteral("documents"), QStringLiteral("dicom_incoming"),
          QStringLiteral("demo_images"), QStringLiteral("qiv_logs")};
}

AppStorageMigrator::AppStorageMigrator(QString documents, QString support, Database* database, Preferences& prefs)
    : documents_(std::move(documents)), support_(std::move(support)), database_(database), prefs_(prefs) {}

QCoro::Task<> AppStorageMigrator::run(Database* database, Preferences& prefs, std::function<QString()> documentsDir,
                                      std::function<QString()> supportDir) {
  const QString documents =
      documentsDir ? documentsDir() : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  const QString support = supportDir ? supportDir() : AppSupportDir::get();
  // With either folder unknown no paths can be built, so nothing is touched.
  if (documents.isEmpty() || support.isEmpty()) {
    AppLogger::warning(kAppStorageMigratorTag, QStringLiteral("Storage migration unavailable: ") +
                                                   (documents.isEmpty() ? QStringLiteral("no documents folder")
                                                                        : QStringLiteral("no support folder")));
    co_return;
  }
  // cleanPath drops a trailing separator, and rewriteDbPaths counts on that when it adds its own.
  AppStorageMigrator migrator(QDir::cleanPath(documents), QDir::cleanPath(support), database, prefs);
  co_await migrator.migrate();
}

QCoro::Task<> AppStorageMigrator::migrate() {
  // If both resolve to one place, each file would find itself as an existing target and be renamed
  // to ".old".
  if (AppFileFolders::resolvedPath(documents_) == AppFileFolders::resolvedPath(support_)) co_return;
  std::exception_ptr failure;
  bool moved = false;
  try {
    // moveDir stands on the left of the "or" on purpose: the other way round, the first folder
    // moved would keep the later ones from being tried.
    for (const QString& name : movedFolders()) moved = moveDir(name) || moved;
    co_await rewriteDbPaths();
    remapWatchFolderPref();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      AppLogger::error(kAppStorageMigratorTag, QStringLiteral("Storage migration failed (non-fatal)"), &e);
    } catch (...) {
      AppLogger::error(kAppStorageMigratorTag, QStringLiteral("Storage migration failed (non-fatal)"));
    }
    co_return;
  }
  if (moved)
    AppLogger::info(kAppStorageMigratorTag, QStringLiteral("Moved app files out of Documents into ") + support_);
}

// Returns true when at least one entry was moved. A missing folder, or one that is itself a link,
// is left alone.
bool AppStorageMigrator::moveDir(const QString& name) {
  const QString source = QDir(documents_).filePath(name);
  const QFileInfo sourceInfo(source);
  if (!sourceInfo.isDir() || sourceInfo.isSymLink()) return false;
  const QString destination = QDir(support_).filePath(name);
  if (!QDir().mkpath(destination)) throw std::runtime_error("the destination folder could not be created");
  bool handled = false;
  const QFileInfoList entries =
      QDir(source).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  for (const QFileInfo& entry : entries) {
    const QString target = QDir(destination).filePath(entry.fileName());
    // Caught entry by entry, so one locked file does not hold back the others in its folder.
    try {
      // A link at this level stays behind, which also keeps the old folder from being removed at
      // the end.
      if (entry.isSymLink()) continue;
      if (entry.isDir()) {
        copyTree(entry.absoluteFilePath(), target, renamed_);
        // Reached only after copyTree has copied the whole tree; had it thrown, the source would
        // still be complete.
        if (!QDir(entry.absoluteFilePath()).removeRecursively())
          throw std::runtime_error("the copied folder could not be removed");
      } else if (entry.isFile()) {
        const QString to = QFileInfo::exists(target) ? freeOldName(target) : target;
        moveFile(entry.absoluteFilePath(), to);
        if (to != target) renamed_.insert(pathKey(entry.absoluteFilePath()), to);
      } else {
        continue;
      }
      handled = true;
    } catch (const std::exception& e) {
      AppLogger::warning(kAppStorageMigratorTag, QStringLiteral("Could not move ") + entry.absoluteFilePath() +
                                                     QStringLiteral(": ") + errorLogText(e));
    }
  }
  QDir(documents_).rmdir(name);  // only when empty
  return handled;
}

QCoro::Task<> AppStorageMigrator::rewriteDbPaths() {
  if (!database_) co_return;
  // A path is the documents folder's only when a separator follows it:
  // "Documents2/..." is another folder.
  QStringList prefixes{documents_ + u'/'};
  // Stored paths may use either separator. Where the native one is "/" both prefixes are equal,
  // and the second is not added.
  const QString native = QDir::toNativeSeparators(documents_) + QDir::separator();
  if (!prefixes.contains(native)) prefixes.append(native);
  const QString compare = kCaseInsensitivePaths ? QStringLiteral("lower(substr(local_path, 1, ?)) = lower(?)")
                                                : QStringLiteral("substr(local_path, 1, ?) = ?");
  co_await database_->run(
      [prefixes, compare, support = support_, renamed = renamed_, &schema = database_->schema()](Connection& c) {
        // Both tables are rewritten in one transaction, so a failure does not leave half of the
        // paths changed.
        c.transaction([&](Connection& c) {
          for (const QString& table : {QStringLiteral("radiographs"), QStringLiteral("patient_documents")}) {
            // A table the schema does not know is skipped.
            if (!schema.table(table)) continue;
            for (const QString& prefix : prefixes) {
              const qint64 n = prefix.size();
              const SqlRows rows =
                  c.select(QStringLiteral("SELECT rowid, local_path FROM %1 WHERE local_path IS NOT NULL AND %2")
                               .arg(quoteIdentifier(table), compare),
                           {n, prefix});
              for (const auto& row : rows.rows) {
                const QString path = row[1].toText();
                // A row names the file that holds its bytes: one still in the
                // documents folder (not moved, or its move failed) keeps its path,
                // one moved beside a file of the same name gets that new name, and
                // any other gets the support folder in place of the documents
                // folder (the separator after it stays).
                if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) continue;
                QString moved = renamed.value(pathKey(path));
                // Noted names use "/", so a path stored with backslashes is turned back to the
                // native form.
                if (!moved.isEmpty() && path.contains(u'\\')) moved = QDir::toNativeSeparators(moved);
                // `n` includes the separator, so n - 1 keeps it. With documents /d/Documents, n is
                // 13, and /d/Documents/radiographs/a.png becomes the support folder plus
                // /radiographs/a.png.
                if (moved.isEmpty()) moved = support + path.mid(n - 1);
                c.execute(QStringLiteral("UPDATE %1 SET local_path = ? WHERE rowid = ?").arg(quoteIdentifier(table)),
                          {moved, row[0]});
              }
            }
          }
        });
      });
}

void AppStorageMigrator::remapWatchFolderPref() {
  const QString key = QStringLiteral("radiograph_watch_folder");
  const auto folder = prefs_.getString(key);
  // A path no longer than the documents folder cannot lie inside it, so it is dismissed before any
  // path is resolved.
  if (!folder || folder->size() <= documents_.size()) return;
  if (!AppFileFolders::isStrictlyInside(documents_, *folder)) return;
  // Both sides are resolved first, so that a link in either path does not yield a relative path
  // full of "..". A watch folder radiographs/in under Documents becomes radiographs/in under the
  // support folder.
  const QString relative =
      QDir(AppFileFolders::resolvedPath(documents_)).relativeFilePath(AppFileFolders::resolvedPath(*folder));
  prefs_.setString(key, QDir::cleanPath(QDir(support_).filePath(relative)));
}

}  // namespace qiv
