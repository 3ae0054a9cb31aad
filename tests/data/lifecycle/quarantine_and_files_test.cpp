/*
 * Tests the three parts a wipe is built from: the encrypted quarantine, the list of files that
 * exist only on this device, and the setting aside and sweeping of file folders. deviceOnlyFiles
 * finds such files, recordDeviceOnly writes them to the preferences, and quarantinePending moves
 * them out. setAsideClinicFiles then renames each folder that can go and journals the rest, and
 * sweepSetAside deletes later what the journal allows. The pending list and the journal live in
 * the preferences, which is how one step leaves work for the next, even in a later run.
 */
#include "data/lifecycle/device_only_files.h"
#include "data/lifecycle/quarantine.h"
#include "data/lifecycle/set_aside_files.h"
#include "domain/entities/app_file_folders.h"
#include "domain/entities/prescription.h"
#include "lifecycle_fixture.h"
#include "support/backend/run_task.h"

#include <QCoro/QCoroTimer>

namespace qiv::test {
namespace {

using QuarantineTest = DeviceFixture;
using DeviceOnlyTest = DeviceFixture;
using SetAsideTest = DeviceFixture;

// Makes a queue entry whose unusual values show up in the stored line: a time with microseconds, a
// negative attempt count and an error text. The payload may be missing.
OutboxRecord outboxRow(const QString& rowId, const std::optional<QString>& payload) {
  OutboxRecord r;
  r.remoteTable = QStringLiteral("patients");
  r.rowId = rowId;
  r.operation = QStringLiteral("upsert");
  r.payload = payload;
  // 250 microseconds past a whole second is written as .000250Z, with six digits, while a time in
  // whole milliseconds gets three, as in .000Z.
  r.createdAt = DateTime::utc(2024, 5, 1, 8, 30, 0, 0, 250);
  r.attempts = -2;
  r.lastError = QStringLiteral("HTTP 409");
  return r;
}

TEST_F(QuarantineTest, UnsentRowsGroupByClinicAndAppendAcrossWipes) {
  const DateTime wipe = DateTime::utc(2024, 6, 1, 12);
  // Rows 1 and 4 name A, row 2 names no clinic and falls to the old owner A, and row 3 names a
  // clinic of its own. That gives three lines for A and one for the other.
  std::vector<OutboxRecord> rows = {
      outboxRow(QStringLiteral("1"), payloadOf(A)), outboxRow(QStringLiteral("2"), QStringLiteral("{}")),
      outboxRow(QStringLiteral("3"), payloadOf(QStringLiteral("x/y:z"))), outboxRow(QStringLiteral("4"), payloadOf(A))};
  test::waitFor(quarantine_.keepUnsentChanges(support_, rows, A, wipe));
  const QStringList a = test::waitFor(quarantine_.readLines(support_, A, Quarantine::kOutboxFile));
  ASSERT_EQ(a.size(), 3);
  // The whole line is compared as text, so the order of the keys, the escaping of the payload and
  // both time formats are part of the stored format.
  EXPECT_EQ(
      a[0],
      QStringLiteral(
          R"({"table":"patients","row_id":"1","operation":"upsert","payload":"{\"id\":\"r\",\"clinic_id\":\"clinic-A\"}","created_at":"2024-05-01T08:30:00.000250Z","attempts":-2,"last_error":"HTTP 409","kept_at":"2024-06-01T12:00:00.000Z"})"));
  EXPECT_EQ(jsonString(*tryParseJson(a[1]), "row_id"), QStringLiteral("2"))
      << "a payload without a clinic counts to the old owner";
  // The slash and the colon in the clinic id each become an underscore, so an id cannot create
  // nested folders or leave the quarantine folder.
  EXPECT_TRUE(QFileInfo::exists(QDir(support_).filePath(QStringLiteral("quarantine/x_y_z/quarantine.db"))));
  EXPECT_EQ(test::waitFor(quarantine_.readLines(support_, QStringLiteral("x/y:z"), Quarantine::kOutboxFile)).size(), 1);

  test::waitFor(quarantine_.keepUnsentChanges(support_, {outboxRow(QStringLiteral("5"), payloadOf(A))}, A, wipe));
  EXPECT_EQ(test::waitFor(quarantine_.readLines(support_, A, Quarantine::kOutboxFile)).size(), 4)
      << "appended, not replaced";

  // Another secure storage has no key for the store: it is kept aside, never overwritten.
  InMemorySecureStorage otherSecrets;
  // The second quarantine works on the same folder but finds no key in its own storage, so it
  // cannot open the existing store.
  Quarantine other(otherSecrets);
  test::waitFor(other.keepUnsentChanges(support_, {outboxRow(QStringLiteral("6"), payloadOf(A))}, A, wipe));
  // The old store with its four lines is renamed, and row 6 starts a new one. The four lines stay
  // on disk for whoever still has the key.
  EXPECT_EQ(QDir(Quarantine::folderOf(support_, A)).entryList({QStringLiteral("quarantine.db.unreadable-*")}).size(),
            1);
  EXPECT_EQ(test::waitFor(other.readLines(support_, A, Quarantine::kOutboxFile)).size(), 1);
}

// A platform secret store answers later, as the system keychain does.
class SlowSecureStorage : public SecureStorage {
 public:
  // The pause comes before the lookup, so a second caller can start while the first is still
  // waiting for its answer.
  QCoro::Task<std::optional<QString>> read(QString key) override {
    co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    co_return co_await inner.read(key);
  }
  // Counts writes so that the test can tell one stored key from two.
  QCoro::Task<> write(QString key, QString value) override {
    co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    ++writes;
    co_await inner.write(key, value);
  }
  QCoro::Task<> remove(QString key) override { co_await inner.remove(key); }
  InMemorySecureStorage inner;
  int writes = 0;
};

TEST_F(QuarantineTest, TwoFirstAppendsShareOneKey) {
  SlowSecureStorage secrets;
  Quarantine quarantine(secrets);
  const DateTime wipe = DateTime::utc(2024, 6, 1, 12);
  // Both start before either has a key.
  auto first = quarantine.keepUnsentChanges(support_, {outboxRow(QStringLiteral("1"), payloadOf(A))}, A, wipe);
  // QCoro tasks run from the moment of the call up to their first suspension, so this read begins
  // while the first one is still asleep.
  auto second = quarantine.keepUnsentChanges(support_, {outboxRow(QStringLiteral("2"), payloadOf(B))}, B, wipe);
  runTask(std::move(first));
  runTask(std::move(second));
  // A second write would replace the key under which the first store was made, and that store
  // could then not be opened again.
  EXPECT_EQ(secrets.writes, 1) << "the key is minted once";
  // Both stores have to open with the one shared key, so each is read back.
  EXPECT_EQ(runTask(quarantine.readLines(support_, A, Quarantine::kOutboxFile)).size(), 1);
  EXPECT_EQ(runTask(quarantine.readLines(support_, B, Quarantine::kOutboxFile)).size(), 1);
}

TEST_F(QuarantineTest, PendingFilesMoveUnlessNamedOrStoppedAndCollisionsGetTheWipeTime) {
  const DateTime wipe = DateTime::utc(2024, 6, 1, 12);
  const QString moved = writeFile(QStringLiteral("radiographs/p1/a.png"), "new");
  const QString named = writeFile(QStringLiteral("documents/keep.pdf"));
  const QString outside = dir_.filePath(QStringLiteral("elsewhere.png"));
  QFile(outside).open(QIODevice::WriteOnly);
  // A file already sits at the place where a.png would go, which forces the new one to take
  // another name.
  writeFile(QStringLiteral("quarantine/clinic-A/radiographs/p1/a.png"), "earlier");
  // The five entries take different ways: the first is moved, the second waits because a row names
  // it, and the other three are dropped from the list, being outside the folders, missing, or
  // leading out through "..".
  DeviceOnlyFiles::recordDeviceOnly(
      store_.prefs(),
      {{A, QStringLiteral("r1"), moved, QStringLiteral("p1"), QStringLiteral("radiographs"),
        QStringLiteral("https://u")},
       {A, QStringLiteral("d1"), named, {}, QStringLiteral("patient_documents"), {}},
       {A, {}, outside, {}, {}, {}},
       {A, {}, QDir(support_).filePath(QStringLiteral("radiographs/gone.png")), {}, {}, {}},
       {A, {}, QDir(support_).filePath(QStringLiteral("radiographs/../../escape.png")), {}, {}, {}}},
      A);
  const auto result = test::waitFor(quarantine_.quarantinePending(support_, store_.prefs(), {named}, wipe));
  EXPECT_EQ(result.moved, 1);
  // A held folder must not be renamed as a whole, since a file in it is still waiting.
  EXPECT_EQ(result.held, QSet<QString>{QStringLiteral("documents")});
  EXPECT_TRUE(QFileInfo::exists(outside)) << "a file outside the four folders is never moved";
  // The wipe time in milliseconds goes in front of the file name and the subfolder is kept: 12:00
  // UTC on 1 June 2024 gives radiographs/p1/1717243200000_a.png.
  const QString target = QDir(Quarantine::folderOf(support_, A))
                             .filePath(QStringLiteral("radiographs/p1/%1_a.png").arg(wipe.millisecondsSinceEpoch()));
  EXPECT_TRUE(QFileInfo::exists(target));
  const QStringList manifest = test::waitFor(quarantine_.readLines(support_, A, Quarantine::kManifestFile));
  ASSERT_EQ(manifest.size(), 1);
  // The manifest names the file as it was finally stored, with the time in front, so the line
  // leads to the right file after a collision.
  EXPECT_EQ(
      manifest[0],
      QStringLiteral(
          R"({"table":"radiographs","id":"r1","patient_id":"p1","file":"%1","url":"https://u","moved_at":"2024-06-01T12:00:00.000Z"})")
          .arg(QDir::toNativeSeparators(QStringLiteral("radiographs/p1/%1_a.png").arg(wipe.millisecondsSinceEpoch()))));
  const auto pending = DeviceOnlyFiles::pendingDeviceOnly(store_.prefs());
  ASSERT_EQ(pending.size(), 1) << "only the named file waits";
  EXPECT_EQ(pending[0].path, named);

  // With the time limit passed nothing moves and every root with files holds.
  const QString late = writeFile(QStringLiteral("consult_images/late.jpg"));
  DeviceOnlyFiles::recordDeviceOnly(store_.prefs(), {{A, {}, late, {}, {}, {}}}, A);
  // The callback says at once that time is up. No row names a file this time, so the stop alone
  // keeps both files in place.
  const auto stopped =
      test::waitFor(quarantine_.quarantinePending(support_, store_.prefs(), {}, wipe, [] { return true; }));
  EXPECT_EQ(stopped.moved, 0);
  // documents is still held for keep.pdf, left pending by the first call, and consult_images for
  // late.jpg.
  EXPECT_EQ(stopped.held, (QSet<QString>{QStringLiteral("documents"), QStringLiteral("consult_images")}));
  EXPECT_TRUE(QFileInfo::exists(late));
}

TEST(AppFileFoldersTest, ContainmentFollowsResolvedPaths) {
  QTemporaryDir dir;
  const QString support = dir.filePath(QStringLiteral("support"));
  QDir().mkpath(support + QStringLiteral("/radiographs/sub"));
  QDir().mkpath(dir.filePath(QStringLiteral("outside")));
  QFile::link(dir.filePath(QStringLiteral("outside")), support + QStringLiteral("/radiographs/link"));
  // The a.png files in this test are not created, so the answer must come from the folders on the
  // way, not from the file itself.
  EXPECT_EQ(AppFileFolders::rootOf(support, support + QStringLiteral("/radiographs/sub/a.png")),
            QStringLiteral("radiographs"));
  // Resolved, this path lies in documents2, which only begins like the name of a folder of the
  // app.
  EXPECT_FALSE(AppFileFolders::rootOf(support, support + QStringLiteral("/radiographs/../documents2/a.png")));
  EXPECT_FALSE(AppFileFolders::rootOf(support, support + QStringLiteral("/radiographs/link/a.png")))
      << "a link inside a folder leads out of it";
  // The folder itself is not a file inside it, so it has no root.
  EXPECT_FALSE(AppFileFolders::rootOf(support, support + QStringLiteral("/radiographs")));
  // A shared beginning is not enough: a separator has to follow the folder name.
  EXPECT_FALSE(AppFileFolders::rootOf(support, support + QStringLiteral("/radiographsX/a.png")));
  // A relative path is refused even though its first part is a folder name.
  EXPECT_FALSE(AppFileFolders::rootOf(support, QStringLiteral("radiographs/a.png")));
}

TEST_F(DeviceOnlyTest, FilesThatNeverReachedTheBackend) {
  // Each row stands for one case: sent, sent but queued again, never uploaded, owned by the clinic
  // that is kept, and without a path. Only the second and third are to be listed when B is kept.
  addRadiograph(QStringLiteral("r-synced"), A, QStringLiteral("/f/synced.png"), QStringLiteral("https://r1"));
  addRadiograph(QStringLiteral("r-queued"), A, QStringLiteral("/f/queued.png"), QStringLiteral("https://r2"));
  addRadiograph(QStringLiteral("r-local"), A, QStringLiteral("/f/local.png"));
  addRadiograph(QStringLiteral("r-b"), B, QStringLiteral("/f/b.png"));
  addRadiograph(QStringLiteral("r-empty"), A, QString());
  // A queued row may carry changes the backend has not seen, so its file counts as unsent in spite
  // of the URL.
  queue(QStringLiteral("radiographs"), QStringLiteral("r-queued"), payloadOf(A));
  queue(QStringLiteral("prescriptions"), QStringLiteral("rx2"), payloadOf(A));
  // A consult picture is a file of this device only inside consult_images; a row from
  // elsewhere naming any other path is never taken for one.
  const QString consultFile =
      QDir(support_).filePath(QStringLiteral("consult_images/0c0e6b2a-1111-4222-8333-444455556662.jpg"));
  const QString otherFolder = QDir(support_).filePath(QStringLiteral("documents/d.pdf"));
  write([consultFile, otherFolder](Connection& c) {
    // Gives the JSON text of a list with one picture; a missing URL stands for a picture that was
    // never uploaded.
    const auto images = [](std::optional<QString> url, QString path) {
      RxImage i;
      i.url = url;
      i.path = path;
      return toJsonText(Json::array({i.toJson()}));
    };
    const auto rx = [](const char* id, const QString& images) {
      auto change = PrescriptionsCompanion::insert(QString::fromLatin1(id), QStringLiteral("p1"), t0(),
                                                   QStringLiteral("[]"), QStringLiteral("Dr A"), A, t0());
      change.imagesJson = images;
      return change;
    };
    // rx1 has no URL and rx2 is queued, so both are listed. rx3 has a URL and no queue entry, so
    // it is left out.
    const auto rx1 = rx("rx1", images(std::nullopt, QStringLiteral("/f/rx1.png")));
    const auto rx2 = rx("rx2", images(QStringLiteral("https://rx"), QStringLiteral("/f/rx2.png")));
    const auto rx3 = rx("rx3", images(QStringLiteral("https://rx"), QStringLiteral("/f/rx3.png")));
    c.insert(rx1);
    c.insert(rx2);
    c.insert(rx3);
    auto e = EtiologyCasesCompanion::insert(QStringLiteral("e1"), QStringLiteral("p1"), QStringLiteral("Pain"), A, t0(),
                                            t0());
    // Only the first of the five elements counts. The next two lie outside consult_images, the
    // fourth is a web address and the last has no file_path at all.
    e.imagesJson = toJsonText(
        Json::array({Json{{"file_path", consultFile}}, Json{{"file_path", "/f/e.jpg"}},
                     Json{{"file_path", otherFolder}}, Json{{"file_path", "http://x/e.jpg"}}, Json{{"x", 1}}}));
    c.insert(e);
  });
  QStringList paths;
  for (const auto& r : test::waitFor(DeviceOnlyFiles::deviceOnlyFiles(*db_, B))) paths.append(r.path);
  // The order is checked too: radiographs come first, then prescriptions, then consult pictures.
  EXPECT_EQ(paths, (QStringList{"/f/queued.png", "/f/local.png", "/f/rx1.png", "/f/rx2.png", consultFile}));
  const auto all = test::waitFor(DeviceOnlyFiles::deviceOnlyFiles(*db_));
  // The five files from above plus the one of B make six; the row without a path is still left
  // out.
  EXPECT_EQ(all.size(), 6u) << "without a kept clinic no row is skipped";
  EXPECT_EQ(all[0].url, QStringLiteral("https://r2"));
  EXPECT_EQ(all[0].table, QStringLiteral("radiographs"));
  // Text that cannot be parsed gives an empty list instead of an exception, so one damaged row
  // does not stop the search.
  EXPECT_EQ(SetAsideFiles::consultLocalImagePaths(QStringLiteral("not json")), QStringList());
}

TEST_F(DeviceOnlyTest, PendingListKeepsTheFirstRecordOfAPath) {
  // The third entry repeats the path /a and is dropped although it names another clinic. The first
  // two have no real clinic and are stored under the given owner, A.
  DeviceOnlyFiles::recordDeviceOnly(
      store_.prefs(),
      {{QString(), QStringLiteral("1"), QStringLiteral("/a"), {}, QStringLiteral("t"), {}},
       {QStringLiteral("pending:q"), QStringLiteral("2"), QStringLiteral("/b"), {}, {}, {}},
       {B, QStringLiteral("3"), QStringLiteral("/a"), {}, {}, {}}},
      A);
  // /b is already on the list from the call before, so this entry for B does not change its owner.
  DeviceOnlyFiles::recordDeviceOnly(store_.prefs(), {{B, QStringLiteral("4"), QStringLiteral("/b"), {}, {}, {}}}, A);
  const auto pending = DeviceOnlyFiles::pendingDeviceOnly(store_.reopen());
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].id, QStringLiteral("1"));
  EXPECT_EQ(pending[0].clinicId, A);
  EXPECT_EQ(pending[1].clinicId, A) << "a placeholder clinic is recorded under the given one";

  // Of the three stored elements the first has no id and the last is not an object. Only the
  // second is read, and its null patient becomes an empty string.
  store_.prefs().setString(
      DeviceOnlyFiles::kPendingKey,
      QStringLiteral(
          R"([{"clinic":"c","table":"t","path":"/x"},{"clinic":"c","table":"t","id":"i","path":"/y","patient_id":null},5])"));
  const auto read = DeviceOnlyFiles::pendingDeviceOnly(store_.prefs());
  ASSERT_EQ(read.size(), 1u) << "an element without an id is skipped";
  EXPECT_EQ(read[0].patientId, QString());

  // A refused write has to surface as an exception. The wipe depends on that to stop before it
  // clears a table; otherwise the files would be unknown to later steps.
  FlakyPreferences refusing(store_.prefs());
  refusing.refuseWrites = true;
  EXPECT_THROW(DeviceOnlyFiles::recordDeviceOnly(refusing, {{A, {}, QStringLiteral("/z"), {}, {}, {}}}, A),
               std::runtime_error);
}

TEST_F(SetAsideTest, RootsNamedByKeptRowsStayAndAreJournaled) {
  const DateTime wipe = DateTime::now();
  const QString kept = writeFile(QStringLiteral("documents/kept.pdf"));
  writeFile(QStringLiteral("radiographs/x.png"));
  // This log is neither renamed nor journaled but deleted during the call itself, as the check
  // further down shows.
  writeFile(QStringLiteral("qiv_logs/ai_transcript.jsonl"));
  const auto result =
      test::waitFor(SetAsideFiles::setAsideClinicFiles(support_, {}, A, {kept}, {}, store_.prefs(), wipe, quarantine_));
  const QString suffix = QStringLiteral(".wiped-%1").arg(wipe.millisecondsSinceEpoch());
  // Only radiographs is renamed. documents holds a file that a kept row names, and the other
  // folders do not exist here.
  EXPECT_EQ(result.setAside, QStringList{QStringLiteral("radiographs") + suffix}) << "missing roots are not set aside";
  EXPECT_EQ(result.leftForSweep, QStringList{QStringLiteral("documents")});
  // The folder is renamed whole, so its files keep their relative paths until the sweep deletes
  // them.
  EXPECT_TRUE(exists(QStringLiteral("radiographs") + suffix + QStringLiteral("/x.png")));
  EXPECT_FALSE(exists(QStringLiteral("qiv_logs/ai_transcript.jsonl")));
  const auto journal = SetAsideFiles::readSweep(store_.prefs());
  ASSERT_EQ(journal.keys(), QStringList{QStringLiteral("documents")});
  // The journal stores paths relative to the folder, so only the file name appears here.
  EXPECT_EQ(journal[QStringLiteral("documents")].files, QSet<QString>{QStringLiteral("kept.pdf")});
  // A folder is known as set aside by its name alone, through the .wiped- ending with its number.
  EXPECT_TRUE(SetAsideFiles::isTombstone(QStringLiteral("radiographs") + suffix));
  EXPECT_FALSE(SetAsideFiles::isTombstone(QStringLiteral("radiographs")));
}

TEST_F(SetAsideTest, SweepDeletesOnlyJournaledUnnamedOlderFiles) {
  // One hour back puts these files before the journal time, so their age alone does not protect
  // them.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-3600);
  const QString unnamedOld = writeFile(QStringLiteral("documents/old.pdf"), "o", before);
  const QString namedOld = writeFile(QStringLiteral("documents/named.pdf"), "n", before);
  const QString oldNotJournaled = writeFile(QStringLiteral("radiographs/kept.png"), "k", before);
  // Records which files are in the folder at this moment, so it must come after the two old files
  // and before the two later ones.
  SetAsideFiles::recordLeftovers(store_.prefs(), support_, DateTime::now(), {QStringLiteral("documents")});
  // Written after the wipe, and an old file that arrived (moved in) after it.
  const QString fresh = writeFile(QStringLiteral("documents/fresh.pdf"));
  // Its date is as old as that of old.pdf, so a check by date alone would delete it. It survives
  // because the journal does not list it.
  const QString arrivedOld = writeFile(QStringLiteral("documents/arrived.pdf"), "a", before);
  // A renamed folder left from an earlier wipe needs no journal entry to be removed; its name is
  // enough.
  writeFile(QStringLiteral("consult_images.wiped-1/x.jpg"));
  // The callback supplies the paths that rows name at the time of the sweep, which may differ from
  // those at the time of the wipe.
  const int removed = test::waitFor(SetAsideFiles::sweepSetAside(
      support_, store_.prefs(), [namedOld]() -> QCoro::Task<QSet<QString>> { co_return QSet<QString>{namedOld}; },
      quarantine_));
  // The renamed folder counts as one, whatever it holds, and old.pdf is the other.
  EXPECT_EQ(removed, 2) << "the tombstone and one file";
  EXPECT_FALSE(QFileInfo::exists(unnamedOld));
  EXPECT_TRUE(QFileInfo::exists(namedOld));
  EXPECT_TRUE(QFileInfo::exists(fresh));
  EXPECT_TRUE(QFileInfo::exists(arrivedOld)) << "not present when the folder was journaled";
  // Old and unnamed as well, but its folder has no journal entry, so the sweep leaves it alone.
  EXPECT_TRUE(QFileInfo::exists(oldNotJournaled));
  EXPECT_FALSE(exists(QStringLiteral("consult_images.wiped-1")));
  // The entry ends although three files remain, since none of them is waiting for a later pass.
  EXPECT_TRUE(SetAsideFiles::readSweep(store_.prefs()).isEmpty()) << "a clean pass ends the entry";
}

TEST_F(SetAsideTest, PendingFilesKeepTheJournalEntryAndBadEntriesAreIgnored) {
  const QString pendingFile = writeFile(QStringLiteral("documents/pending.pdf"));
  SetAsideFiles::recordLeftovers(store_.prefs(), support_, DateTime::now(), {QStringLiteral("documents")});
  DeviceOnlyFiles::recordDeviceOnly(store_.prefs(), {{A, {}, pendingFile, {}, {}, {}}}, A);
  // The quarantine takes the file during the sweep unless a row names it.
  test::waitFor(SetAsideFiles::sweepSetAside(
      support_, store_.prefs(), [pendingFile]() -> QCoro::Task<QSet<QString>> { co_return QSet<QString>{pendingFile}; },
      quarantine_));
  EXPECT_TRUE(QFileInfo::exists(pendingFile));
  EXPECT_EQ(SetAsideFiles::readSweep(store_.prefs()).size(), 1) << "the pending file keeps the entry";
  // With no row naming it any more, the file goes into A's quarantine before the folder is swept,
  // so it is moved and not deleted.
  test::waitFor(SetAsideFiles::sweepSetAside(
      support_, store_.prefs(), []() -> QCoro::Task<QSet<QString>> { co_return QSet<QString>{}; }, quarantine_));
  EXPECT_FALSE(QFileInfo::exists(pendingFile));
  EXPECT_TRUE(
      QFileInfo::exists(QDir(Quarantine::folderOf(support_, A)).filePath(QStringLiteral("documents/pending.pdf"))));
  EXPECT_TRUE(SetAsideFiles::readSweep(store_.prefs()).isEmpty());

  // Each entry is wrong in its own way: a bare time instead of an object, a folder that is not one
  // of the app's, and a time that cannot be read. A dropped entry means that nothing is deleted on
  // its account.
  store_.prefs().setString(
      SetAsideFiles::kJournalKey,
      QStringLiteral(
          R"({"documents":"2024-01-01T00:00:00.000Z","elsewhere":{"at":"2024-01-01T00:00:00.000Z"},"radiographs":{"at":"nope"}})"));
  EXPECT_TRUE(SetAsideFiles::readSweep(store_.prefs()).isEmpty());
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

TEST_F(SetAsideTest, ASweepNeverDeletesThroughALinkedRoot) {
  const QString outside = dir_.filePath(QStringLiteral("outside"));
  QDir().mkpath(outside);
  const QString victim = outside + QStringLiteral("/old.pdf");
  QFile f(victim);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  // setFileTime needs an open file. Three days back makes the file old enough to be swept, so its
  // age cannot be what saves it.
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
  f.close();
  // The documents folder is itself a link, so a path that looks like support/documents/old.pdf
  // really lies outside the support folder.
  ASSERT_TRUE(QFile::link(outside, QDir(support_).filePath(QStringLiteral("documents"))));
  const auto result = test::waitFor(
      SetAsideFiles::setAsideClinicFiles(support_, {}, A, {}, {}, store_.prefs(), DateTime::now(), quarantine_));
  EXPECT_EQ(result.leftForSweep, QStringList{QStringLiteral("documents")}) << "a linked root is not renamed";
  // No file is named as kept, so the link is the reason the file must survive.
  test::waitFor(SetAsideFiles::sweepSetAside(
      support_, store_.prefs(), []() -> QCoro::Task<QSet<QString>> { co_return QSet<QString>{}; }, quarantine_));
  EXPECT_TRUE(QFileInfo::exists(victim));
}

}  // namespace
}  // namespace qiv::test
