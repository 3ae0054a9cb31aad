/*
 * Prepares the encrypted store's file and key, checks that it opens, and closes it before the
 * application ends. The opener removes old plaintext files, makes the folder and then settles the
 * key, which depends on whether the database file already exists. A stored key is used; a new one
 * is minted only when there is no file or it was cleared away, and otherwise the open fails. On
 * exit, a close is started and the end of the database thread awaited for a limited time.
 */
#include "data/local/encrypted_database.h"

#include "core/security/secure_storage.h"
#include "core/utils/app_logger.h"
#include "core/utils/app_support_dir.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>

namespace qiv {
namespace {

const QString kTag = QStringLiteral("DB");

// Best effort: a failure ends the clean-up quietly and the open goes on. The main file goes first,
// and when it cannot be removed its two companions are left beside it.
void removeLegacyPlaintextDb(const EncryptedStoreFolders& folders) {
  try {
    const QString dir = folders.documentsDir ? folders.documentsDir()
                                             : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (dir.isEmpty()) return;
    for (const char* name : {"qiv_app.sqlite", "qiv_app.sqlite-wal", "qiv_app.sqlite-shm"}) {
      const QString path = QDir(dir).filePath(QLatin1String(name));
      if (QFile::exists(path) && !QFile::remove(path)) return;
    }
  } catch (...) {
  }
}

// `file` is held by value: it is read after the stored key has been awaited.
QCoro::Task<QString> keyFor(SecureStorage& storage, QString file, std::function<bool()> everHeldClinicData) {
  const std::optional<QString> stored = co_await storage.read(QLatin1String(kCipherKeyStorageKey));
  std::pair<QString, CipherKeySource> resolved;
  try {
    resolved = resolveCipherKey(QFile::exists(file), stored);
  } catch (const MissingCipherKeyException&) {
    if (everHeldClinicData && !everHeldClinicData()) {
      // Nothing of a clinic's is in it: a new store loses nothing.
      AppLogger::warning(kTag, QStringLiteral("cipher key missing for a database that never held a clinic's data; "
                                              "made anew (asked: ") +
                                   storage.describe() + u')');
      for (const QString& suffix :
           {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
        if (QFile::exists(file + suffix) && !QFile::remove(file + suffix))
          throw AppException(QStringLiteral("Could not remove the unreadable empty local database"));
      resolved = resolveCipherKey(false, std::nullopt);
    } else {
      // Made anew because the one thrown by resolveCipherKey does not say which store was asked.
      const MissingCipherKeyException missing(storage.describe());
      AppLogger::error(kTag, QStringLiteral("cipher key missing for an existing database"), &missing);
      throw missing;
    }
  }
  // The new key is stored before it is returned, so a failed write stops the open before a
  // database is encrypted with a key that was not kept.
  if (resolved.second == CipherKeySource::created)
    co_await storage.write(QLatin1String(kCipherKeyStorageKey), resolved.first);
  // Worded without "key:", which the log's scrub reads as a secret after its name.
  AppLogger::info(kTag, resolved.second == CipherKeySource::created ? QStringLiteral("cipher key created")
                                                                    : QStringLiteral("cipher key found"));
  co_return resolved.first;
}

bool textLooksLikeKeychain(const QString& text) {
  // The needles must stay in lower case, as the text is lowered first: "errSecItemNotFound"
  // matches through "errsec".
  const QString lower = text.toLower();
  for (const char* needle :
       {"keychain", "keystore", "secure storage", "secure_storage", "securestorage", "-34018", "-25300", "errsec"})
    if (lower.contains(QLatin1String(needle))) return true;
  return false;
}

}  // namespace

std::pair<QString, CipherKeySource> resolveCipherKey(bool dbExists, const std::optional<QString>& stored) {
  // A stored value of blanks only counts as missing, so with a database file present it throws
  // instead of being used as a key.
  const QString trimmed = stored ? stored->trimmed() : QString();
  if (!trimmed.isEmpty()) return {trimmed, CipherKeySource::existing};
  if (!dbExists) return {mintCipherKey(), CipherKeySource::created};
  throw MissingCipherKeyException();
}

QString mintCipherKey() {
  // Thirty-two bytes are ten groups of three, giving 40 characters, and two bytes over, giving
  // three more and one "=": 44.
  QByteArray bytes(32, Qt::Uninitialized);
  auto* rng = QRandomGenerator::system();
  for (auto& b : bytes) b = char(rng->bounded(256));
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
}

namespace {

QCoro::Task<ConnectionSetup> openStore(SecureStorage& storage, EncryptedStoreFolders folders) {
  removeLegacyPlaintextDb(folders);
  const QString dir = folders.supportDir ? folders.supportDir() : AppSupportDir::get();
  if (!QDir().mkpath(dir)) throw AppException(QStringLiteral("Could not create the application support folder"));
  const QString file = QDir(dir).filePath(QLatin1String(kDatabaseFileName));
  const QString key = co_await keyFor(storage, file, folders.everHeldClinicData);
  co_return ConnectionSetup{file, key.toUtf8()};
}

}  // namespace

Database::Opener openEncryptedDatabase(SecureStorage& storage, EncryptedStoreFolders folders) {
  // The storage is held by reference and must outlive the opener; the folders are copied into the
  // coroutine, which may be suspended while the key is read.
  return [&storage, folders] { return openStore(storage, folders); };
}

QCoro::Task<> closeBeforeExit(Database* database, std::chrono::milliseconds limit) {
  if (!database || !database->workerStarted()) co_return;
  try {
    QPointer<Database> guard = database;
    // A QCoro task starts at once, so the close is already under way here; it is not awaited,
    // since that wait would have no limit.
    auto closing = database->close();
    bool done = database->workerExited();
    // Waits only while the thread is still running, since an exited signal emitted earlier would
    // be missed and the whole limit spent.
    if (!done) {
      auto exited = qCoro(database, &Database::exited, limit);
      done = bool(co_await exited);
    }
    if (!guard) co_return;
    if (done) AppLogger::info(kTag, QStringLiteral("closed before exit"));
    else AppLogger::warning(kTag, QStringLiteral("close before exit took over 3 s"));
  } catch (const std::exception& e) {
    AppLogger::failure(kTag, QStringLiteral("close before exit failed"), e);
  }
}

DatabaseExitObserver::DatabaseExitObserver(std::function<Database*()> databaseGetter, QObject* parent)
    : QObject(parent), getter_(std::move(databaseGetter)) {}

QCoro::Task<> DatabaseExitObserver::appExitRequested() { co_await closeBeforeExit(getter_ ? getter_() : nullptr); }

QCoro::Task<> verifyDatabaseOpens(Database& database) {
  std::exception_ptr failure;
  try {
    co_await database.run([](Connection& c) { c.scalar(QStringLiteral("SELECT 1")); });
  } catch (const DatabaseUnavailableException&) {
    // Passed on as it is, so that the cause is not wrapped twice.
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) throw DatabaseUnavailableException(failure);
}

bool looksLikeKeychainError(const std::exception& error) { return textLooksLikeKeychain(errorText(error)); }

bool looksLikeKeychainError(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return looksLikeKeychainError(e);
  } catch (...) {
  }
  return false;
}

}  // namespace qiv
