// The object-storage client against the local backend on 127.0.0.1, signed
// in as a member of the clinic, with its time limits on virtual timers:
// uploads and their deadlines, the names and types objects get, the
// signer's and the storage's failures, and signed downloads with their cache.

#include "data/imaging/r2_storage_datasource.h"
#include "data/imaging/storage_space.h"

#include "backend/storage_client.h"
#include "core/errors/backend_errors.h"
#include "core/utils/app_logger.h"
#include "support/backend/backend_fixture.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/sync/virtual_timers.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

namespace qiv::test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Deadlines and cache ages run on timers_, which move only when a test advances them, while
// requests to the local backend take real time. A test therefore waits for a request to arrive
// before it moves the clock.
class R2StorageTest : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    // Borrowed: signedInClient returns a reference, and the fixture does not delete this pointer.
    client_ = &signedInClient(owner_);
    timers_ = std::make_shared<VirtualTimers>(DateTime::utc(2026, 12, 27, 9).toLocal());
    storage_ = std::make_unique<R2StorageDatasource>(*client_, timers_);
  }
  void TearDown() override {
    // The datasource was built on *client_, so it goes before the base class tears down.
    storage_.reset();
    BackendFixture::TearDown();
  }
  // Downloads through the client and not through storage_, so reading back does not lean on the
  // class under test.
  QByteArray fetched(const QString& signedUrl) {
    return runTask(client_->storage().download(QUrl(signedUrl), seconds(10)));
  }
  // before is a line count taken earlier and serves as the index to start from, so earlier lines
  // with the same text do not count.
  bool loggedSince(qsizetype before, const QString& text) const {
    const QStringList lines = AppLogger::recentLines();
    for (qsizetype i = before; i < lines.size(); ++i)
      if (lines[i].contains(text)) return true;
    return false;
  }
  BackendClient* client_ = nullptr;
  std::shared_ptr<VirtualTimers> timers_;
  std::unique_ptr<R2StorageDatasource> storage_;
};

// Gives the failure as an E, or null if it is of another type; text is filled in both cases. The
// failure must hold an exception, because rethrowing a null exception_ptr is undefined.
template <typename E>
const E* as(const std::exception_ptr& failure, QString* text) {
  try {
    std::rethrow_exception(failure);
  } catch (const E& e) {
    *text = e.text();
    // The caught exception may end with the handler, so a copy is returned. There is one copy per
    // type and thread: the next call for the same E replaces it, and a pointer from an earlier
    // call then shows the new failure.
    static thread_local std::optional<E> kept;
    kept.emplace(e);
    return &*kept;
  } catch (const std::exception& e) {
    *text = QString::fromUtf8(e.what());
  }
  return nullptr;
}

TEST(R2StorageDeadlines, GrowWithTheFileUpToHalfAnHour) {
  struct Case {
    qint64 bytes;
    milliseconds put;
  };
  // The time is 20 s plus one second per 32,768 bytes, at most 1800 s. 1,048,576 bytes add 32 s
  // and give 52 s. The limit is reached at 1780 × 32,768 = 58,327,040 bytes; one byte less is cut
  // down to 1,799,999 ms. A negative size counts as zero.
  for (const Case& c :
       {Case{0, seconds(20)}, Case{-5, seconds(20)}, Case{32768, seconds(21)}, Case{1048576, seconds(52)},
        Case{10 * 1048576, seconds(340)}, Case{58'327'039, milliseconds(1'799'999)}, Case{58'327'040, seconds(1800)},
        Case{100'000'000, seconds(1800)}})
    EXPECT_EQ(R2StorageDatasource::putTimeoutFor(c.bytes), c.put) << c.bytes;
  // The 52 s of the PUT and 15 s for signing.
  EXPECT_EQ(R2StorageDatasource::uploadDeadlineFor(1048576), seconds(67));

  struct Widening {
    milliseconds t;
    int factor;
    milliseconds widened;
  };
  // 52 s times 3 is 156 s, while 660 s times 3 would be 1980 s and is held at 1800 s. Factors of 1
  // and 0 change nothing. The limit does not shorten a deadline that is already above it, so 2000
  // s stays.
  for (const Widening& w : {Widening{seconds(52), 3, seconds(156)}, Widening{seconds(660), 3, seconds(1800)},
                            Widening{seconds(52), 1, seconds(52)}, Widening{seconds(52), 0, seconds(52)},
                            Widening{seconds(2000), 2, seconds(2000)}})
    EXPECT_EQ(R2StorageDatasource::widenedPutDeadline(w.t, w.factor), w.widened) << w.t.count() << " x" << w.factor;
}

