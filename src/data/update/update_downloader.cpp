/*
 * Turns an artifact of the manifest into a file whose SHA-256 matches it. download() first checks
 * the digest text and the address, then tries a file kept from before through digestOf(), and
 * otherwise empties the folder and lets fetch() stream the body to disk while hashing it. The
 * final name is given after the digests agree, so a broken attempt leaves at most a ".part"
 * behind. Cancelling is looked at between hash steps and aborts a running request.
 */
#include "data/update/update_downloader.h"

#include "core/errors/backend_errors.h"
#include "core/utils/cancel_token.h"
#include "core/utils/delete_later.h"
#include "data/sync/sync_timers.h"

#include <unistd.h>
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QUrl>

namespace qiv {
namespace {

// Bounds both the memory used and the work done between two looks at the cancel token.
constexpr qint64 kHashChunk = 1024 * 1024;

UpdateInstallFailure corrupt(const char* detail) {
  return UpdateInstallFailure(UpdateInstallProblem::corruptDownload, QString::fromLatin1(detail));
}

bool isLoopback(const QUrl& url) {
  const QHostAddress host(url.host());
  return !host.isNull() && host.isLoopback();
}

// A link to a folder is removed as a link, so nothing behind it is deleted. Failures go
// unreported.
void removeQuietly(const QString& path) {
  const QFileInfo info(path);
  if (info.isDir() && !info.isSymLink()) QDir(path).removeRecursively();
  else QFile::remove(path);
}

}  // namespace

UpdateDownloader::UpdateDownloader(Config config) : config_(std::move(config)) {
  if (config_.folder.isEmpty())
    config_.folder =
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("qiv_updates"));
  if (!config_.timers) config_.timers = std::make_shared<QtSyncTimers>();
}

UpdateDownloader::~UpdateDownloader() = default;

