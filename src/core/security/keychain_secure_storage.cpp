/*
 * Reads, writes and removes secrets through QtKeychain, one job per call, all under the same
 * service name. Each coroutine owns its job, sets the key, awaits finish and only then looks at
 * the job's error. A missing entry is an ordinary result for read and remove; other errors leave
 * as SecureStorageException by way of fail.
 */
#include "core/security/keychain_secure_storage.h"

#include <qt6keychain/keychain.h>
#include <QCoro/QCoroSignal>

namespace qiv {
namespace {

// Runs one job to its end; the caller owns the job.
template <typename JobT>
QCoro::Task<> finish(JobT* job) {
  // A job deletes itself after finishing by default. With that off, the caller can still read its
  // error and data after the await, and the caller's unique_ptr is what frees it.
  job->setAutoDelete(false);
  job->start();
  co_await qCoro(job, &QKeychain::Job::finished);
}

[[noreturn]] void fail(const QKeychain::Job& job) { throw SecureStorageException(job.errorString()); }

}  // namespace

SecureStorageException::SecureStorageException(const QString& detail)
    : AppException(QStringLiteral("SecureStorageException: secure storage failed: ") + detail) {}

KeychainSecureStorage::KeychainSecureStorage(QString service) : service_(std::move(service)) {}

QString KeychainSecureStorage::describe() const {
#ifdef Q_OS_WIN
  return QStringLiteral("the Windows Credential Manager (entries of \"%1\")").arg(service_);
#else
  const QString bus = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
  return QStringLiteral("the Secret Service (entries of \"%1\") on the session bus %2")
      .arg(service_, bus.isEmpty() ? QStringLiteral("(none set)") : bus);
#endif
}

QCoro::Task<std::optional<QString>> KeychainSecureStorage::read(QString key) {
  auto* job = new QKeychain::ReadPasswordJob(service_);
  std::unique_ptr<QKeychain::ReadPasswordJob> owned(job);
  job->setKey(key);
  co_await finish(job);
  // Tested before the general error check, so that a key never stored gives nothing and does not
  // throw.
  if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
  if (job->error() != QKeychain::NoError) fail(*job);
  co_return job->textData();
}

QCoro::Task<> KeychainSecureStorage::write(QString key, QString value) {
  auto* job = new QKeychain::WritePasswordJob(service_);
  std::unique_ptr<QKeychain::WritePasswordJob> owned(job);
  job->setKey(key);
  job->setTextData(value);
  co_await finish(job);
  if (job->error() != QKeychain::NoError) fail(*job);
}

QCoro::Task<> KeychainSecureStorage::remove(QString key) {
  auto* job = new QKeychain::DeletePasswordJob(service_);
  std::unique_ptr<QKeychain::DeletePasswordJob> owned(job);
  job->setKey(key);
  co_await finish(job);
  // Removing what is not there is done.
  if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) fail(*job);
}

}  // namespace qiv
