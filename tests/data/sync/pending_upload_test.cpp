// Files saved on this device first go up at once, when the connection
// returns and after a completed sync: links reach their rows, failures back
// off, time-outs lengthen the deadline, refused tables wait, young files wait
// while an upload is in flight, files outside the app's folders are never
// read, and the status counts a file as waiting until it is up.

#include "data/imaging/storage_space.h"
#include "support/backend/run_task.h"
#include "sync_fixture.h"

#include "core/errors/backend_errors.h"
#include "data/imaging/object_file_store.h"
#include "data/sync/pending_upload_retrier.h"
#include "data/sync/upload_targets.h"

#include "support/store_unit.h"
#include "support/test_time.h"

#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

namespace qiv::test {
namespace {

using std::chrono::seconds;

class PendingUploadTest : public SyncFixture {
 protected:
  void SetUp() override {
    SyncFixture::SetUp();
    root_ = dir_.filePath(QStringLiteral("files"));
    QDir().mkpath(root_);
    outside_ = dir_.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(outside_);
  }
  QString write(const QString& folder, const QString& name, int size) {
    const QString path = folder + u'/' + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
    return path;
  }
  LocalFileRecord record(const QString& table, const QString& id, const QString& path) const {
    return LocalFileRecord{owner_.clinicId, id, path, QStringLiteral("p1"), table, std::nullopt};
  }
  PendingUploadTarget target(const QString& table) {
    PendingUploadTarget t;
    t.table = table;
    t.waiting = [this](LocalFileRecord f) -> QCoro::Task<bool> { co_return !links_.contains(f.table + u'/' + f.id); };
    t.link = [this](LocalFileRecord f, QString link) -> QCoro::Task<> {
      links_.insert(f.table + u'/' + f.id, link);
      co_return;
    };
    return t;
  }
  std::unique_ptr<PendingUploadRetrier> retrier(std::vector<PendingUploadTarget> targets) {
    PendingUploadRetrier::Hooks hooks;
    hooks.clinicId = [this] { return std::optional<QString>(owner_.clinicId); };
    hooks.deviceOnlyFiles = [this]() -> QCoro::Task<std::vector<LocalFileRecord>> {
      std::vector<LocalFileRecord> out;
      for (const auto& f : files_)
        if (!links_.contains(f.table + u'/' + f.id) || unsent_.contains(f.table + u'/' + f.id)) out.push_back(f);
      co_return out;
    };
    hooks.uploadInFlight = [this] { return uploadInFlight_; };
    hooks.fileRoots = {root_};
    hooks.timers = timers_;
    auto uploader = [this](std::shared_ptr<QIODevice> file, QString extension, int factor) -> QCoro::Task<QString> {
      // The file comes open at its start, to be read while it is sent.
      const auto* opened = dynamic_cast<QFile*>(file.get());
      uploads_.push_back({extension, factor, int(file->size()), file->pos() == 0 && file->isReadable(),
                          opened ? opened->fileName() : QString(), file->readAll()});
      if (failNext_ > 0) {
        --failNext_;
        if (timeouts_) throw TimeoutException(QStringLiteral("upload"));
        throw std::runtime_error("storage refused");
      }
      co_return QStringLiteral("https://files.test/%1").arg(uploads_.size());
    };
    return std::make_unique<PendingUploadRetrier>(*db_, *engine_, std::move(targets), uploader, hooks);
  }
  struct Upload {
    QString extension;
    int factor;
    int size;
    bool openAtStart;
    QString path;
    QByteArray bytes;
  };

  // A row of the table written on this device, as a screen saving its file does.
  void saveRow(const QString& table, const QString& id) {
    onStore(*db_, [table, id](Connection& c) {
      c.executeScript(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id TEXT PRIMARY KEY)").arg(table));
      c.execute(QStringLiteral("INSERT INTO %1 (id) VALUES (?)").arg(table), {id});
    });
  }
  void setPhase(SyncPhase phase) {
    SyncSnapshot s = engine_->snapshot();
    s.phase = phase;
    engine_->status().publish(std::move(s));
  }
  static bool waitFor(const std::function<bool()>& done) { return waitUntil(done, std::chrono::seconds(5)); }

