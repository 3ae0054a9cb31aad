/*
 * Builds the export ZIP one file at a time: write() packs what the device can read, fetches the
 * rest through download() and downloadOnce() into a scratch file, then adds the manifest and the
 * clinic's records. Trouble with a cloud file becomes an entry in the report, whereas a cancel or
 * a write error leaves write() as an exception once its cleanup has run. The waits for signing,
 * for the network and between downloads all listen for the cancel. Download starts are spaced
 * through lastStart_, a member, so the pace carries over between write() calls on the same object.
 */
#include "data/export/clinic_export_archive.h"

#include "core/errors/backend_errors.h"
#include "core/monitoring/expected_failure.h"
#include "core/utils/completer.h"
#include "core/utils/delete_later.h"
#include "core/utils/detached_task.h"
#include "core/utils/signed_address.h"
#include "data/export/clinic_export_zip.h"
#include "data/sync/sync_timers.h"
#include "domain/entities/app_file_folders.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <variant>

namespace qiv {
namespace {

const QString kClinicExportArchiveTag = QStringLiteral("ClinicExport");

// Cloud storage answered with a status the export does not expect.
class BucketStatus : public AppException {
 public:
  explicit BucketStatus(int status) : AppException(QStringLiteral("bucket answered %1").arg(status)), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// A bucket's own status decides alone: 429 and 503 count as busy, while a 500 gives false without
// asking further. Other errors, such as those from signing, count when expectedFailureOf() calls
// them serverBusy.
bool busyAnswer(const std::exception& error) {
  if (const auto* bucket = dynamic_cast<const BucketStatus*>(&error))
    return bucket->status() == 429 || bucket->status() == 503;
  return expectedFailureOf(error) == ExpectedFailure::serverBusy;
}

void publish(ClinicExportProgressWatch* progress, ClinicExportStage stage, int done, int total) {
  if (progress) progress->publish({stage, done, total});
}

// Callers set errno to 0 before the file call, because a call that succeeds may leave an old value
// standing. The fallback covers a Qt failure that set no errno.
int osErrorOr(int fallback) { return errno != 0 ? errno : fallback; }

}  // namespace

// What one write() call shares with its downloads. The reply pointer does not own: downloadOnce()
// owns the reply, and the QPointer turns null once that object is deleted.
struct ClinicExportArchive::Run {
  CancelToken cancel;
  std::unique_ptr<QNetworkAccessManager, DeleteLater> http;
  QPointer<QNetworkReply> reply;
};

ClinicExportArchive::ClinicExportArchive(SignDownload signDownload, std::shared_ptr<SyncTimers> timers)
    : ClinicExportArchive(std::move(signDownload), std::move(timers), Limits{}) {}

ClinicExportArchive::ClinicExportArchive(SignDownload signDownload, std::shared_ptr<SyncTimers> timers, Limits limits)
    : sign_(std::move(signDownload)),
      timers_(timers ? std::move(timers) : std::make_shared<QtSyncTimers>()),
      limits_(limits),
      localGate_([](const QString& path) { return AppFileFolders::contains(path); }) {}

ClinicExportArchive::~ClinicExportArchive() = default;

// The qualifier picks the free function; the bare name would find this member and call itself.
bool ClinicExportArchive::isNoSpace(const std::exception& error) { return qiv::isNoSpace(error); }

std::optional<QString> ClinicExportArchive::localFile(const ExportFile& file) const {
  if (!file.hasLocal()) return std::nullopt;
  try {
    const QString path = *file.localPath;
    // The gate is asked before the disk is touched. A refusal, a folder, a vanished file and a
    // throwing gate all read as "not on this device", which sends the file to the cloud pass.
    if (!localGate_(path) || !QFileInfo(path).isFile()) return std::nullopt;
    return path;
  } catch (...) {
    return std::nullopt;
  }
}

QCoro::Task<> ClinicExportArchive::pause(std::chrono::milliseconds wait, const CancelToken& cancel) {
  // A cancel that came before the connection below is made would go unheard, so it is checked
  // first. The check after the wait turns a wake by cancel into the exception.
  cancel.throwIfCancelled<ClinicExportCancelled>();
  Completer<bool> woke;
  const std::unique_ptr<SyncTimer> timer = timers_->start(wait, false, [woke] { woke.complete(true); });
  const ScopedConnection onCancel{
      QObject::connect(cancel.signal(), &CancelSignal::cancelled, cancel.signal(), [woke] { woke.complete(false); })};
  co_await woke.future();
  cancel.throwIfCancelled<ClinicExportCancelled>();
}

namespace {

// Packs a file into the archive; none when its source cannot be read.
std::optional<ExportedFile> pack(ClinicExportZip& zip, const ExportFile& file, const QString& source, bool fromDevice) {
  // The head is read in its own scope so that the source is closed before the archive opens it.
  // Its bytes come first in choosing the extension, so a wrongly named file can still get a
  // fitting one.
  QByteArray head;
  {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
    head = in.read(ClinicExportFiles::kHeadBytes);
    if (in.error() != QFileDevice::NoError) return std::nullopt;
  }
  const QString wanted = file.zipPath(ClinicExportFiles::extensionOf(file, head));
  const std::optional<ZipEntryAdded> added = zip.addFile(wanted, source);
  if (!added) return std::nullopt;
  // The manifest gets the path that addFile() gives back, not the wanted one, so that it names the
  // entry as the archive recorded it.
  return ExportedFile{file.origin(), added->path, fromDevice, added->bytes};
}

}  // namespace

// Answers true when scratch holds the whole body, and false when there is no signed address or
// storage answers 403 or 404, which write() lists as notFound. Other outcomes are thrown, and
// download() decides on a retry.
QCoro::Task<bool> ClinicExportArchive::downloadOnce(Run& run, const ExportFile& file, const QString& scratch) {
  const CancelToken cancel = run.cancel;
  // Signing, within its limit and against the cancel.
  using Signed = std::variant<std::monostate, std::optional<QString>, std::exception_ptr>;
  // Three parties can complete this: the limit with monostate, the cancel with an exception, the
  // signer with its answer or its own error. Waiting here rather than on the signer lets the wait
  // end while signing is still stuck.
  Completer<Signed> signedUrl;
  {
    const std::unique_ptr<SyncTimer> limit =
        timers_->start(limits_.signing, false, [signedUrl] { signedUrl.complete(Signed()); });
    const ScopedConnection onCancel{QObject::connect(
        cancel.signal(), &CancelSignal::cancelled, cancel.signal(),
        [signedUrl] { signedUrl.complete(Signed(std::make_exception_ptr(ClinicExportCancelled()))); })};
    // The signer, reference and completer are passed as parameters so that they live in the
    // detached coroutine's own frame. Captures would belong to the lambda object, which is gone
    // after this statement while the task may still run.
    startDetached(
        [](SignDownload sign, QString reference, Completer<Signed> done) -> QCoro::Task<> {
          try {
            done.complete(Signed(co_await sign(reference)));
          } catch (...) {
            done.complete(Signed(std::current_exception()));
          }
        }(sign_, file.url->trimmed(), signedUrl),
        kClinicExportArchiveTag, QStringLiteral("signing a download"));
    const std::optional<Signed> outcome = co_await signedUrl.future();
    if (!outcome) throw ClinicExportCancelled();
    if (std::holds_alternative<std::monostate>(*outcome))
      throw TimeoutException(QStringLiteral("signing an export download timed out"), limits_.signing);
    if (const auto* error = std::get_if<std::exception_ptr>(&*outcome)) std::rethrow_exception(*error);
    const auto& address = std::get<std::optional<QString>>(*outcome);
    if (!address || address->isEmpty()) co_return false;
    const QUrl url(*address);
    if (!isFetchableSignedAddress(url)) throw AppException(QStringLiteral("the download address is not https"));
    cancel.throwIfCancelled<ClinicExportCancelled>();

    QFile out(scratch);
    errno = 0;
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
      throw ClinicExportWriteError(QStringLiteral("cannot create a download file"), osErrorOr(EIO));

    QNetworkRequest request(url);
    // Redirects are not followed, so the address check above covers the only address contacted. A
    // 302 ends below as a BucketStatus.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(run.http->get(request));
    QNetworkReply* r = reply.get();
    run.reply = r;
    int status = 0;
    bool timedOut = false;
    std::optional<int> writeError;
    // Two limits take turns. This one runs until the headers arrive; then the idle limit takes
    // over and starts afresh with each chunk, so a large file may take long as long as data keeps
    // coming.
    std::unique_ptr<SyncTimer> answerLimit = timers_->start(limits_.answer, false, [r, &timedOut] {
      timedOut = true;
      r->abort();
    });
    std::unique_ptr<SyncTimer> idleLimit;
    const auto startIdle = [this, r, &idleLimit, &timedOut] {
      idleLimit = timers_->start(limits_.idle, false, [r, &timedOut] {
        timedOut = true;
        r->abort();
      });
    };
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [&, r] {
      status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      answerLimit.reset();
      startIdle();
    });
    QObject::connect(r, &QNetworkReply::readyRead, r, [&, r] {
      if (timedOut) return;
      startIdle();
      const QByteArray chunk = r->readAll();
      // The body of an error answer is read and dropped, so it never lands in the scratch file.
      if (status != 200 || writeError) return;
      errno = 0;
      if (out.write(chunk) != chunk.size()) {
        writeError = osErrorOr(EIO);
        r->abort();
      }
    });
    const ScopedConnection abortOnCancel{
        QObject::connect(cancel.signal(), &CancelSignal::cancelled, r, [r] { r->abort(); })};
    if (!r->isFinished()) co_await r;
    // The handlers refer to locals of this coroutine, and the reply is deleted later than they
    // are, so no signal may reach them from here on.
    QObject::disconnect(r, nullptr, nullptr, nullptr);
    answerLimit.reset();
    idleLimit.reset();
    run.reply = nullptr;
    // A write error, a cancel and a timeout all abort the reply, which then reports a network
    // error too. The real cause is therefore tested before r->error().
    if (writeError) throw ClinicExportWriteError(QStringLiteral("writing a download failed"), *writeError);
    cancel.throwIfCancelled<ClinicExportCancelled>();
    if (timedOut) throw TimeoutException(QStringLiteral("an export download timed out"), limits_.answer);
    // Qt also reports an error for statuses such as 404 or 503, and those belong to the status
    // checks below. Only no status at all, or a 200 whose body broke off, counts as a network
    // failure.
    status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt's error text names the address, signature and all: only its number is kept.
    if (r->error() != QNetworkReply::NoError && (status == 0 || status == 200))
      throw NetworkException(NetworkException::Kind::socket,
                             QStringLiteral("an export download failed: network error %1").arg(int(r->error())));
    if (status != 200) {
      r->readAll();
      if (status == 404 || status == 403) co_return false;
      throw BucketStatus(status);
    }
    // Takes what no readyRead handler picked up. The flush pushes out buffered bytes, so a full
    // disk shows here and not as a short file in pack().
    const QByteArray rest = r->readAll();
    errno = 0;
    if ((!rest.isEmpty() && out.write(rest) != rest.size()) || !out.flush())
      throw ClinicExportWriteError(QStringLiteral("writing a download failed"), osErrorOr(EIO));
    out.close();
    if (out.error() != QFileDevice::NoError)
      throw ClinicExportWriteError(QStringLiteral("writing a download failed"), osErrorOr(EIO));
    co_return true;
  }
}

QCoro::Task<bool> ClinicExportArchive::download(Run& run, const ExportFile& file, const QString& scratch) {
  const CancelToken cancel = run.cancel;
  // At 90 a minute the spacing is 60,000,000 / 90 = 666,666 microseconds. If the last start was
  // 200,000 ago, the remaining 466,666 are rounded up to a pause of 467 ms. The clamp also rules
  // out a division by zero.
  const Micros spacing(60'000'000 / std::clamp(limits_.downloadsPerMinute, 1, 6000));
  for (bool retry = false;; retry = true) {
    if (lastStart_) {
      const Micros since = timers_->monotonic() - *lastStart_;
      if (since < spacing) co_await pause(std::chrono::ceil<std::chrono::milliseconds>(spacing - since), cancel);
    }
    cancel.throwIfCancelled<ClinicExportCancelled>();
    // Stamped before the attempt, so a retry counts against the pace too, and the time a download
    // takes counts towards the spacing.
    lastStart_ = timers_->monotonic();
    try {
      co_return co_await downloadOnce(run, file, scratch);
    } catch (const ClinicExportWriteError&) {
      throw;
    } catch (const std::exception& e) {
      cancel.throwIfCancelled<ClinicExportCancelled>();
      if (retry || !busyAnswer(e)) throw;
    }
    // Stands outside the handler because C++ does not allow co_await in a catch block. It is
    // reached only after a first attempt that met a busy server.
    co_await pause(limits_.busyRetryAfter, cancel);
  }
}

QCoro::Task<ExportFilesReport> ClinicExportArchive::write(QString partPath, DateTime exportedAt,
                                                          QList<ExportFile> files, ClinicExportProgressWatch* progress,
                                                          ClinicData clinicData, QString workDir, CancelToken cancel) {
  ExportFilesReport report;
  Run run;
  run.cancel = cancel;
  run.http.reset(new QNetworkAccessManager);
  std::unique_ptr<ClinicExportZip> zip;
  // Holds the error until the cleanup has run, so success, cancel and failure all pass through the
  // same steps before the rethrow.
  std::exception_ptr failure;
  try {
    errno = 0;
    if (!QDir().mkpath(workDir))
      throw ClinicExportWriteError(QStringLiteral("cannot make the export's scratch folder"), osErrorOr(EIO));
    zip = std::make_unique<ClinicExportZip>(partPath, exportedAt.toQDateTime());

    QList<ExportFile> local;
    QList<ExportFile> cloud;
    for (const ExportFile& f : files) (localFile(f) ? local : cloud) << f;
    const int total = int(files.size());
    int done = 0;
    publish(progress, ClinicExportStage::files, 0, total);
    const auto tick = [&] { publish(progress, ClinicExportStage::files, ++done, total); };

    for (const ExportFile& f : local) {
      cancel.throwIfCancelled<ClinicExportCancelled>();
      // Asked again because the file may have gone since the split above, with other files packed
      // in between.
      const std::optional<QString> source = localFile(f);
      std::optional<ExportedFile> added = source ? pack(*zip, f, *source, true) : std::nullopt;
      if (added) {
        report.include(std::move(*added));
      } else if (!f.hasUrl()) {
        report.miss(f.origin(), ExportFileMissing::failed);
      } else {
        // The file gets a second chance in the cloud pass. Skipping tick() here keeps it from
        // being counted twice, so done still ends at total.
        cloud << f;
        continue;
      }
      tick();
      // The progress dialog repaints between files.
      co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }

    // After three thrown failures in a row the remaining downloads are not tried and get the third
    // one's reason, which spares a device without a connection a timeout for each file. An answer
    // from storage, even notFound, sets the count back to 0.
    int failedInRow = 0;
    std::optional<ExportFileMissing> givenUp;
    for (const ExportFile& f : cloud) {
      cancel.throwIfCancelled<ClinicExportCancelled>();
      if (!f.hasUrl()) {
        report.miss(f.origin(), ExportFileMissing::onAnotherDevice);
      } else if (givenUp) {
        report.miss(f.origin(), *givenUp);
      } else {
        const QString scratch = QDir(workDir).filePath(QStringLiteral("download-%1").arg(done));
        std::optional<bool> fetched;
        std::optional<ExportFileMissing> reason;
        try {
          fetched = co_await download(run, f, scratch);
        } catch (const ClinicExportCancelled&) {
          QFile::remove(scratch);
          throw;
        } catch (const ClinicExportWriteError&) {
          QFile::remove(scratch);
          throw;
        } catch (const std::exception& e) {
          QFile::remove(scratch);
          cancel.throwIfCancelled<ClinicExportCancelled>();
          const auto kind = expectedFailureOf(e);
          reason = kind == ExpectedFailure::offline || kind == ExpectedFailure::timedOut ? ExportFileMissing::offline
                                                                                         : ExportFileMissing::failed;
        }
        if (reason) {
          report.miss(f.origin(), *reason);
          if (++failedInRow >= 3) givenUp = reason;
        } else {
          if (!*fetched) {
            report.miss(f.origin(), ExportFileMissing::notFound);
          } else {
            std::optional<ExportedFile> added;
            try {
              added = pack(*zip, f, scratch, false);
            } catch (...) {
              QFile::remove(scratch);
              throw;
            }
            if (added) report.include(std::move(*added));
            else report.miss(f.origin(), ExportFileMissing::failed);
          }
          QFile::remove(scratch);
          failedInRow = 0;
        }
      }
      tick();
    }

    cancel.throwIfCancelled<ClinicExportCancelled>();
    publish(progress, ClinicExportStage::finishing, 0, 0);
    // The report is complete by now, and clinicData() receives the same one, so the records can
    // describe the files that were packed.
    zip->addBytes(QStringLiteral("files.json"), report.toManifestBytes());
    const QByteArray data = co_await clinicData(report);
    cancel.throwIfCancelled<ClinicExportCancelled>();
    zip->addBytes(QStringLiteral("clinic-data.json"), data);
    cancel.throwIfCancelled<ClinicExportCancelled>();
    zip->finish();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // The writer is destroyed before its file is removed, since some systems refuse to delete an
    // open file.
    zip.reset();
    // exists() follows links and is false for one whose target is gone, hence the separate link
    // test.
    if (QFileInfo(partPath).exists() || QFileInfo(partPath).isSymLink()) QFile::remove(partPath);
  }
  if (run.reply) run.reply->abort();
  run.http.reset();
  if (!workDir.isEmpty() && QFileInfo(workDir).isDir()) QDir(workDir).removeRecursively();
  if (failure) std::rethrow_exception(failure);
  co_return report;
}

}  // namespace qiv
