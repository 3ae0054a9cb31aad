/*
 * Runs the migrator that moves the app's folders from Documents to the support folder and then
 * checks the files, the stored paths and the watch folder preference. Files move first and the
 * store's rows are rewritten after, so a row can follow its file to the name it ended up with.
 * Nothing in the support folder is overwritten: a file that meets a taken name gets an .old or
 * numbered name. Paths outside the moved folders stay as they are, and a store that can't be
 * opened is logged without stopping the start.
 */
#include "data/lifecycle/app_storage_migrator.h"
#include "core/utils/app_logger.h"
#include "lifecycle_fixture.h"
#include "support/store_unit.h"

namespace qiv::test {
namespace {

class AppStorageMigratorTest : public DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    documents_ = dir_.filePath(QStringLiteral("Documents"));
    QDir().mkpath(documents_);
  }
  // The two folders are passed as functions that answer them, Documents first and support second.
  // Each lambda holds its own copy of the path.
  void migrate() {
    test::waitFor(AppStorageMigrator::run(
        db_.get(), store_.prefs(), [d = documents_] { return d; }, [s = support_] { return s; }));
  }
  // The counterpart of writeFile, which writes below the support folder. The file is closed when
  // it goes out of scope, so its bytes are on disk before the path is returned.
  QString writeDoc(const QString& relative, const QByteArray& bytes = "doc") {
    const QString path = QDir(documents_).filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  QByteArray read(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
  }
  // Meant for rows that have a path. The row stored without one is checked with isNull, so that
  // NULL is not mistaken for an empty text.
  QString pathOf(const QString& id) {
    return test::onStore(*db_, [id](Connection& c) {
      return c.scalar(QStringLiteral("SELECT local_path FROM radiographs WHERE id = ?"), {id}).toText();
    });
  }
  QString documents_;
};

TEST_F(AppStorageMigratorTest, MovesFoldersKeepsCollisionsAndRewritesPaths) {
  // In support both a.png and a.png.old are taken, so this file ends as a.png.old.1. The nested
  // c.png finds only its own name taken and becomes c.png.old, while b.png meets nothing and keeps
  // its name.
  writeDoc(QStringLiteral("radiographs/a.png"), "from documents");
  writeDoc(QStringLiteral("radiographs/p1/b.png"), "nested");
  writeDoc(QStringLiteral("radiographs/p1/c.png"), "nested duplicate");
  writeFile(QStringLiteral("radiographs/a.png"), "already in support");
  writeFile(QStringLiteral("radiographs/a.png.old"), "an earlier .old");
  writeFile(QStringLiteral("radiographs/p1/c.png"), "support copy");
  writeDoc(QStringLiteral("qiv_logs/app.log"), "log");
  writeDoc(QStringLiteral("unrelated/keep.txt"));
  addRadiograph(QStringLiteral("moved"), QStringLiteral("c"), documents_ + QStringLiteral("/radiographs/p1/b.png"));
  // This path begins with the same characters as the Documents path but lies in Documents2. A
  // plain prefix comparison without the separator would rewrite it.
  addRadiograph(QStringLiteral("sibling"), QStringLiteral("c"), documents_ + QStringLiteral("2/radiographs/x.png"));
  addRadiograph(QStringLiteral("none"), QStringLiteral("c"), std::nullopt);
  addRadiograph(QStringLiteral("elsewhere"), QStringLiteral("c"), QStringLiteral("/media/x.png"));
  // No such folder is created on disk: the preference is rewritten for lying below Documents,
  // whether or not anything moved there.
  store_.prefs().setString(QStringLiteral("radiograph_watch_folder"), documents_ + QStringLiteral("/Export/Sensor"));

  migrate();

  EXPECT_EQ(read(QDir(support_).filePath(QStringLiteral("radiographs/a.png"))), "already in support");
  EXPECT_EQ(read(QDir(support_).filePath(QStringLiteral("radiographs/a.png.old"))), "an earlier .old");
  EXPECT_EQ(read(QDir(support_).filePath(QStringLiteral("radiographs/a.png.old.1"))), "from documents")
      << "a collision is kept under a numbered name";
  EXPECT_EQ(read(QDir(support_).filePath(QStringLiteral("radiographs/p1/b.png"))), "nested");
  EXPECT_EQ(read(QDir(support_).filePath(QStringLiteral("radiographs/p1/c.png"))), "support copy");
  EXPECT_EQ(read(QDir(support_).filePath(QStringLiteral("radiographs/p1/c.png.old"))), "nested duplicate");
  EXPECT_TRUE(exists(QStringLiteral("qiv_logs/app.log")));
  // The source folder is gone once its files have moved, while a folder the migrator doesn't
  // handle is left untouched.
  EXPECT_FALSE(QFileInfo::exists(documents_ + QStringLiteral("/radiographs")));
  EXPECT_TRUE(QFileInfo::exists(documents_ + QStringLiteral("/unrelated/keep.txt")));

  EXPECT_EQ(pathOf(QStringLiteral("moved")), support_ + QStringLiteral("/radiographs/p1/b.png"));
  EXPECT_EQ(pathOf(QStringLiteral("sibling")), documents_ + QStringLiteral("2/radiographs/x.png"))
      << "a folder whose name only begins like Documents is another folder";
  EXPECT_TRUE(test::onStore(*db_, [](Connection& c) {
    return c.scalar(QStringLiteral("SELECT local_path FROM radiographs WHERE id = 'none'")).isNull();
  }));
  EXPECT_EQ(pathOf(QStringLiteral("elsewhere")), QStringLiteral("/media/x.png"));
  EXPECT_EQ(store_.prefs().getString(QStringLiteral("radiograph_watch_folder")),
            support_ + QStringLiteral("/Export/Sensor"));
  EXPECT_TRUE(AppLogger::recentLines().join(u'\n').contains(QStringLiteral("Moved app files out of Documents into")));

  // A second start finds nothing to move and changes nothing.
  const int lines = AppLogger::recentLines().size();
  migrate();
  EXPECT_EQ(AppLogger::recentLines().size(), lines);
  EXPECT_EQ(pathOf(QStringLiteral("moved")), support_ + QStringLiteral("/radiographs/p1/b.png"));
}

TEST_F(AppStorageMigratorTest, EveryRowNamesTheFileThatHoldsItsBytes) {
  // Two patients' files meet under one name: the row of the documents copy
  // must follow it to its numbered name, not name the other patient's file.
  writeDoc(QStringLiteral("radiographs/a.png"), "patient 1");
  writeFile(QStringLiteral("radiographs/a.png"), "patient 2");
  writeDoc(QStringLiteral("radiographs/p1/c.png"), "patient 1 nested");
  writeFile(QStringLiteral("radiographs/p1/c.png"), "patient 2 nested");
  writeDoc(QStringLiteral("radiographs/plain.png"), "plain");
  writeDoc(QStringLiteral("unrelated/scan.png"), "never moved");
  // Each row pairs the path stored before the run with the bytes that path held then. The row
  // "other" already names the support copy of a.png and must keep it, while "top" has to follow
  // its own file to a.png.old.
  const struct {
    const char* id;
    QString stored;
    QByteArray bytes;
  } rows[] = {
      {"top", documents_ + QStringLiteral("/radiographs/a.png"), "patient 1"},
      {"nested", documents_ + QStringLiteral("/radiographs/p1/c.png"), "patient 1 nested"},
      {"plain", documents_ + QStringLiteral("/radiographs/plain.png"), "plain"},
      {"other", support_ + QStringLiteral("/radiographs/a.png"), "patient 2"},
      {"stays", documents_ + QStringLiteral("/unrelated/scan.png"), "never moved"},
  };
  for (const auto& row : rows) addRadiograph(QString::fromLatin1(row.id), QStringLiteral("c"), row.stored);

  migrate();

  for (const auto& row : rows) {
    const QString path = pathOf(QString::fromLatin1(row.id));
    // Reads whatever path the row names now, so the check is about the right content and not about
    // a particular name.
    EXPECT_EQ(read(path), row.bytes) << row.id << " names " << path.toStdString();
  }
  EXPECT_EQ(pathOf(QStringLiteral("top")), support_ + QStringLiteral("/radiographs/a.png.old"));
  EXPECT_EQ(pathOf(QStringLiteral("stays")), documents_ + QStringLiteral("/unrelated/scan.png"))
      << "a file that did not move keeps its path";
}

TEST_F(AppStorageMigratorTest, WatchFolderElsewhereAndSameFoldersAreLeftAlone) {
  store_.prefs().setString(QStringLiteral("radiograph_watch_folder"), documents_ + QStringLiteral("2/Export"));
  migrate();
  EXPECT_EQ(store_.prefs().getString(QStringLiteral("radiograph_watch_folder")),
            documents_ + QStringLiteral("2/Export"));

  writeFile(QStringLiteral("radiographs/a.png"));
  addRadiograph(QStringLiteral("r"), QStringLiteral("c"), support_ + QStringLiteral("/radiographs/a.png"));
  // Both functions answer the support folder here. A run that went ahead would find a.png
  // colliding with itself and could rename it.
  test::waitFor(AppStorageMigrator::run(
      db_.get(), store_.prefs(), [s = support_] { return s; }, [s = support_] { return s; }));
  EXPECT_TRUE(exists(QStringLiteral("radiographs/a.png")));
  EXPECT_EQ(pathOf(QStringLiteral("r")), support_ + QStringLiteral("/radiographs/a.png"));
}

TEST_F(AppStorageMigratorTest, AnUnopenableStoreIsLoggedAndTheStartGoesOn) {
  writeDoc(QStringLiteral("documents/a.pdf"));
  Database broken(
      []() -> QCoro::Task<ConnectionSetup> {
        throw std::runtime_error("no key");
        // Never reached, but it makes the lambda a coroutine. The exception is thus kept in the
        // returned task and thrown where that is awaited, not at the call.
        co_return ConnectionSetup{};
      },
      clinicDataSchema());
  EXPECT_NO_THROW(test::waitFor(AppStorageMigrator::run(
      &broken, store_.prefs(), [d = documents_] { return d; }, [s = support_] { return s; })));
  EXPECT_TRUE(AppLogger::recentLines().join(u'\n').contains(QStringLiteral("Storage migration failed (non-fatal)")));
  EXPECT_TRUE(exists(QStringLiteral("documents/a.pdf"))) << "the files moved before the store was reached";
  // TearDown closes only the fixture's own store, so this one is closed here even though its setup
  // failed.
  test::waitFor(broken.close());
}

}  // namespace
}  // namespace qiv::test
