#include "data/local/encrypted_database.h"
#include "core/monitoring/expected_failure.h"
#include "core/security/secure_storage.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "data/local/connection.h"
#include "support/qstring_printer.h"
#include "support/store_unit.h"
#include "test_tables.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <future>
#include <optional>

namespace qiv::test {
namespace {

class FailingStorage : public SecureStorage {
 public:
  QCoro::Task<std::optional<QString>> read(QString) override {
    throw AppException("Keychain read failed: errSecInteractionNotAllowed");
    co_return std::nullopt;
  }
  QCoro::Task<> write(QString, QString) override { co_return; }
  QCoro::Task<> remove(QString) override { co_return; }
};

bool logged(const QString& text) {
  for (const auto& line : AppLogger::recentLines())
    if (line.contains(text)) return true;
  return false;
}

class EncryptedDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(support_.isValid());
    ASSERT_TRUE(documents_.isValid());
    AppLogger::resetForTesting();
  }
  void TearDown() override { AppLogger::resetForTesting(); }

  std::unique_ptr<Database> open(SecureStorage& storage) {
    return std::make_unique<Database>(
        openEncryptedDatabase(storage,
                              {[p = support_.path()] { return p; }, [p = documents_.path()] { return p; }, {}}),
        testSchema());
  }
  QString file() const { return QDir(support_.path()).filePath(kDatabaseFileName); }
  static void write(Database& db, const QString& id, const QString& title) {
    test::onStore(db, [&](Connection& c) {
      c.insert(ItemRow{.id = id, .clinicId = "c1", .title = title, .updatedAt = DateTime::now()});
    });
  }
  static QStringList titles(Database& db) {
    return test::onStore(db, [](Connection& c) {
      QStringList out;
      for (const auto& row : c.selectRows<ItemsTable>("ORDER BY id")) out << row.title.value_or(QString());
      return out;
    });
  }

  QTemporaryDir support_;
  QTemporaryDir documents_;
  InMemorySecureStorage storage_;
};

TEST_F(EncryptedDatabaseTest, FreshDeviceMintsKeyThenReopensTheEncryptedFile) {
  auto db = open(storage_);
  write(*db, "a", "Zebrafish Wellington");
  const auto key = test::waitFor(storage_.read(kCipherKeyStorageKey));
  ASSERT_TRUE(key);
  EXPECT_EQ(key->size(), 44);
  EXPECT_TRUE(logged("cipher key created"));
  EXPECT_FALSE(logged(*key));
  test::waitFor(closeBeforeExit(db.get()));
  EXPECT_TRUE(db->workerExited());
  EXPECT_TRUE(logged("closed before exit"));
  EXPECT_THROW(write(*db, "b", "after close"), AppException);
  db.reset();

  // Nothing of the row, the schema or SQLite's header is readable in the file.
  QFile f(file());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  // 4096-byte cipher pages: a new store of two tables and an index spans several of them.
  EXPECT_EQ(bytes.size() % 4096, 0);
  EXPECT_GE(bytes.size(), 4 * 4096);
  EXPECT_FALSE(bytes.contains("Zebrafish"));
  EXPECT_FALSE(bytes.contains("CREATE TABLE"));
  EXPECT_FALSE(bytes.startsWith("SQLite format 3"));
  // Without the key the file is not a database.
  EXPECT_THROW(Connection::open(file(), {}), SqliteException);

  AppLogger::resetForTesting();
  auto again = open(storage_);
  EXPECT_EQ(titles(*again), QStringList{"Zebrafish Wellington"});
  EXPECT_TRUE(logged("cipher key found"));
  EXPECT_EQ(test::waitFor(storage_.read(kCipherKeyStorageKey)), key);
}

TEST_F(EncryptedDatabaseTest, CommitsGoToAnEncryptedWriteAheadLog) {
  auto db = open(storage_);
  write(*db, "a", "Zebrafish Wellington");
  EXPECT_EQ(test::onStore(*db, [](Connection& c) { return c.scalar("PRAGMA journal_mode").toText(); }), "wal");
  EXPECT_EQ(test::onStore(*db, [](Connection& c) { return c.scalar("PRAGMA synchronous").toInteger(); }), 2)
      << "every commit is synced";
  // While the store is open the committed row lives in the log, encrypted.
  QFile wal(file() + "-wal");
  ASSERT_TRUE(wal.open(QIODevice::ReadOnly));
  const QByteArray bytes = wal.readAll();
  EXPECT_GT(bytes.size(), 0);
  EXPECT_FALSE(bytes.contains("Zebrafish"));
}