  QString root_, outside_;
  std::vector<LocalFileRecord> files_;
  QHash<QString, QString> links_;
  // Links recorded but still queued with their rows: their files still count.
  QSet<QString> unsent_;
  std::vector<Upload> uploads_;
  int failNext_ = 0;
  bool timeouts_ = false;
  // An upload of the app other than the retrier's runs.
  bool uploadInFlight_ = false;
};

TEST(PendingUploadRules, BackoffDoublesFrom30sTo30Minutes) {
  const std::vector<std::pair<int, int>> cases = {{0, 0}, {1, 30}, {2, 60}, {6, 960}, {7, 1800}, {40, 1800}};
  for (const auto& [n, s] : cases) EXPECT_EQ(PendingUploadRetrier::backoffFor(n), seconds(s)) << n;
  EXPECT_EQ((PendingUploadPass{2, 0, 1, std::nullopt}).toString(),
            QStringLiteral("PendingUploadPass(uploaded: 2, failed: 0, waiting: 1)"));
  EXPECT_EQ((PendingUploadPass{0, 0, 0, QStringLiteral("offline")}).toString(),
            QStringLiteral("PendingUploadPass(skipped: offline)"));
}

TEST_F(PendingUploadTest, FilesGoUpSmallestFirstAndOnlyFromTheAppsFolders) {
  files_ = {record(QStringLiteral("consents"), QStringLiteral("c1"), write(root_, QStringLiteral("big.png"), 300)),
            record(QStringLiteral("consents"), QStringLiteral("c2"), write(root_, QStringLiteral("plain"), 10)),
            record(QStringLiteral("consents"), QStringLiteral("c3"), write(outside_, QStringLiteral("secret.txt"), 5)),
            record(QStringLiteral("radiographs"), QStringLiteral("r1"), write(root_, QStringLiteral("film.dcm"), 5))};
  auto r = retrier({target(QStringLiteral("consents")), target(QStringLiteral("radiographs"))});
  SyncSnapshot refused = engine_->snapshot();
  refused.pullRefused.insert(QStringLiteral("radiographs"), QStringLiteral("42501"));
  engine_->status().publish(refused);

  const PendingUploadPass pass = await(r->runOnce());
  EXPECT_EQ(pass, (PendingUploadPass{2, 0, 1, std::nullopt}));
  ASSERT_EQ(uploads_.size(), 2u);
  EXPECT_EQ(uploads_[0].extension, QStringLiteral(".bin")) << "smaller first, no extension gives .bin";
  EXPECT_EQ(uploads_[1].extension, QStringLiteral(".png"));
  EXPECT_TRUE(links_.contains(QStringLiteral("consents/c1")));
  EXPECT_FALSE(links_.contains(QStringLiteral("consents/c3"))) << "a path outside the app's folders is never read";
  EXPECT_FALSE(links_.contains(QStringLiteral("radiographs/r1"))) << "a refused table waits";
  EXPECT_EQ(engine_->snapshot().filesWaiting, 1) << "a file outside the app's folders never goes up: it is not waiting";
  EXPECT_TRUE(uploads_[0].openAtStart);
  EXPECT_EQ(uploads_[1].path, QFileInfo(root_ + QStringLiteral("/big.png")).canonicalFilePath());
}

// The place of a file is checked on the path that is opened, when it is
// opened: a file swapped for a link to elsewhere while the pass waited (here
// for the write check) is not read.
TEST_F(PendingUploadTest, AFileSwappedForALinkBeforeItsUploadIsNotRead) {
  const QString secret = write(outside_, QStringLiteral("secret.txt"), 5);
  const QString path = write(root_, QStringLiteral("a.png"), 10);
  files_ = {record(QStringLiteral("consents"), QStringLiteral("c1"), path)};
  auto t = target(QStringLiteral("consents"));
  t.writeCheck = [path, secret](LocalFileRecord) -> QCoro::Task<bool> {
    QFile::remove(path);
    QFile::link(secret, path);
    co_return true;
  };
  auto r = retrier({t});
  const int mark = logMark();
  EXPECT_EQ(await(r->runOnce()), (PendingUploadPass{0, 0, 0, std::nullopt}));
  EXPECT_TRUE(uploads_.empty());
  EXPECT_TRUE(links_.isEmpty());
  EXPECT_EQ(logSince(mark).filter(QStringLiteral("consents/c1 names a file outside the app's folders")).size(), 1);
}

// Each value lands in its own place in a log line, whatever the row's id
// holds (ids come from synced rows).
TEST_F(PendingUploadTest, LogLinesPutEachValueInItsPlace) {
  files_ = {record(QStringLiteral("consents"), QStringLiteral("c%3%4"), write(root_, QStringLiteral("a.png"), 10))};
  auto t = target(QStringLiteral("radiographs"));
  t.purge = []() -> QCoro::Task<int> { co_return 2; };
  auto r = retrier({target(QStringLiteral("consents")), t});
  failNext_ = 1;
  const int mark = logMark();
  await(r->runOnce());
  const QStringList log = logSince(mark);
  EXPECT_EQ(log.filter(QStringLiteral("upload of consents/c%3%4 deferred 30 s (attempt 1): storage refused")).size(), 1)
      << log.join(u'\n').toStdString();
  EXPECT_EQ(log.filter(QStringLiteral("2 deleted radiographs file(s) removed")).size(), 1);
}

TEST_F(PendingUploadTest, AFailedUploadBacksOffAndTimeOutsLengthenTheDeadline) {
  files_ = {record(QStringLiteral("consents"), QStringLiteral("c1"), write(root_, QStringLiteral("a.png"), 10)),
            record(QStringLiteral("consents"), QStringLiteral("c2"), write(root_, QStringLiteral("b.png"), 20))};
  auto r = retrier({target(QStringLiteral("consents"))});
  r->start();
  failNext_ = 1;
  timeouts_ = true;
  EXPECT_EQ(await(r->runOnce()), (PendingUploadPass{0, 1, 1, std::nullopt}));
  // Within the backoff a pass uploads nothing and waits for its end.
  EXPECT_EQ(await(r->runOnce()), (PendingUploadPass{0, 0, 2, std::nullopt}));
  ASSERT_TRUE(r->timerDue());
  EXPECT_EQ(uploads_.size(), 1u);

  failNext_ = 1;
  advance(seconds(31));  // the timer runs the next pass; the file that failed less goes first, and times out too
  EXPECT_TRUE(waitUntil([&] { return uploads_.size() >= 2; }, std::chrono::seconds(2)));
  ASSERT_EQ(uploads_.size(), 2u);
  EXPECT_EQ(uploads_[1].size, 20);
  EXPECT_EQ(uploads_[1].bytes, QByteArray(20, 'x'));
  EXPECT_EQ(uploads_[1].factor, 1);
  advance(seconds(61));  // the second backoff is 60 s
  EXPECT_TRUE(waitUntil([&] { return links_.size() == 2; }, std::chrono::seconds(2)));
  EXPECT_EQ(links_.size(), 2);
  ASSERT_EQ(uploads_.size(), 4u);
  EXPECT_EQ(uploads_[2].factor, 2) << "a time-out doubles that file's deadline";
  EXPECT_EQ(uploads_[3].factor, 2);
  r->stop();
}

TEST_F(PendingUploadTest, TheStoragesRefusalForLackOfSpaceReachesTheSyncStatusWhileStarted) {
  StorageSpace& space = StorageSpace::instance();
  space.setFull(true);
  auto r = retrier({target(QStringLiteral("consents"))});
  EXPECT_FALSE(engine_->snapshot().storageFull);  // told only once started
  r->start();
  EXPECT_FALSE(space.full());  // a start begins afresh
  space.setFull(true);
  EXPECT_TRUE(engine_->snapshot().storageFull);
  space.setFull(false);
  EXPECT_FALSE(engine_->snapshot().storageFull);
  r->stop();
  space.setFull(true);
  EXPECT_FALSE(engine_->snapshot().storageFull);
  space.setFull(false);
}

// A file saved here goes up without waiting for a sync, and the status counts
// it as waiting from before its upload until it is linked.
TEST_F(PendingUploadTest, AFileSavedHereGoesUpAtOnceAndIsCountedUntilItIsUp) {
  auto r = retrier({target(QStringLiteral("consents"))});
  r->start();
  QList<int> published;
  QObject watch;  // the counting ends with this test
  QObject::connect(&engine_->status(), &SyncStatus::changed, &watch,
                   [&published](const SyncSnapshot& s) { published.append(s.filesWaiting); });
  const std::optional<DateTime> synced = engine_->snapshot().lastSyncedAt;
  files_ = {record(QStringLiteral("consents"), QStringLiteral("c1"), write(root_, QStringLiteral("sig.png"), 10))};
  saveRow(QStringLiteral("consents"), QStringLiteral("c1"));
  ASSERT_TRUE(waitFor([&] {
    return links_.contains(QStringLiteral("consents/c1")) && !published.isEmpty() && published.last() == 0;
  })) << "no upload without a sync";
  EXPECT_EQ(uploads_.size(), 1u);
  EXPECT_EQ(engine_->snapshot().lastSyncedAt, synced) << "no sync ran";
  EXPECT_TRUE(published.contains(1)) << "the file was never counted as waiting";

  // A row of a table without files starts nothing.
  files_.push_back(record(QStringLiteral("consents"), QStringLiteral("c2"), write(root_, QStringLiteral("b.png"), 5)));
  QSignalSpy changed(db_.get(), &Database::tablesChanged);
  saveRow(QStringLiteral("tallies"), QStringLiteral("t1"));
  ASSERT_TRUE(changed.count() > 0 || changed.wait(int(safetyNet(std::chrono::seconds(5)).count())));
  QCoreApplication::processEvents();
  EXPECT_EQ(uploads_.size(), 1u);
  r->stop();
}

// Offline, a saved file is counted as waiting; when the connection returns
// it goes up at once, and so does one whose earlier failure set a delay.
TEST_F(PendingUploadTest, WhenTheConnectionReturnsWaitingFilesGoUpAtOnce) {
  auto r = retrier({target(QStringLiteral("consents"))});
  r->start();
  files_ = {record(QStringLiteral("consents"), QStringLiteral("c1"), write(root_, QStringLiteral("a.png"), 10))};
  failNext_ = 1;
  EXPECT_EQ(await(r->runOnce()), (PendingUploadPass{0, 1, 0, std::nullopt}));

  setPhase(SyncPhase::offline);
  files_.push_back(record(QStringLiteral("consents"), QStringLiteral("c2"), write(root_, QStringLiteral("b.png"), 20)));
  saveRow(QStringLiteral("consents"), QStringLiteral("c2"));
  ASSERT_TRUE(waitFor([&] { return engine_->snapshot().filesWaiting == 2; })) << engine_->snapshot().filesWaiting;
  EXPECT_EQ(uploads_.size(), 1u) << "nothing goes up offline";

  setPhase(SyncPhase::syncing);
  ASSERT_TRUE(waitFor([&] { return links_.size() == 2 && engine_->snapshot().filesWaiting == 0; }))
      << "the first file's 30 s delay held it back, or no pass ran";
  EXPECT_EQ(uploads_.size(), 3u);
  r->stop();
}

// A file counts as waiting until its link has gone out with its row: the
// count is taken again when the outbox moves, with no pass to run.
TEST_F(PendingUploadTest, AFileCountsAsWaitingUntilItsLinkHasGoneOut) {
  auto r = retrier({target(QStringLiteral("consents"))});
  r->start();
  files_ = {record(QStringLiteral("consents"), QStringLiteral("c1"), write(root_, QStringLiteral("a.png"), 10))};
  unsent_.insert(QStringLiteral("consents/c1"));
  SyncSnapshot queued = engine_->snapshot();
  queued.pending = 1;
  engine_->status().publish(queued);
  EXPECT_EQ(await(r->runOnce()), (PendingUploadPass{1, 0, 0, std::nullopt}));
  EXPECT_EQ(engine_->snapshot().filesWaiting, 1) << "its link is still queued";

  unsent_.clear();
  SyncSnapshot sent = engine_->snapshot();
  sent.pending = 0;
  engine_->status().publish(sent);
  EXPECT_TRUE(waitFor([&] { return engine_->snapshot().filesWaiting == 0; })) << engine_->snapshot().filesWaiting;
  EXPECT_EQ(uploads_.size(), 1u);
  r->stop();
}

TEST_F(PendingUploadTest, AFileLinkedByItsOwnUploadWhileThePassWaitedIsNotSentAgain) {
  files_ = {record(QStringLiteral("consents"), QStringLiteral("c1"), write(root_, QStringLiteral("a.png"), 10)),
            record(QStringLiteral("consents"), QStringLiteral("c2"), write(root_, QStringLiteral("b.png"), 20))};
  auto t = target(QStringLiteral("consents"));
  // While the pass waits on the first file's check, the second file's own
  // upload (a screen's, after its save) ends and records its link.
  t.writeCheck = [this](LocalFileRecord f) -> QCoro::Task<bool> {
    if (f.id == QStringLiteral("c1"))
      links_.insert(QStringLiteral("consents/c2"), QStringLiteral("https://files.test/own"));
    co_return true;
  };
  auto r = retrier({t});
  await(r->runOnce());
  ASSERT_EQ(uploads_.size(), 1u);
  EXPECT_EQ(uploads_[0].size, 10);
  EXPECT_EQ(links_.value(QStringLiteral("consents/c1")), QStringLiteral("https://files.test/1"));
  EXPECT_EQ(links_.value(QStringLiteral("consents/c2")), QStringLiteral("https://files.test/own"));
}

// A file younger than its upload deadline waits while any upload of the app
// is in flight, which may be its own: it is tried at the first pass with no
// upload in flight, or once its deadline has passed.
TEST_F(PendingUploadTest, AYoungFileWaitsWhileAnotherUploadIsInFlight) {
  auto r = retrier({target(QStringLiteral("consents"))});
  r->start();
  uploadInFlight_ = true;
  files_ = {record(QStringLiteral("consents"), QStringLiteral("c1"), write(root_, QStringLiteral("a.png"), 10))};
  EXPECT_EQ(await(r->runOnce()), (PendingUploadPass{0, 0, 1, std::nullopt}));
  EXPECT_TRUE(uploads_.empty()) << "sent while another upload was in flight";
  EXPECT_TRUE(r->timerDue()) << "looked at again by its upload's deadline";
  uploadInFlight_ = false;
  EXPECT_EQ(await(r->runOnce()), (PendingUploadPass{1, 0, 0, std::nullopt}));

  uploadInFlight_ = true;
  files_.push_back(record(QStringLiteral("consents"), QStringLiteral("c2"), write(root_, QStringLiteral("b.png"), 20)));
  EXPECT_EQ(await(r->runOnce()), (PendingUploadPass{0, 0, 1, std::nullopt}));
  EXPECT_EQ(uploads_.size(), 1u);
  advance(seconds(61));  // its 60 s deadline passes with the other upload still running
  EXPECT_TRUE(waitFor([&] { return links_.contains(QStringLiteral("consents/c2")); }));
  ASSERT_EQ(uploads_.size(), 2u);
  EXPECT_EQ(uploads_[1].size, 20);
  r->stop();
}

// A file its own screen marks as uploading is never sent by the retrier while
// it is young, also when no upload is counted (before that screen's PUT
// starts, after it ends until its link is stored); other files go on.
TEST_F(PendingUploadTest, AFileMarkedAsItsOwnUploadIsNotSentWhileYoung) {
  const QString film = write(root_, QStringLiteral("film.dcm"), 10);
  files_ = {record(QStringLiteral("radiographs"), QStringLiteral("r1"), film),
            record(QStringLiteral("consents"), QStringLiteral("c1"), write(root_, QStringLiteral("sig.png"), 20))};
  auto r = retrier({target(QStringLiteral("radiographs")), target(QStringLiteral("consents"))});
  r->start();
  {
    const UploadInFlight own(film);
    EXPECT_EQ(await(r->runOnce()), (PendingUploadPass{1, 0, 1, std::nullopt}));
    ASSERT_EQ(uploads_.size(), 1u) << "the film was sent beside its own upload";
    EXPECT_EQ(uploads_[0].size, 20);
    EXPECT_TRUE(links_.contains(QStringLiteral("consents/c1")));
    EXPECT_TRUE(r->timerDue()) << "the film is looked at again by its upload's deadline";
    advance(seconds(30));
    EXPECT_EQ(await(r->runOnce()), (PendingUploadPass{0, 0, 1, std::nullopt}));
    EXPECT_EQ(uploads_.size(), 1u);
    // Its own upload ends and records its link.
    links_.insert(QStringLiteral("radiographs/r1"), QStringLiteral("https://files.test/own"));
  }
  EXPECT_EQ(await(r->runOnce()), (PendingUploadPass{}));
  EXPECT_EQ(uploads_.size(), 1u);
  EXPECT_EQ(links_.value(QStringLiteral("radiographs/r1")), QStringLiteral("https://files.test/own"));
  r->stop();
}

TEST_F(PendingUploadTest, ARowThatChangedDuringItsUploadDropsTheLink) {
  files_ = {record(QStringLiteral("consents"), QStringLiteral("c1"), write(root_, QStringLiteral("a.png"), 10))};
  auto t = target(QStringLiteral("consents"));
  // Still waiting until its upload is sent, changed once it is up.
  t.waiting = [this](LocalFileRecord) -> QCoro::Task<bool> { co_return uploads_.empty(); };
  auto r = retrier({t});
  const int mark = logMark();
  EXPECT_EQ(await(r->runOnce()), (PendingUploadPass{0, 0, 0, std::nullopt}));
  EXPECT_TRUE(links_.isEmpty());
  EXPECT_EQ(logSince(mark).filter(QStringLiteral("consents/c1 changed during its upload; link dropped")).size(), 1);

  // No clinic, or an offline engine: nothing runs.
  PendingUploadRetrier::Hooks none;
  none.clinicId = [] { return std::optional<QString>(); };
  PendingUploadRetrier idle(*db_, *engine_, {}, {}, none);
  EXPECT_EQ(await(idle.runOnce()).skipped, QStringLiteral("no clinic"));
}

TEST_F(PendingUploadTest, PrescriptionPhotosAndPathColumnsTellWhetherARowStillWaits) {
  onStore(*db_, [this](Connection& c) {
    c.executeScript(QStringLiteral(
        "CREATE TABLE prescriptions (id TEXT PRIMARY KEY, clinic_id TEXT, patient_id TEXT, status TEXT, images_json "
        "TEXT, "
        "deleted INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE consents (id TEXT PRIMARY KEY, clinic_id TEXT, signature_path TEXT, signature_url TEXT, "
        "deleted INTEGER NOT NULL DEFAULT 0);"));
    const QString images =
        QStringLiteral(R"([{"path":"/f/a.jpg"},{"path":"/f/b.jpg","url":"https://x"},{"id":"i3","path":"/f/c.jpg"}])");
    c.execute(QStringLiteral("INSERT INTO prescriptions VALUES ('rx1', ?, 'p1', 'draft', ?, 0)"),
              {owner_.clinicId, images});
    c.execute(QStringLiteral("INSERT INTO prescriptions VALUES ('rx2', ?, 'p1', 'signed', ?, 0)"),
              {owner_.clinicId, images});
    c.execute(QStringLiteral("INSERT INTO prescriptions VALUES ('rx3', ?, 'p1', 'draft', ?, 1)"),
              {owner_.clinicId, images});
    c.execute(QStringLiteral("INSERT INTO consents VALUES ('c1', ?, '/f/sig.png', NULL, 0)"), {owner_.clinicId});
    c.execute(QStringLiteral("INSERT INTO consents VALUES ('c2', ?, '/f/sig.png', 'https://done', 0)"),
              {owner_.clinicId});
  });
  const auto rx = [this](const QString& id, const QString& path) {
    return LocalFileRecord{owner_.clinicId, id, path, QStringLiteral("p1"), QStringLiteral("prescriptions"),
                           std::nullopt};
  };
  EXPECT_TRUE(await(UploadTargets::rxImageWaiting(*db_, rx(QStringLiteral("rx1"), QStringLiteral("/f/a.jpg")))));
  EXPECT_FALSE(await(UploadTargets::rxImageWaiting(*db_, rx(QStringLiteral("rx1"), QStringLiteral("/f/b.jpg")))))
      << "already linked";
  EXPECT_FALSE(await(UploadTargets::rxImageWaiting(*db_, rx(QStringLiteral("rx3"), QStringLiteral("/f/a.jpg")))))
      << "deleted";

  bool inScope = true;
  auto scope = [&inScope](LocalFileRecord) -> QCoro::Task<bool> { co_return inScope; };
  EXPECT_TRUE(
      await(UploadTargets::mayWriteRxImage(*db_, rx(QStringLiteral("rx1"), QStringLiteral("/f/a.jpg")), false, scope)));
  EXPECT_FALSE(
      await(UploadTargets::mayWriteRxImage(*db_, rx(QStringLiteral("rx2"), QStringLiteral("/f/a.jpg")), false, scope)))
      << "a signed prescription takes no photo without an id";
  EXPECT_TRUE(
      await(UploadTargets::mayWriteRxImage(*db_, rx(QStringLiteral("rx2"), QStringLiteral("/f/c.jpg")), false, scope)));
  EXPECT_TRUE(
      await(UploadTargets::mayWriteRxImage(*db_, rx(QStringLiteral("rx3"), QStringLiteral("/f/zzz.jpg")), true, scope)))
      << "a member who signs prescriptions may link any existing row";
  EXPECT_FALSE(
      await(UploadTargets::mayWriteRxImage(*db_, rx(QStringLiteral("nope"), QStringLiteral("/f/a.jpg")), true, scope)));
  inScope = false;
  EXPECT_FALSE(
      await(UploadTargets::mayWriteRxImage(*db_, rx(QStringLiteral("rx1"), QStringLiteral("/f/a.jpg")), false, scope)));

  // The plain test of a path and link column: a consent whose link is set no longer waits.
  const QString sig = write(root_, QStringLiteral("sig.png"), 10);
  onStore(*db_, [sig](Connection& c) { c.execute(QStringLiteral("UPDATE consents SET signature_path = ?"), {sig}); });
  QStringList linked;
  auto consents = UploadTargets::pathUrl(
      QStringLiteral("consents"), QStringLiteral("signature_path"), QStringLiteral("signature_url"),
      [this, &linked](LocalFileRecord f, QString link) -> QCoro::Task<> {
        linked.append(f.id);
        co_await db_->run([f, link](Connection& c) {
          c.execute(QStringLiteral("UPDATE consents SET signature_url = ? WHERE id = ?"), {link, f.id});
        });
      });
  files_ = {LocalFileRecord{owner_.clinicId, QStringLiteral("c1"), sig, QStringLiteral("p1"),
                            QStringLiteral("consents"), std::nullopt},
            LocalFileRecord{owner_.clinicId, QStringLiteral("c2"), sig, QStringLiteral("p1"),
                            QStringLiteral("consents"), std::nullopt}};
  auto r = retrier({consents});
  const PendingUploadPass pass = await(r->runOnce());
  EXPECT_EQ(linked, QStringList{QStringLiteral("c1")}) << "c2 already had its link: its upload is dropped";
  EXPECT_EQ(pass.uploaded, 1);
}

}  // namespace
}  // namespace qiv::test
