#pragma once

#include "data/local/database.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace qiv {

class SecureStorage;

enum class CipherKeySource { existing, created };

inline constexpr auto kDatabaseFileName = "qiv_app_secure.db";
inline constexpr auto kCipherKeyStorageKey = "iks_pv_sokrje_mso_y8";

// Where the store lives; empty functions mean the platform's folders.
struct EncryptedStoreFolders {
  std::function<QString()> supportDir;
  std::function<QString()> documentsDir;
  // Whether a clinic's data was ever kept in the store. One that never held
  // any and whose key is gone (the key kept in another secret store than the
  // one asked now) is made anew; without this, no store is ever made anew.
  std::function<bool()> everHeldClinicData;
};

// The key to use, and where it came from. Throws MissingCipherKeyException when
// a database exists whose key is gone: a new key is never minted over it.
std::pair<QString, CipherKeySource> resolveCipherKey(bool dbExists, const std::optional<QString>& stored);
// 32 secure random bytes as URL-safe Base64 with padding (44 characters).
QString mintCipherKey();

// The opener of the encrypted store, for Database/AppDatabase. Runs on the
// first statement: removes the plaintext files of earlier versions, creates
// the support folder, and reads (or mints and stores) the cipher key.
Database::Opener openEncryptedDatabase(SecureStorage& storage, EncryptedStoreFolders folders = {});

// Closes the store within 3 seconds (the limit is for tests); never fails. Does
// nothing when the store was never opened in this process.
QCoro::Task<> closeBeforeExit(Database* database, std::chrono::milliseconds limit = std::chrono::seconds(3));

// Closes the store before the application quits.
class DatabaseExitObserver : public QObject {
 public:
  explicit DatabaseExitObserver(std::function<Database*()> databaseGetter, QObject* parent = nullptr);
  // The app's exit request: awaited before the process ends.
  QCoro::Task<> appExitRequested();

 private:
  std::function<Database*()> getter_;
};

// Runs "SELECT 1"; any failure of the open or the query becomes a DatabaseUnavailableException.
QCoro::Task<> verifyDatabaseOpens(Database& database);

// Whether an error reads like a failure of the platform's secret store.
bool looksLikeKeychainError(const std::exception& error);
bool looksLikeKeychainError(const std::exception_ptr& error);

}  // namespace qiv