// A table of about 4 MB, twice the default cache: a pass that meets its pages
// again decrypts them again, unless a large cache is kept for the passes.
TEST_F(EncryptedDatabaseTest, ALargeCacheKeepsAPassesPagesDecryptedOnceAndIsGivenBackAfterTheLastPass) {
  auto db = open(storage_);
  test::waitFor(db->transaction([](Connection& c) {
    const QString title(1000, u'x');
    for (int i = 0; i < 4000; ++i)
      c.insert(ItemRow{.id = QString::number(i), .clinicId = "c1", .title = title, .updatedAt = DateTime::now()});
  }));
  test::onStore(*db, [](Connection& c) {
    // Pages read from the file (and decrypted) by a second reading of every row.
    const auto missesAgain = [&c] {
      const auto readAll = [&c] { c.scalar("SELECT count(*) FROM items WHERE title <> ''"); };
      readAll();
      int misses = 0, highest = 0;
      sqlite3_db_status(c.handle(), SQLITE_DBSTATUS_CACHE_MISS, &misses, &highest, 1);
      readAll();
      sqlite3_db_status(c.handle(), SQLITE_DBSTATUS_CACHE_MISS, &misses, &highest, 1);
      return misses;
    };
    const auto cacheBytes = [&c] {
      int used = 0, highest = 0;
      sqlite3_db_status(c.handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
      return used;
    };
    const qint64 before = c.scalar("PRAGMA cache_size").toInteger();
    EXPECT_GT(missesAgain(), 500);

    c.beginLargeCache();
    c.beginLargeCache();
    EXPECT_EQ(c.scalar("PRAGMA cache_size").toInteger(), -Connection::kLargeCacheKiB);
    EXPECT_EQ(missesAgain(), 0);
    EXPECT_GT(cacheBytes(), 4 * 1000 * 1000);
    c.endLargeCache();  // one pass still runs
    EXPECT_EQ(missesAgain(), 0);
    c.endLargeCache();
    EXPECT_EQ(c.scalar("PRAGMA cache_size").toInteger(), before);
    EXPECT_LT(cacheBytes(), 3 * 1000 * 1000) << "the pages beyond the default size are freed";
    EXPECT_GT(missesAgain(), 500);
    c.endLargeCache();  // an end without a pass changes nothing
    EXPECT_EQ(c.scalar("PRAGMA cache_size").toInteger(), before);
  });
}

// About 8 MB of rows written in units of their own, as a download's pages
// are: with a pass's large cache the log grows past them before it is copied
// into the file; without, it is copied (and begun again) every thousand pages.
TEST_F(EncryptedDatabaseTest, ALargeCachesPassCopiesTheLogIntoTheFileSeldomer) {
  auto db = open(storage_);
  const auto logPagesAfterWriting = [&](bool held) {
    test::onStore(*db, [held](Connection& c) {
      c.executeScript("PRAGMA wal_checkpoint(TRUNCATE)");
      if (held) c.beginLargeCache();
    });
    const QString title(1000, u'x');
    for (int page = 0; page < 40; ++page)
      test::waitFor(db->transaction([&](Connection& c) {
        for (int i = 0; i < 200; ++i)
          c.insert(ItemRow{.id = QStringLiteral("%1-%2-%3").arg(held).arg(page).arg(i),
                           .clinicId = "c1",
                           .title = title,
                           .updatedAt = DateTime::now()});
      }));
    if (held) test::onStore(*db, [](Connection& c) { c.endLargeCache(); });
    return QFileInfo(file() + QStringLiteral("-wal")).size() / 4096;
  };
  EXPECT_LT(logPagesAfterWriting(false), 1500);
  EXPECT_GT(logPagesAfterWriting(true), 1800);
}

TEST_F(EncryptedDatabaseTest, WrongKeyFailsTheOpenAndLeavesTheFile) {
  write(*open(storage_), "a", "kept");
  QFile f(file());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray before = f.readAll();
  f.close();

  InMemorySecureStorage other;
  test::waitFor(other.write(kCipherKeyStorageKey, mintCipherKey()));
  auto db = open(other);
  try {
    test::waitFor(verifyDatabaseOpens(*db));
    FAIL() << "a wrong key must not open the store";
  } catch (const DatabaseUnavailableException& e) {
    EXPECT_TRUE(e.text().startsWith("DatabaseUnavailableException: "));
    EXPECT_NE(e.causeAs<SqliteException>(), nullptr);
  }
  // The failure is remembered by this connection.
  EXPECT_THROW(titles(*db), SqliteException);
  db.reset();
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
}

TEST_F(EncryptedDatabaseTest, StoredKeyIsTrimmedAndAQuoteIsKeptAsPartOfTheKey) {
  test::waitFor(storage_.write(kCipherKeyStorageKey, "  it's a key  "));
  write(*open(storage_), "a", "quoted");
  EXPECT_EQ(test::waitFor(storage_.read(kCipherKeyStorageKey)), "  it's a key  ");  // not rewritten
  EXPECT_NO_THROW(Connection::open(file(), "it's a key"));
  EXPECT_THROW(Connection::open(file(), "it''s a key"), SqliteException);
}

TEST_F(EncryptedDatabaseTest, BlankKeyIsReplacedOnlyWhenNoDatabaseExists) {
  test::waitFor(storage_.write(kCipherKeyStorageKey, "   "));
  write(*open(storage_), "a", "x");
  EXPECT_EQ(test::waitFor(storage_.read(kCipherKeyStorageKey))->size(), 44);

  test::waitFor(storage_.write(kCipherKeyStorageKey, ""));
  const qint64 size = QFileInfo(file()).size();
  auto db = open(storage_);
  try {
    test::waitFor(verifyDatabaseOpens(*db));
    FAIL() << "a database whose key is gone must not open";
  } catch (const DatabaseUnavailableException& e) {
    EXPECT_NE(e.causeAs<MissingCipherKeyException>(), nullptr);
    EXPECT_FALSE(looksLikeKeychainError(e.cause()));
  }
  EXPECT_TRUE(logged("cipher key missing for an existing database"));
  EXPECT_EQ(test::waitFor(storage_.read(kCipherKeyStorageKey)), "");
  EXPECT_EQ(QFileInfo(file()).size(), size);
}

// A store whose key another secret store holds (the demo's keyring, asked
// no more) is made anew when it never held a clinic's data, and refused,
// naming the store that was asked, when it did.
TEST_F(EncryptedDatabaseTest, AStoreWithoutItsKeyIsMadeAnewOnlyWhenItNeverHeldAClinicsData) {
  write(*open(storage_), "a", "kept");
  const qint64 size = QFileInfo(file()).size();
  ASSERT_GT(size, 0);
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "held a clinic's data" : "never held any");
    InMemorySecureStorage other;  // asked now; the key is in storage_
    auto db = std::make_unique<Database>(
        openEncryptedDatabase(other, {[p = support_.path()] { return p; }, [p = documents_.path()] { return p; },
                                      [held] { return held; }}),
        testSchema());
    if (held) {
      try {
        test::waitFor(verifyDatabaseOpens(*db));
        FAIL() << "a store that held a clinic's data must not be made anew";
      } catch (const DatabaseUnavailableException& e) {
        const auto* missing = e.causeAs<MissingCipherKeyException>();
        ASSERT_NE(missing, nullptr);
        EXPECT_EQ(missing->store(), other.describe());
        EXPECT_TRUE(e.causeText().contains(other.describe())) << e.causeText().toStdString();
      }
      EXPECT_EQ(QFileInfo(file()).size(), size) << "the file is left as it was";
      EXPECT_FALSE(test::waitFor(other.read(kCipherKeyStorageKey)));
    } else {
      EXPECT_TRUE(titles(*db).isEmpty()) << "a new, empty store";
      EXPECT_TRUE(test::waitFor(other.read(kCipherKeyStorageKey)));
      EXPECT_TRUE(logged("never held a clinic's data"));
    }
  }
}