TEST(R2StorageContentTypes, FollowTheExtension) {
  struct Case {
    const char* extension;
    const char* type;
  };
  // The leading dot is optional, and an unknown or empty extension gets the general binary type.
  for (const Case& c : {Case{"jpg", "image/jpeg"}, Case{".jpg", "image/jpeg"}, Case{"png", "image/png"},
                        Case{".pdf", "application/pdf"}, Case{"bin", "application/octet-stream"},
                        Case{"qivzz", "application/octet-stream"}, Case{"", "application/octet-stream"}})
    EXPECT_EQ(R2StorageDatasource::contentTypeFor(QString::fromLatin1(c.extension)), QString::fromLatin1(c.type))
        << c.extension;
}

TEST_F(R2StorageTest, AnUploadIsNamedByItsSafeExtensionAndReadBackThroughASignedAddress) {
  struct Case {
    const char* extension;
    const char* ending;
  };
  // A usable extension loses its dot and its capitals. One with a dot inside, with path characters
  // or with nine letters is replaced as a whole by .bin, and the upload still goes through.
  for (const Case& c : {Case{"jpg", ".jpg"}, Case{".JPG", ".jpg"}, Case{"tar.gz", ".bin"}, Case{"../x", ".bin"},
                        Case{"abcdefghi", ".bin"}}) {
    // Different bytes for each case, so reading them back proves that the address leads to this
    // very object.
    const QByteArray bytes = QByteArray("film ") + c.extension;
    const QString url = runTask(storage_->uploadImageBytes(bytes, QString::fromLatin1(c.extension)));
    EXPECT_TRUE(url.endsWith(QString::fromLatin1(c.ending))) << url.toStdString();
    // A version-4 UUID names the object; the clinic's records hold it.
    const QString name = url.mid(url.lastIndexOf(u'/') + 1);
    // A UUID without braces is 36 characters long; anything else there would parse to a null UUID,
    // which has no version 4.
    EXPECT_EQ(QUuid::fromString(name.left(36)).version(), QUuid::Random) << name.toStdString();
    EXPECT_TRUE(url.contains(QStringLiteral("/record/"))) << url.toStdString();
    const auto signedUrl = runTask(storage_->signedDownloadUrl(url));
    ASSERT_TRUE(signedUrl);
    EXPECT_EQ(fetched(*signedUrl), bytes);
  }
  EXPECT_EQ(R2StorageDatasource::activeUploads(), 0);
  // Screenshots of a support request are kept apart.
  const QString support = runTask(storage_->uploadImageBytes("shot", QStringLiteral("png"), UploadPurpose::support));
  EXPECT_TRUE(support.contains(QStringLiteral("/support/"))) << support.toStdString();
}