void UpdateDownloader::ensurePrivateFolder(const QString& path) {
  const QFileInfo info(path);
  // Asked before exists(), which follows links and would report on the target instead.
  if (info.isSymLink()) throw AppException(QStringLiteral("the update folder is a link: ") + path);
  if (!info.exists() && !QDir().mkpath(path))
    throw AppException(QStringLiteral("cannot create the update folder: ") + path);
  // A second QFileInfo, because the first one describes the path as it was before mkpath().
  const QFileInfo made(path);
  if (!made.isDir() || made.isSymLink()) throw AppException(QStringLiteral("the update folder is no folder: ") + path);
#ifdef Q_OS_UNIX
  if (made.ownerId() != uint(::getuid()))
    throw AppException(QStringLiteral("the update folder belongs to another user: ") + path);
#endif
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Answers none for a link or a file that cannot be read, and throws only when cancelled. A file of
// 2.5 MiB is reported three times, at 1, 2 and 2.5 MiB.
QCoro::Task<std::optional<QString>> UpdateDownloader::digestOf(QString path, CancelToken cancel, OnBytes onBytes) {
  QFile file(path);
  if (QFileInfo(path).isSymLink() || !file.open(QIODevice::ReadOnly)) co_return std::nullopt;
  const qint64 length = file.size();
  QCryptographicHash hash(QCryptographicHash::Sha256);
  qint64 done = 0;
  for (;;) {
    cancel.throwIfCancelled<UpdateInstallFailure>(UpdateInstallProblem::cancelled);
    const QByteArray chunk = file.read(kHashChunk);
    if (chunk.isEmpty()) break;
    hash.addData(chunk);
    done += chunk.size();
    if (onBytes) onBytes(done, length);
    // A turn of the loop between chunks, so that a cancel can come in.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  }
  // An empty read means either the end or an error; without this test a partly read file would
  // yield a digest.
  if (file.error() != QFileDevice::NoError) co_return std::nullopt;
  co_return QString::fromLatin1(hash.result().toHex());
}

QCoro::Task<> UpdateDownloader::fetch(QUrl url, QString partPath, CancelToken cancel, std::optional<qint64> sizeBytes,
                                      OnBytes onBytes, QByteArray* digest) {
  QFile out(partPath);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw AppException(QStringLiteral("cannot write the download: ") + out.errorString());
  std::unique_ptr<QNetworkAccessManager, DeleteLater> http(new QNetworkAccessManager);
  QNetworkRequest request(url);
  // An installer comes from where the manifest says, not from wherever that redirects.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  if (config_.ssl) request.setSslConfiguration(*config_.ssl);
  std::unique_ptr<QNetworkReply, DeleteLater> reply(http->get(request));
  QNetworkReply* r = reply.get();
  int status = 0;
  bool timedOut = false;
  std::optional<QString> writeError;
  std::optional<qint64> total;
  qint64 received = 0;
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // Bounds the wait for the response headers; once they arrive the idle limit takes over.
  std::unique_ptr<SyncTimer> headLimit = config_.timers->start(config_.headLimit, false, [r, &timedOut] {
    timedOut = true;
    r->abort();
  });
  std::unique_ptr<SyncTimer> idleLimit;
  // Replacing the timer starts its wait anew, so it limits the silence between pieces and not the
  // whole download. A slow but steady transfer may take any time.
  const auto startIdle = [this, r, &idleLimit, &timedOut] {
    idleLimit = config_.timers->start(config_.idleLimit, false, [r, &timedOut] {
      timedOut = true;
      r->abort();
    });
  };
  // Reads the pending bytes in any case but keeps them only for a 200, so an error page never
  // reaches the file. Bytes are hashed after they are written in full; a short write, as on a full
  // disk, aborts the reply.
  const auto take = [&](QNetworkReply* from) {
    const QByteArray chunk = from->readAll();
    if (status != 200 || writeError || chunk.isEmpty()) return;
    if (out.write(chunk) != chunk.size()) {
      writeError = out.errorString();
      from->abort();
      return;
    }
    hash.addData(chunk);
    received += chunk.size();
    if (onBytes) onBytes(received, total);
  };
  QObject::connect(r, &QNetworkReply::metaDataChanged, r, [&, r] {
    status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
    // A missing or zero length falls back on the manifest's size, which may itself be absent.
    total = length.isValid() && length.toLongLong() > 0 ? std::optional(length.toLongLong()) : sizeBytes;
    headLimit.reset();
    startIdle();
  });
  QObject::connect(r, &QNetworkReply::readyRead, r, [&, r] {
    if (timedOut) return;
    startIdle();
    take(r);
  });
  const ScopedConnection abortOnCancel{
      QObject::connect(cancel.signal(), &CancelSignal::cancelled, r, [r] { r->abort(); })};
  if (!r->isFinished()) co_await r;
  // The handlers refer to locals of this frame, while the reply lives on until its deferred
  // deletion, so they are cut off here.
  QObject::disconnect(r, nullptr, nullptr, nullptr);
  headLimit.reset();
  idleLimit.reset();
  // Cancelling, a failed write and a time-out all abort the reply and so set its error too. They
  // are tested before r->error(), or each would be reported as a socket failure.
  cancel.throwIfCancelled<UpdateInstallFailure>(UpdateInstallProblem::cancelled);
  if (writeError) throw AppException(QStringLiteral("writing the download failed: ") + *writeError);
  if (timedOut) throw TimeoutException(QStringLiteral("the update download stalled"), config_.idleLimit);
  status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // Qt sets an error for HTTP statuses such as 404 as well. Only status 0 (no answer) or 200 (a
  // body cut short) counts as a network failure; a 404, or a 302 that is not followed, becomes
  // `unavailable` below.
  if (r->error() != QNetworkReply::NoError && (status == 0 || status == 200))
    throw NetworkException(NetworkException::Kind::socket, r->errorString());
  if (status != 200)
    throw UpdateInstallFailure(UpdateInstallProblem::unavailable, QStringLiteral("HTTP %1").arg(status));
  // Picks up bytes still buffered when the reply finished, and has to run before the hash is
  // closed.
  take(r);
  if (!out.flush()) throw AppException(QStringLiteral("writing the download failed: ") + out.errorString());
  out.close();
  *digest = hash.result();
}

QCoro::Task<QString> UpdateDownloader::download(UpdateArtifact artifact, CancelToken cancel, QString fileName,
                                                OnBytes onBytes) {
  if (artifact.url.isEmpty()) throw corrupt("artifact has no url");
  if (artifact.sha256.isEmpty()) throw corrupt("manifest has no sha256");
  if (!isSha256Hex(artifact.sha256)) throw corrupt("manifest sha256 is malformed");
  const QUrl url(artifact.url, QUrl::StrictMode);
  // Code that will run on this computer comes only over TLS (the local demo
  // backend on this machine aside) and only from the manifest's own host.
  const bool secure = url.scheme() == u"https" || (url.scheme() == u"http" && isLoopback(url));
  if (!url.isValid() || url.host().isEmpty() || !secure) throw corrupt("artifact url is not https");
  if (!config_.hosts.isEmpty() && !config_.hosts.contains(url.host(), Qt::CaseInsensitive))
    throw corrupt("artifact url is not on the update host");
  // The computed digests are lower-case hex, so the manifest's is brought to the same form for a
  // plain comparison.
  const QString expected = artifact.sha256.toLower();
  cancel.throwIfCancelled<UpdateInstallFailure>(UpdateInstallProblem::cancelled);

  ensurePrivateFolder(config_.folder);
  const QDir folder(config_.folder);
  const QString target = folder.filePath(fileName);
  if (QFileInfo::exists(target)) {
    std::optional<QString> kept;
    try {
      kept = co_await digestOf(target, cancel, onBytes);
    } catch (const UpdateInstallFailure&) {
      throw;
    } catch (const std::exception&) {
      kept.reset();
    }
    if (kept == expected) {
      // Hidden and system entries are listed too, so the leftovers of other versions go whatever
      // they are called.
      for (const QString& name :
           folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (name != fileName) removeQuietly(folder.filePath(name));
      co_return target;
    }
  }
  // The kept file is missing or differs, so the whole folder is dropped and made again under the
  // same checks.
  QDir(config_.folder).removeRecursively();
  ensurePrivateFolder(config_.folder);

  const QString part = target + QStringLiteral(".part");
  try {
    QByteArray digest;
    co_await fetch(url, part, cancel, artifact.sizeBytes, onBytes, &digest);
    const QString got = QString::fromLatin1(digest.toHex());
    if (got != expected)
      throw UpdateInstallFailure(UpdateInstallProblem::corruptDownload, QStringLiteral("sha256 mismatch: got ") + got);
    // QFile::rename() does not overwrite; the name is free because the folder was emptied above.
    if (!QFile::rename(part, target)) throw AppException(QStringLiteral("cannot name the proven download"));
  } catch (const UpdateInstallFailure&) {
    QFile::remove(part);
    throw;
  } catch (const std::exception& e) {
    // Disk errors, time-outs and lost connections all become `network` here, with their own text
    // as the detail; the branch above keeps the problem already named.
    QFile::remove(part);
    throw UpdateInstallFailure(UpdateInstallProblem::network, QString::fromUtf8(e.what()));
  }
  co_return target;
}

}  // namespace qiv