TEST_F(EncryptedDatabaseTest, SecureStorageFailureIsReportedAsUnavailable) {
  FailingStorage failing;
  auto db = open(failing);
  try {
    test::waitFor(verifyDatabaseOpens(*db));
    FAIL() << "the open must fail";
  } catch (const DatabaseUnavailableException& e) {
    EXPECT_TRUE(e.text().startsWith("DatabaseUnavailableException: "));
    EXPECT_TRUE(e.causeText().contains("Keychain read failed"));
    EXPECT_TRUE(looksLikeKeychainError(e.cause()));
  }
  EXPECT_FALSE(QFile::exists(file()));
}

TEST_F(EncryptedDatabaseTest, LegacyPlaintextFilesAreRemovedAtOpen) {
  for (const char* name : {"qiv_app.sqlite", "qiv_app.sqlite-wal", "qiv_app.sqlite-shm", "other.txt"}) {
    QFile f(QDir(documents_.path()).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
  }
  write(*open(storage_), "a", "x");
  EXPECT_EQ(QDir(documents_.path()).entryList(QDir::Files), QStringList{"other.txt"});
  EXPECT_TRUE(QFile::exists(file()));
}

TEST_F(EncryptedDatabaseTest, CloseBeforeExitDoesNothingWhenNeverOpened) {
  auto db = open(storage_);
  test::waitFor(closeBeforeExit(db.get()));
  test::waitFor(closeBeforeExit(nullptr));
  EXPECT_FALSE(db->workerStarted());
  EXPECT_TRUE(AppLogger::recentLines().isEmpty());
  EXPECT_FALSE(QFile::exists(file()));
}

TEST_F(EncryptedDatabaseTest, CloseBeforeExitGivesUpOnAStuckUnit) {
  auto db = open(storage_);
  write(*db, "a", "x");
  auto release = std::make_shared<std::promise<void>>();
  auto stuck = db->run([gate = release->get_future().share()](Connection&) { gate.wait(); });
  // The unit holds until released below: coming back at all is giving up.
  test::waitFor(closeBeforeExit(db.get(), std::chrono::milliseconds(50)));
  EXPECT_FALSE(db->workerExited());
  EXPECT_TRUE(logged("close before exit took over 3 s"));
  release->set_value();
  test::waitFor(std::move(stuck));
}

// A unit asked for once the store is closing (the app quits) is cut short,
// and the log says so in one line; a statement that fails is still an error.
TEST_F(EncryptedDatabaseTest, AUnitAfterTheCloseIsLoggedAsCutShortAndAFailingOneAsAnError) {
  auto db = open(storage_);
  write(*db, "a", "x");
  std::exception_ptr failed;
  try {
    test::onStore(*db, [](Connection& c) { c.execute("INSERT INTO no_such_table VALUES (1)"); });
  } catch (...) {
    failed = std::current_exception();
  }
  test::waitFor(closeBeforeExit(db.get()));
  std::exception_ptr cutShort;
  try {
    write(*db, "b", "after close");
  } catch (...) {
    cutShort = std::current_exception();
  }
  ASSERT_TRUE(failed);
  ASSERT_TRUE(cutShort);
  EXPECT_EQ(expectedFailureOf(cutShort), ExpectedFailure::cancelled);
  EXPECT_EQ(expectedFailureOf(failed), std::nullopt);

  const struct Case {
    const char* name;
    std::exception_ptr error;
    int errorBlocks;
    const char* line;
  } cases[] = {
      {"after the close", cutShort, 0, "[QIV/Home] ℹ️  home read failed — cancelled: The local database is closed"},
      {"a failing statement", failed, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int errorBlocks = 0;
    AppLogger::setErrorSink(
        [&](const QString&, const QString&, const QString&, const QString&, const QString&) { ++errorBlocks; });
    AppLogger::failure(QStringLiteral("Home"), QStringLiteral("home read failed"), c.error);
    AppLogger::setErrorSink({});
    EXPECT_EQ(errorBlocks, c.errorBlocks);
    if (c.line)
      EXPECT_TRUE(AppLogger::recentLines().last().endsWith(QString::fromUtf8(c.line)))
          << AppLogger::recentLines().last().toStdString();
  }
}

TEST_F(EncryptedDatabaseTest, UnitsRunInPostingOrderAndTransactionsAreOneUnit) {
  auto db = open(storage_);
  std::vector<QCoro::Task<int>> tasks;
  std::vector<int> order;
  for (int i = 0; i < 40; ++i)
    tasks.push_back(db->run([i, &order](Connection& c) {
      order.push_back(i);
      c.insert(CountersCompanion{.name = QString::number(i), .value = i});
      return i;
    }));
  for (int i = 0; i < 40; ++i) EXPECT_EQ(test::waitFor(std::move(tasks[size_t(i)])), i);
  std::vector<int> expected(40);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(order, expected);

  // A unit that fails halfway in a transaction leaves nothing behind.
  EXPECT_THROW(test::waitFor(db->transaction([](Connection& c) {
                 c.execute("DELETE FROM counters");
                 c.insert(CountersCompanion{.id = 100, .name = "x"});
                 c.insert(CountersCompanion{.id = 100, .name = "duplicate key"});
               })),
               SqliteException);
  EXPECT_EQ(test::onStore(*db, [](Connection& c) { return c.scalar("SELECT count(*) FROM counters").toInteger(); }),
            40);
}

// A flow still waiting on a unit when its store is destroyed (the session's
// services torn down with it) must not go on: its next step would post to the
// freed store. Its frames are freed instead, the awaited ones with the flow's
// own. A closed store that still exists answers with the failure.
struct StoreWaitSeen {
  bool resumed = false;
  bool failed = false;
  int framesFreed = 0;
};

// A local of each frame: its destructor runs when the frame is freed.
struct FrameLocal {
  int* freed;
  ~FrameLocal() { ++*freed; }
};

QCoro::Task<qint64> countOnTheStore(Database* db, StoreWaitSeen* seen) {
  FrameLocal local{&seen->framesFreed};
  co_return co_await db->run([](Connection& c) { return c.scalar("SELECT count(*) FROM counters").toInteger(); });
}

QCoro::Task<> flowWaitingOnTheStore(Database* db, StoreWaitSeen* seen) {
  FrameLocal local{&seen->framesFreed};
  try {
    co_await countOnTheStore(db, seen);
  } catch (const AppException&) {
    seen->failed = true;
  }
  seen->resumed = true;
}

TEST_F(EncryptedDatabaseTest, AFlowWaitingWhenItsStoreIsDestroyedIsNotResumedAndItsFramesAreFreed) {
  enum class Fate { destroyedWithTheResultOnTheWay, askedAfterTheClose };
  // How the flow runs: started detached as the screens' flows are, its task
  // dropped at once, or its task held until after the store went.
  enum class Start { detached, dropped, held };
  const struct {
    const char* name;
    Fate fate;
    Start start;
    bool resumed;
    bool failed;
  } cases[] = {
      {"destroyed with its result on the way, detached", Fate::destroyedWithTheResultOnTheWay, Start::detached, false,
       false},
      {"destroyed with its result on the way, dropped", Fate::destroyedWithTheResultOnTheWay, Start::dropped, false,
       false},
      {"destroyed with its result on the way, held", Fate::destroyedWithTheResultOnTheWay, Start::held, false, false},
      {"asked after the close, the store kept", Fate::askedAfterTheClose, Start::detached, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto db = open(storage_);
    write(*db, QString::fromUtf8(c.name), "x");
    if (c.fate == Fate::askedAfterTheClose) test::waitFor(closeBeforeExit(db.get()));
    StoreWaitSeen seen;
    std::optional<QCoro::Task<>> held;
    switch (c.start) {
      case Start::detached:
        startDetached(flowWaitingOnTheStore(db.get(), &seen), QStringLiteral("Test"), QStringLiteral("store wait"));
        break;
      case Start::dropped: flowWaitingOnTheStore(db.get(), &seen); break;
      case Start::held: held.emplace(flowWaitingOnTheStore(db.get(), &seen)); break;
    }
    // The unit runs on the store's thread and its result waits on the event
    // loop while the store is destroyed.
    if (c.fate == Fate::destroyedWithTheResultOnTheWay) db.reset();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.resumed, c.resumed);
    EXPECT_EQ(seen.failed, c.failed);
    if (held) {
      EXPECT_EQ(seen.framesFreed, 0) << "a held task keeps its flow";
      held.reset();
    }
    EXPECT_EQ(seen.framesFreed, 2) << "both frames of the flow";
  }
}

TEST(CipherKeyTest, ResolveAndMint) {
  EXPECT_EQ(resolveCipherKey(true, QString(" k ")), std::pair(QString("k"), CipherKeySource::existing));
  EXPECT_EQ(resolveCipherKey(false, QString("k")).second, CipherKeySource::existing);
  for (const auto& stored : {std::optional<QString>(), std::optional<QString>(""), std::optional<QString>(" \t")}) {
    const auto [key, source] = resolveCipherKey(false, stored);
    EXPECT_EQ(source, CipherKeySource::created);
    EXPECT_EQ(key.size(), 44);
    EXPECT_THROW(resolveCipherKey(true, stored), MissingCipherKeyException);
  }
  const QString a = mintCipherKey();
  EXPECT_NE(a, mintCipherKey());
  EXPECT_TRUE(a.endsWith('='));
  EXPECT_EQ(QByteArray::fromBase64(a.toLatin1(), QByteArray::Base64UrlEncoding).size(), 32);
  EXPECT_FALSE(a.contains('+') || a.contains('/'));
  EXPECT_EQ(
      MissingCipherKeyException().text(),
      QString::fromUtf8("MissingCipherKeyException: the secure store has no database cipher key, but an encrypted "
                        "database exists \u2014 refusing to mint a new key over it"));
}

TEST(CipherKeyTest, LooksLikeKeychainError) {
  const std::pair<const char*, bool> cases[] = {
      {"PlatformException(Keychain error)", true},
      {"KeyStore unavailable", true},
      {"secure storage locked", true},
      {"Secure_Storage: no", true},
      {"SecureStorage failed", true},
      {"OSStatus -34018", true},
      {"code -25300", true},
      {"errSecItemNotFound", true},
      {"disk I/O error", false},
      {"", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(looksLikeKeychainError(AppException(text)), expected) << text;
}

}  // namespace
}  // namespace qiv::test
