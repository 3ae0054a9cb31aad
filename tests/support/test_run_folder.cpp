#include "support/test_run_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace qiv::test {

namespace {

const QString kLockName = QStringLiteral("run.lock");

// The folder's lock taken with a wait of nothing; only a running holder keeps
// it (the lock of a process that ended is taken over).
std::unique_ptr<QLockFile> lockOf(const QString& folder) {
  auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(kLockName));
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0)) return nullptr;
  return lock;
}

// Removes a folder whose lock is held here: all but the lock, then the lock,
// then the folder, which stays with whoever took the lock in between.
bool removeHeld(const QString& folder, std::unique_ptr<QLockFile> lock) {
  const QDir dir(folder);
  for (const QFileInfo& entry :
       dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
    if (entry.fileName() == kLockName) continue;
    if (entry.isDir() && !entry.isSymLink()) QDir(entry.filePath()).removeRecursively();
    else QFile::remove(entry.filePath());
  }
  lock.reset();
  return QDir().rmdir(folder);
}

}  // namespace

TestRunFolder::TestRunFolder(const QString& parent) {
  sweep(parent);
  // A sweep elsewhere may take a folder's lock between its making and its
  // locking here: the folder is then that sweep's, and another is made.
  for (int attempt = 0; attempt < 8 && !lock_; ++attempt) {
    QTemporaryDir made(QDir(parent).filePath(kPrefix + QStringLiteral("XXXXXX")));
    if (!made.isValid()) continue;
    made.setAutoRemove(false);
    lock_ = lockOf(made.path());
    if (lock_) path_ = made.path();
  }
  owner_ = QCoreApplication::applicationPid();
}

TestRunFolder::~TestRunFolder() {
  if (!lock_) return;
  if (QCoreApplication::applicationPid() != owner_) {
    // A forked child: the lock file is its parent's, and stays.
    (void)lock_.release();
    return;
  }
  removeHeld(path_, std::move(lock_));
}

int TestRunFolder::sweep(const QString& parent) {
  const QDir dir(parent);
  int swept = 0;
  for (const QString& name : dir.entryList({kPrefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
    const QString folder = dir.filePath(name);
    // Held here, the folder is no running process's.
    if (std::unique_ptr<QLockFile> lock = lockOf(folder)) swept += removeHeld(folder, std::move(lock)) ? 1 : 0;
  }
  return swept;
}

}  // namespace qiv::test
