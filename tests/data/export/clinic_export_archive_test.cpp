// The whole-clinic archive written against a bucket on 127.0.0.1 that
// answers as a test scripts it (200, 403, 404, 500, 503, never), and read
// back: what went in from the device or the cloud, what was listed missing
// and why, the names made unique, and a cancel that leaves nothing behind.
// The limits are scaled down so that the pacing and the busy retry pass
// quickly; a request that must time out is one the bucket never answers.

#include "data/export/clinic_export_archive.h"

#include "core/utils/completer.h"
#include "core/utils/detached_task.h"
#include "local_backend/standin_http.h"
#include "support/backend/run_task.h"
#include "support/test_time.h"

#include <gtest/gtest.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

namespace qiv {
namespace {

using local_backend::StandInHttpServer;
using local_backend::StandInRequest;
using local_backend::StandInResponse;

// The real PNG signature is what counts here. The references carry no extension, so the leading
// bytes alone turn "ok1" into "r1.png" in the archive, and the 200 filler bytes let a whole-body
// comparison catch a cut file.
const QByteArray kPng = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(200, 'p');
const QByteArray kJpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(300, 'j');

// How the bucket answers one object name. The members are filled by position, as in {503, "later",
// false}, so a new member belongs at the end.
struct BucketScript {
  int status = 200;
  QByteArray body;
  // Looked at before the other two members, so the 200 in {200, {}, true} is not sent.
  bool never = false;
};

// Gives the unpacked bytes by entry name. A hash loses the archive's order, so a test that cares
// passes "order". Two entries of the same name would collapse into one, which makes the size of
// the result a check on unique names too. A failed open is recorded as a test failure, but the
// reading goes on.
QHash<QString, QByteArray> readArchive(const QString& path, QStringList* order = nullptr) {
  QHash<QString, QByteArray> out;
  QuaZip zip(path);
  EXPECT_TRUE(zip.open(QuaZip::mdUnzip)) << path.toStdString();
  for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
    QuaZipFile file(&zip);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QString name = file.getActualFileName();
    out.insert(name, file.readAll());
    if (order) *order << name;
  }
  return out;
}

// The reference goes into the url as it stands. The signing function in makeArchive turns it into
// an address at the bucket, or refuses it, or leaves it waiting, depending on its text.
ExportFile cloudFile(const QString& row, const QString& reference, const QString& patient = QStringLiteral("p1")) {
  ExportFile f;
  f.table = QStringLiteral("radiographs");
  f.rowId = row;
  f.patientId = patient;
  f.kind = ExportFileKind::radiograph;
  f.url = reference;
  return f;
}

class ClinicExportArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    server_ = std::make_unique<StandInHttpServer>(
        [this](const StandInRequest& request, std::function<void(StandInResponse)> reply) {
          // The last path segment is the key of the script: "/bucket/ok1" looks up "ok1".
          const QString name = request.path.section(u'/', -1);
          // Counted before the script is looked at, so that a request left without an answer
          // counts as well. The cancel test waits for exactly that count.
          ++requests_[name];
          // A name no test has scripted answers 404, so a mistyped reference shows up as not found
          // and does not hang.
          const BucketScript script = scripts_.value(name, BucketScript{404, {}, false});
          if (script.never) {
            StandInResponse none;
            none.noReply = true;
            reply(none);
            return;
          }
          StandInResponse answer;
          answer.status = script.status;
          answer.body = script.body;
          reply(answer);
        });
    ASSERT_TRUE(server_->listen());
  }

  // Builds the archive with its signing function and its gate for local paths. The port is read
  // here, so the server must already be listening, which SetUp sees to.
  ClinicExportArchive makeArchive() {
    ClinicExportArchive::Limits limits;
    // 6000 a minute is 100 a second, so the pacing costs about 10 ms for a download.
    limits.downloadsPerMinute = 6000;
    limits.busyRetryAfter = std::chrono::milliseconds(10);
    // Long enough for any answer the bucket gives; only one it never gives outlasts it.
    limits.signing = test::safetyNet(std::chrono::milliseconds(1000));
    limits.answer = limits.signing;
    limits.idle = limits.signing;
    const quint16 port = server_->port();
    // The signing function keeps this copy, while TearDown answers through the member. The two
    // must share one state, or the waiting coroutine would not be released.
    Completer<std::optional<QString>> never = neverSigned_;
    ClinicExportArchive archive(
        [port, never](QString reference) -> QCoro::Task<std::optional<QString>> {
          // No address at all stands for an object that is gone. It ends as not_found without a
          // request reaching the bucket.
          if (reference == u"gone") co_return std::nullopt;
          if (reference == u"slow-sign") co_return (co_await never.future()).value_or(std::nullopt);
          co_return QStringLiteral("http://127.0.0.1:%1/bucket/%2").arg(port).arg(reference);
        },
        nullptr, limits);
    const QString root = dir_.filePath(QStringLiteral("app"));
    // The slash after the root matters: without it a sibling folder such as "app2" would pass as
    // inside "app". The root is captured by value because the archive outlives this function.
    archive.setLocalFileGate([root](const QString& path) { return path.startsWith(root + u'/'); });
    return archive;
  }

  // Writes into the "app" folder, so the path passes the gate set in makeArchive. The file is
  // closed, and its bytes flushed, when the function returns and before the archive reads it.
  QString localFile(const QString& name, const QByteArray& bytes) {
    QDir().mkpath(dir_.filePath(QStringLiteral("app")));
    const QString path = dir_.filePath(QStringLiteral("app/") + name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }

  // Runs a whole export to its end. The archive is a local, so it must outlive the task, which
  // holds because runTask returns the finished report.
  ExportFilesReport write(const QList<ExportFile>& files, CancelToken cancel = {}) {
    ClinicExportArchive archive = makeArchive();
    return test::runTask(
        archive.write(part(), DateTime::local(2025, 3, 1, 9, 30), files, &progress_, clinicData(), workDir(), cancel));
  }

  // Stands in for the records and writes the number of files it was told of. "{"included":0}" in
  // the archive thus shows that the report was ready before the records were asked for. The lambda
  // captures nothing, so its coroutine depends on no closure staying alive.
  static ClinicExportArchive::ClinicData clinicData() {
    return [](const ExportFilesReport& report) -> QCoro::Task<QByteArray> {
      co_return QByteArray("{\"included\":") + QByteArray::number(report.files.size()) + "}";
    };
  }

  // The signing that never answers outlives the export that gave up on it;
  // answered now, it ends instead of waiting when the test program ends.
  void TearDown() override {
    neverSigned_.complete(std::nullopt);
    // Completing may only queue the waiting coroutine's continuation. Both calls run what is
    // queued while the fixture's members still exist.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }

  QString part() const { return dir_.filePath(QStringLiteral("clinic-export.zip.part")); }
  // The fixture does not create this folder or its parent. Tests check that it is gone after an
  // export, whether finished or cancelled.
  QString workDir() const { return dir_.filePath(QStringLiteral("scratch/export-files-1")); }

  QTemporaryDir dir_;
  std::unique_ptr<StandInHttpServer> server_;
  QHash<QString, BucketScript> scripts_;
  QHash<QString, int> requests_;
  Completer<std::optional<QString>> neverSigned_;
  ClinicExportProgressWatch progress_;
};

TEST_F(ClinicExportArchiveTest, WithoutFilesTheArchiveHoldsTheTwoJsonEntriesAndTheProgressGoesToFinishing) {
  QList<ClinicExportProgress> seen;
  // The watch holds the current value, so each one is copied out as it is announced. Reading it
  // after the export would show just the last stage.
  QObject::connect(&progress_, &ValueWatchBase::updated, [&] { seen << *progress_.value(); });
  const ExportFilesReport report = write({});
  QStringList order;
  const auto entries = readArchive(part(), &order);
  // The list of files is written ahead of the records, and both names are present even when there
  // is nothing to list.
  EXPECT_EQ(order, (QStringList{"files.json", "clinic-data.json"}));
  EXPECT_EQ(Json::parse(entries.value("files.json").toStdString()),
            (Json{{"files", Json::array()}, {"missing", Json::array()}}));
  EXPECT_EQ(entries.value("clinic-data.json"), "{\"included\":0}");
  // Exact, so a stage announced twice fails too.
  ASSERT_EQ(seen.size(), 2);
  EXPECT_EQ(seen[0], (ClinicExportProgress{ClinicExportStage::files, 0, 0}));
  EXPECT_EQ(seen[1], (ClinicExportProgress{ClinicExportStage::finishing, 0, 0}));
  EXPECT_FALSE(QFileInfo::exists(workDir()));
}

// Nine files, one for each way a download can end. Just two of them, r7 and r9, end as offline,
// which stays below the three in a row that would stop the downloads and hide the later reasons.
TEST_F(ClinicExportArchiveTest, EachBucketAnswerEndsInTheArchiveOrInTheMissingListWithItsReason) {
  scripts_["ok1"] = {200, kPng, false};
  scripts_["forbidden"] = {403, "no", false};
  scripts_["absent"] = {404, "no", false};
  scripts_["broken"] = {500, "oops", false};
  scripts_["ok2"] = {200, kJpeg, false};
  scripts_["busy"] = {503, "later", false};
  scripts_["stalled"] = {200, {}, true};
  const QList<ExportFile> files{cloudFile("r1", "ok1"),     cloudFile("r2", "forbidden"), cloudFile("r3", "absent"),
                                cloudFile("r4", "broken"),  cloudFile("r5", "ok2"),       cloudFile("r6", "busy"),
                                cloudFile("r7", "stalled"), cloudFile("r8", "gone"),      cloudFile("r9", "slow-sign")};
  const ExportFilesReport report = write(files);

  const auto entries = readArchive(part());
  EXPECT_EQ(entries.value("files/patients/p1/radiographs/r1.png"), kPng);
  EXPECT_EQ(entries.value("files/patients/p1/radiographs/r5.jpg"), kJpeg);
  EXPECT_EQ(report.fromCloud, 2);
  EXPECT_EQ(report.fromDevice, 0);
  QStringList reasons;
  // Row and reason are joined so that one comparison covers both, and the order as well: the
  // missing files keep the order they were handed in. A 403 counts as not_found like a 404, while
  // a 500 and a repeated 503 count as failed.
  for (const MissingExportFile& m : report.missing)
    reasons << m.origin.rowId + u'=' + QString::fromLatin1(exportFileMissingWord(m.reason));
  EXPECT_EQ(reasons, (QStringList{"r2=not_found", "r3=not_found", "r4=failed", "r6=failed", "r7=offline",
                                  "r8=not_found", "r9=offline"}));
  // The busy answer is asked once more, the others once.
  EXPECT_EQ(requests_.value("busy"), 2);
  EXPECT_EQ(requests_.value("broken"), 1);
  // Two written and seven missing make nine: no file may drop out without a trace.
  EXPECT_EQ(report.files.size() + report.missing.size(), files.size());
  EXPECT_FALSE(QFileInfo::exists(workDir()));
}

TEST_F(ClinicExportArchiveTest, AfterThreeOfflineDownloadsInARowTheRestAreListedWithoutARequest) {
  scripts_["s1"] = {200, {}, true};
  scripts_["s2"] = {200, {}, true};
  scripts_["s3"] = {200, {}, true};
  // Would be answered with a picture if it were asked for, so its place in the missing list can
  // only come from the early stop.
  scripts_["ok"] = {200, kPng, false};
  const ExportFilesReport report =
      write({cloudFile("a", "s1"), cloudFile("b", "s2"), cloudFile("c", "s3"), cloudFile("d", "ok")});
  ASSERT_EQ(report.missing.size(), 4);
  EXPECT_EQ(report.missing[3].origin.rowId, "d");
  EXPECT_EQ(report.missing[3].reason, ExportFileMissing::offline);
  // A name that was not requested has no entry in the hash, and value() then gives 0.
  EXPECT_EQ(requests_.value("ok"), 0);
}

TEST_F(ClinicExportArchiveTest, NamesThatComeOutEqualGetATildeAndACountBeforeTheExtension) {
  QList<ExportFile> files;
  // All three rows turn into the segment "a_b": a space becomes an underscore, and a run of two
  // spaces becomes just one.
  for (const QString& row : {QStringLiteral("a b"), QStringLiteral("a_b"), QStringLiteral("a  b")}) {
    ExportFile f = cloudFile(row, {});
    // An empty reference still leaves the url set. It has to be taken away so that the file has a
    // local path and nothing else.
    f.url.reset();
    // The size of the list so far gives 0.dat, 1.dat and 2.dat. The ".dat" is misleading on
    // purpose, since the archive's ".png" must come from the bytes.
    f.localPath = localFile(QString::number(files.size()) + QStringLiteral(".dat"), kPng);
    files << f;
  }
  const ExportFilesReport report = write(files);
  QStringList paths;
  for (const ExportedFile& f : report.files) paths << f.zipPath;
  EXPECT_EQ(paths, (QStringList{"files/patients/p1/radiographs/a_b.png", "files/patients/p1/radiographs/a_b~2.png",
                                "files/patients/p1/radiographs/a_b~3.png"}));
  EXPECT_EQ(report.fromDevice, 3);
  // Three pictures and the two JSON entries. An overwritten name would leave fewer.
  EXPECT_EQ(readArchive(part()).size(), 5);
}

TEST_F(ClinicExportArchiveTest, APathOutsideTheAppsFoldersIsNeverReadAndTheCloudCopyIsTakenInstead) {
  // A synced row may name any file of the machine.
  QTemporaryDir elsewhere;
  // Lies in a temporary folder of its own, so it does not start with the "app" root that the gate
  // asks for.
  const QString secret = elsewhere.filePath(QStringLiteral("secret.txt"));
  {
    QFile f(secret);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not the clinic's");
  }
  scripts_["copy"] = {200, kJpeg, false};
  ExportFile withLink = cloudFile("x1", "copy");
  // Path and link together: the refused path must not end the file, it falls through to the link.
  withLink.localPath = secret;
  ExportFile pathOnly = cloudFile("x2", {});
  pathOnly.url.reset();
  pathOnly.localPath = secret;
  const ExportFilesReport report = write({withLink, pathOnly});
  ASSERT_EQ(report.files.size(), 1);
  EXPECT_FALSE(report.files[0].fromDevice);
  ASSERT_EQ(report.missing.size(), 1);
  // With the path refused and no link there is nothing left to try, and the file is listed as
  // being on another device.
  EXPECT_EQ(report.missing[0].reason, ExportFileMissing::onAnotherDevice);
  // Looks through the unpacked bytes of every entry, since deflated JSON would hide the text in
  // the raw archive.
  for (const QByteArray& bytes : readArchive(part())) EXPECT_FALSE(bytes.contains("not the clinic's"));
}

TEST_F(ClinicExportArchiveTest, ACancelWhileADownloadWaitsForItsAnswerLeavesNoArchiveAndNoScratchFolder) {
  scripts_["ok"] = {200, kPng, false};
  scripts_["wait"] = {200, {}, true};
  ClinicExportArchive archive = makeArchive();
  CancelToken cancel;
  bool done = false;
  bool cancelled = false;
  // Started detached because the test has to act while the export is waiting. What the coroutine
  // needs comes in as parameters and not as captures, since the lambda itself is gone after this
  // statement. The archive and the two flags are references, so the test waits for "done" before
  // they go out of scope.
  startDetached(
      [](ClinicExportArchive& a, QString part, QString work, QList<ExportFile> files,
         ClinicExportArchive::ClinicData data, CancelToken token, bool& finished, bool& stopped) -> QCoro::Task<> {
        try {
          co_await a.write(part, DateTime::local(2025, 3, 1, 9, 30), files, nullptr, data, work, token);
        } catch (const ClinicExportCancelled&) {
          stopped = true;
        }
        // Reached after a normal end and after a cancel alike, so "done" says that the coroutine
        // is over and "cancelled" says how.
        finished = true;
      }(archive, part(), workDir(), {cloudFile("a", "ok"), cloudFile("b", "wait")}, clinicData(), cancel, done,
                                                                                                 cancelled),
      QStringLiteral("test"), QStringLiteral("export"));
  ASSERT_TRUE(test::waitUntil([&] { return requests_.value("wait") == 1; }));
  // Shows that the archive had been started. Without this the check that it is gone would pass for
  // an export that had not written anything.
  EXPECT_TRUE(QFileInfo::exists(part()));
  cancel.cancel();
  ASSERT_TRUE(test::waitUntil([&] { return done; }));
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(QFileInfo::exists(part()));
  EXPECT_FALSE(QFileInfo::exists(workDir()));
}

}  // namespace
}  // namespace qiv
