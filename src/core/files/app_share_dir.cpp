#include "core/files/app_share_dir.h"

#include "core/utils/app_support_dir.h"
#include "core/utils/file_sync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qiv {

namespace {

constexpr QFile::Permissions kUserOnlyFolder =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
constexpr QFile::Permissions kUserOnlyFile = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;

[[noreturn]] void refuse(const QString& why) { throw std::runtime_error(why.toStdString()); }

// The folder must be a real folder of this user: a link planted in its place
// (or a folder another user made first) would send health data where others
// read it.
void checkOwnFolder(const QString& folder) {
#ifdef Q_OS_WIN
  if (!QFileInfo(folder).isDir() || QFileInfo(folder).isSymLink())
    refuse(QStringLiteral("the share folder is not a folder of its own"));
#else
  struct stat st {};
  const QByteArray native = QFile::encodeName(folder);
  if (::lstat(native.constData(), &st) != 0) refuse(QStringLiteral("the share folder cannot be read"));
  if (!S_ISDIR(st.st_mode)) refuse(QStringLiteral("the share folder is a link or a file, not a folder"));
  if (st.st_uid != ::geteuid()) refuse(QStringLiteral("the share folder belongs to another user"));
  if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
    refuse(QStringLiteral("the share folder cannot be made the user's alone"));
#endif
}

bool isBareName(const QString& name) {
  return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\') &&
         !name.contains(QChar(0));
}

}  // namespace

AppShareDir::AppShareDir() : folder_([] { return QDir(AppSupportDir::get()).filePath(QStringLiteral("share")); }) {}

QString AppShareDir::get() const {
  const QString folder = locate();
  if (folder.isEmpty()) refuse(QStringLiteral("the share folder has no place"));
  const QFileInfo info(folder);
  if (!info.exists() && !info.isSymLink()) {
    if (!QDir().mkpath(info.absolutePath())) refuse(QStringLiteral("the share folder's parent cannot be made"));
    // Made the user's alone from the start; one that appeared meanwhile is checked below.
    QDir().mkdir(folder, kUserOnlyFolder);
  }
  checkOwnFolder(folder);
  return folder;
}

QString AppShareDir::write(const QString& name, const QByteArray& bytes) const {
  if (!isBareName(name)) refuse(QStringLiteral("a shared file needs a plain name"));
  const QString path = QDir(get()).filePath(name);
  // Whatever has the name goes first (a link is removed, not followed); the
  // new file is then made afresh, the user's alone before a byte is in it.
  if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) QFile::remove(path);
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, kUserOnlyFile))
    refuse(QStringLiteral("the shared file cannot be made: ") + out.errorString());
  if (out.write(bytes) != bytes.size() || !syncFileToDisk(out)) {
    const QString reason = out.errorString();
    out.close();
    out.remove();
    refuse(QStringLiteral("the shared file cannot be written: ") + reason);
  }
  out.close();
  return path;
}

void AppShareDir::clear() const {
  const QString folder = locate();
  if (folder.isEmpty() || !QFileInfo(folder).isDir() || QFileInfo(folder).isSymLink()) return;
  QDir dir(folder);
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) dir.remove(name);
}

}  // namespace qiv