// A removed record is gone from the clinic's storage; removing it again, or
// naming another clinic's object or a support screenshot, removes nothing
// and counts as done.
TEST_F(R2StorageTest, ARemovedRecordIsGoneAndNothingElseGoesWithIt) {
  const QString record = runTask(storage_->uploadImageBytes("lesion", QStringLiteral("jpg")));
  const QString kept = runTask(storage_->uploadImageBytes("other", QStringLiteral("jpg")));
  const QString shot = runTask(storage_->uploadImageBytes("shot", QStringLiteral("png"), UploadPurpose::support));
  // Signing once puts an address into the cache, so the check after the removal also covers that
  // entry.
  ASSERT_TRUE(runTask(storage_->signedDownloadUrl(record)));
  runTask(storage_->removeObject(record));
  EXPECT_FALSE(runTask(storage_->signedDownloadUrl(record))) << "neither the cached address nor the object is left";
  EXPECT_TRUE(standIn_->storedObject(record).isEmpty());
  runTask(storage_->removeObject(record));
  runTask(storage_->removeObject(shot));
  const BackendStandIn::Account other =
      standIn_->seedClinic(QStringLiteral("Other Dental"), QStringLiteral("other@clinic.test"),
                           QStringLiteral("other-pass-1"), QStringLiteral("Dr Other"));
  R2StorageDatasource stranger(signedInClient(other), timers_);
  runTask(stranger.removeObject(kept));
  EXPECT_EQ(standIn_->storedObject(kept), "other");
  EXPECT_EQ(standIn_->storedObject(shot), "shot");
}

// A file waiting on this device goes up as a stream from its start, and a
// widened client's PUT may take longer.
TEST_F(R2StorageTest, AFileIsStreamedUpAndReadBack) {
  QTemporaryDir dir;
  QByteArray scan(3 * 1024 * 1024, '\0');
  // The pattern repeats every 251 bytes, which does not line up with blocks of a power of two, so
  // a block sent twice or out of order would change the content.
  for (qsizetype i = 0; i < scan.size(); ++i) scan[i] = char(i * 7 % 251);
  {
    // The inner scope closes the file, which writes out buffered bytes before it is opened for
    // reading.
    QFile out(dir.filePath(QStringLiteral("scan.pdf")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(scan);
  }
  // Shared, because the upload runs as a task and needs the open file until it is done.
  auto file = std::make_shared<QFile>(dir.filePath(QStringLiteral("scan.pdf")));
  ASSERT_TRUE(file->open(QIODevice::ReadOnly));
  const auto widened = storage_->forDeadlineFactor(3);
  EXPECT_NE(widened.get(), storage_.get());
  // A factor of 1 needs no second client, so the same object comes back.
  EXPECT_EQ(storage_->forDeadlineFactor(1).get(), storage_.get());
  const QString reference = runTask(widened->uploadStream(file, QStringLiteral(".pdf")));
  EXPECT_TRUE(reference.endsWith(QStringLiteral(".pdf")));
  EXPECT_EQ(fetched(*runTask(storage_->signedDownloadUrl(reference))), scan);
}

TEST_F(R2StorageTest, SigningLongerThanFifteenSecondsIsAbortedAsATimeOut) {
  StandInFault stuck;
  stuck.path = QStringLiteral("/functions/v1/generate-r2-upload-url");
  stuck.action = StandInFault::Action::noReply;
  standIn_->addFault(stuck);
  auto upload = storage_->uploadImageBytes("film", QStringLiteral("png"));
  // The upload counts from the call on, before anything waits for its task.
  EXPECT_EQ(R2StorageDatasource::activeUploads(), 1);
  ASSERT_TRUE(waitUntil([&] { return standIn_->requestCount(stuck.path) == 1; }));
  timers_->advance(seconds(14));
  EXPECT_EQ(R2StorageDatasource::activeUploads(), 1) << "still waiting at 14 s";
  timers_->advance(seconds(1));
  QString text;
  const auto* timeout = as<TimeoutException>(failureOf(std::move(upload)), &text);
  ASSERT_NE(timeout, nullptr) << text.toStdString();
  EXPECT_EQ(text, QStringLiteral("R2 upload signing took longer than 15 s"));
  EXPECT_EQ(timeout->limit(), seconds(15));
  EXPECT_EQ(R2StorageDatasource::activeUploads(), 0);
  // The time-out struck during signing, so no bytes were sent.
  EXPECT_EQ(standIn_->requestCount(QStringLiteral("/storage/v1/upload/")), 0);
}

TEST_F(R2StorageTest, AReplyWithoutAPublicUrlSendsNoPut) {
  StandInFault half;
  half.path = QStringLiteral("/functions/v1/generate-r2-upload-url");
  half.status = 200;
  // The address carries a signature, so the test can also check that the error text does not
  // repeat it.
  half.body = Json{{"uploadUrl", standIn_->baseUrl().toString().toStdString() + "/storage/v1/upload/x?sig=secret"}};
  standIn_->addFault(half);
  QString text;
  // Only the text matters here, so the returned pointer is not used.
  as<AppException>(failureOf(storage_->uploadImageBytes("film", QStringLiteral("png"))), &text);
  EXPECT_EQ(text, QStringLiteral("Could not get an upload URL from the server: no \"publicUrl\""));
  EXPECT_FALSE(text.contains(QStringLiteral("secret")));
  EXPECT_EQ(standIn_->requestCount(QStringLiteral("/storage/v1/upload/")), 0);
  EXPECT_EQ(R2StorageDatasource::activeUploads(), 0);
}

TEST_F(R2StorageTest, ARefusedPutNamesTheStatusAndTheStoragesCodeNeverItsBody) {
  StandInFault refused;
  refused.path = QStringLiteral("/storage/v1/upload/");
  refused.method = "PUT";
  refused.status = 403;
  // The short code may appear in the error text, the message with the bucket's name may not.
  refused.body = Json{{"error", "AccessDenied"}, {"message", "policy of bucket secret-bucket"}};
  standIn_->addFault(refused);
  const int before = R2StorageDatasource::activeUploads();
  QString text;
  const auto* failure = as<StorageTransferException>(failureOf(storage_->uploadImageBytes("film", "png")), &text);
  ASSERT_NE(failure, nullptr) << text.toStdString();
  EXPECT_EQ(failure->status(), 403);
  EXPECT_EQ(text, QStringLiteral("R2 upload failed (403): AccessDenied"));
  EXPECT_FALSE(text.contains(QStringLiteral("secret")));
  EXPECT_EQ(R2StorageDatasource::activeUploads(), before);
  EXPECT_FALSE(StorageSpace::instance().full());  // another refusal is no lack of space

  // A full storage says so.
  standIn_->setStorageQuota(qint64(2));
  // The four bytes of "film" are more than the quota of two. The 403 fault was used up by the
  // first upload, so this refusal comes from the quota.
  const auto* full = as<StorageTransferException>(failureOf(storage_->uploadImageBytes("film", "png")), &text);
  ASSERT_NE(full, nullptr) << text.toStdString();
  EXPECT_TRUE(full->storageFull());
  EXPECT_EQ(text, QStringLiteral("R2 upload failed (507): storage full"));
  // Kept for the process until an upload goes through.
  EXPECT_TRUE(StorageSpace::instance().full());
  // StorageSpace is shared by the whole process, so the successful upload below also keeps a full
  // state from reaching later tests.
  standIn_->setStorageQuota(std::nullopt);
  EXPECT_FALSE(runTask(storage_->uploadImageBytes("film", "png")).isEmpty());
  EXPECT_FALSE(StorageSpace::instance().full());
}

TEST_F(R2StorageTest, APutSlowerThanItsDeadlineIsATimeOut) {
  StandInFault slow;
  slow.path = QStringLiteral("/storage/v1/upload/");
  slow.method = "PUT";
  slow.action = StandInFault::Action::hold;
  standIn_->addFault(slow);
  const QByteArray film(100'000, 'f');
  auto upload = storage_->uploadImageBytes(film, QStringLiteral("dcm"));
  // Once the PUT is held, signing is over, and the clock below runs against the PUT's own
  // deadline.
  ASSERT_TRUE(waitUntil([&] { return standIn_->heldCount() == 1; }));
  // 20 s and 3,051 ms for 100,000 bytes.
  timers_->advance(milliseconds(23'050));
  EXPECT_EQ(R2StorageDatasource::activeUploads(), 1);
  timers_->advance(milliseconds(1));
  QString text;
  const auto* timeout = as<TimeoutException>(failureOf(std::move(upload)), &text);
  ASSERT_NE(timeout, nullptr) << text.toStdString();
  // The text gives whole seconds, cut down from 23,051 ms; the exact limit is in the exception.
  EXPECT_EQ(text, QStringLiteral("R2 upload of 100000 bytes took longer than 23 s"));
  EXPECT_EQ(timeout->limit(), milliseconds(23'051));
  EXPECT_EQ(R2StorageDatasource::activeUploads(), 0);
  standIn_->releaseHeld();
}

TEST_F(R2StorageTest, SignedDownloadsAreKeptForFourMinutes) {
  const QString url = runTask(storage_->uploadImageBytes("film", QStringLiteral("png")));
  const QString signer = QStringLiteral("/functions/v1/generate-r2-download-url");
  // A blank reference is answered with null before the signer is asked.
  EXPECT_EQ(runTask(storage_->signedDownloadUrl(QStringLiteral("  "))), std::nullopt);
  EXPECT_EQ(standIn_->requestCount(signer), 0);
  const auto first = runTask(storage_->signedDownloadUrl(url));
  ASSERT_TRUE(first);
  timers_->advance(seconds(239));
  EXPECT_EQ(runTask(storage_->signedDownloadUrl(url)), first);
  EXPECT_EQ(standIn_->requestCount(signer), 1);
  // 239 s and 1 s make 240 s, and an address of exactly that age is already too old.
  timers_->advance(seconds(1));
  EXPECT_TRUE(runTask(storage_->signedDownloadUrl(url)));
  EXPECT_EQ(standIn_->requestCount(signer), 2);
  // signDownload itself never keeps anything.
  EXPECT_TRUE(runTask(storage_->signDownload(url)));
  EXPECT_EQ(standIn_->requestCount(signer), 3);
}

TEST_F(R2StorageTest, NothingToSignIsNullWithoutALogLineOtherFailuresAreLogged) {
  const QString url = runTask(storage_->uploadImageBytes("film", QStringLiteral("png")));
  // The same folder as a stored film but a name nobody uploaded, so only the object is lacking.
  const QString missing = url.left(url.lastIndexOf(u'/') + 1) + QStringLiteral("missing.png");
  const qsizetype before = AppLogger::recentLines().size();
  EXPECT_EQ(runTask(storage_->signedDownloadUrl(missing)), std::nullopt);
  EXPECT_EQ(runTask(storage_->signDownload(missing)), std::nullopt);
  EXPECT_FALSE(loggedSince(before, QStringLiteral("sign download failed")));

  // Nothing cached for the 404: once the object exists it is signed.
  StandInFault broken;
  broken.path = QStringLiteral("/functions/v1/generate-r2-download-url");
  broken.status = 500;
  // Two failures for the two calls that follow: signedDownloadUrl turns the first into null and a
  // log line, signDownload throws the second. The last call then reaches a working signer and gets
  // an address, which shows that the earlier null was not kept.
  broken.times = 2;
  broken.body = Json{{"error", "internal"}, {"message", "at https://bucket.example/x?X-Signature=secret"}};
  standIn_->addFault(broken);
  EXPECT_EQ(runTask(storage_->signedDownloadUrl(url)), std::nullopt);
  EXPECT_TRUE(loggedSince(before, QStringLiteral("sign download failed: ")));
  EXPECT_FALSE(loggedSince(before, QStringLiteral("secret")));
  EXPECT_THROW(runTask(storage_->signDownload(url)), FunctionCallException) << "propagates";
  EXPECT_TRUE(runTask(storage_->signedDownloadUrl(url)));
}

}  // namespace
}  // namespace qiv::test
