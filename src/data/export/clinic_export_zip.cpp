#include "data/export/clinic_export_zip.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>
#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <cerrno>

namespace qiv {
namespace {

constexpr qint64 kChunkBytes = 256 * 1024;

// The number the last failed call left, or EIO when it left none, so that a
// failure never reads as success further up.
int lastOsError() { return errno != 0 ? errno : EIO; }

// The entry as a plain file its reader may open and change (0644): QuaZip
// marks the archive as made on Unix, so an entry without a mode is unpacked
// with none, and a reader without special rights cannot open what it holds.
QuaZipNewInfo entryInfo(const QString& path, const QDateTime& modifiedAt) {
  QuaZipNewInfo info(path);
  info.dateTime = modifiedAt;
  info.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                      QFileDevice::ReadOther);
  return info;
}

QString cleanSegment(QStringView segment) {
  QString out;
  out.reserve(segment.size());
  for (const QChar c : segment) {
    if (c.category() == QChar::Other_Control) continue;
    out += c == u':' ? QChar(u'_') : c;
  }
  while (!out.isEmpty() && (out.back() == u'.' || out.back() == u' ')) out.chop(1);
  return out;
}

}  // namespace

bool isNoSpace(int osError) { return osError == 28 || osError == 39 || osError == 112; }

bool isNoSpace(const std::exception& error) {
  const auto* write = dynamic_cast<const ClinicExportWriteError*>(&error);
  return write != nullptr && isNoSpace(write->osError());
}

QString safeZipEntryPath(QStringView wanted) {
  QStringList kept;
  for (const QStringView part : wanted.split(u'/')) {
    for (const QStringView segment : part.split(u'\\')) {
      const QString clean = cleanSegment(segment);
      // "..." and the like end up empty once their trailing dots go.
      if (clean.isEmpty() || clean == u"..") continue;
      kept << clean;
    }
  }
  return kept.isEmpty() ? QStringLiteral("_") : kept.join(u'/');
}

ClinicExportZip::ClinicExportZip(QString partPath, const QDateTime& modifiedAt)
    : partPath_(std::move(partPath)), modifiedAt_(modifiedAt.toLocalTime()) {
  file_ = std::make_unique<QFile>(partPath_);
  // Unbuffered: a write that the disk refuses fails at that write, with its
  // error number, and not later inside a flush that nobody checks.
  errno = 0;
  if (!file_->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
    const int error = lastOsError();
    file_.reset();
    throw ClinicExportWriteError(QStringLiteral("cannot create the export file: %1").arg(error), error);
  }
  zip_ = std::make_unique<QuaZip>(file_.get());
  zip_->setUtf8Enabled(true);
  // A clinic's films pass 4 GB; unzip tools of every platform read ZIP64.
  zip_->setZip64Enabled(true);
  errno = 0;
  if (!zip_->open(QuaZip::mdCreate)) fail(QStringLiteral("open"), lastOsError());
  open_ = true;
}

ClinicExportZip::~ClinicExportZip() {
  if (open_ || file_) abandon();
}

void ClinicExportZip::fail(const QString& what, int osError) {
  abandon();
  throw ClinicExportWriteError(QStringLiteral("writing the export failed (%1): %2").arg(what).arg(osError), osError);
}

QString ClinicExportZip::claimName(const QString& wantedPath) {
  const QString safe = safeZipEntryPath(wantedPath);
  QString name = safe;
  if (used_.contains(name)) {
    const qsizetype slash = safe.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QString() : safe.left(slash + 1);
    const QString file = safe.mid(slash + 1);
    const qsizetype dot = file.lastIndexOf(u'.');
    const QString base = dot <= 0 ? file : file.left(dot);
    const QString extension = dot <= 0 ? QString() : file.mid(dot);
    for (int n = 2; used_.contains(name); ++n) name = folder + base + u'~' + QString::number(n) + extension;
  }
  used_.insert(name);
  return name;
}

std::optional<ZipEntryAdded> ClinicExportZip::addFile(const QString& wantedPath, const QString& sourcePath) {
  QFile source(sourcePath);
  if (!source.open(QIODevice::ReadOnly)) return std::nullopt;
  if (!open_) fail(QStringLiteral("closed"), EIO);
  ZipEntryAdded added{claimName(wantedPath), 0};
  const QuaZipNewInfo info = entryInfo(added.path, modifiedAt_);
  QuaZipFile entry(zip_.get());
  errno = 0;
  if (!entry.open(QIODevice::WriteOnly, info, nullptr, 0, 0 /* stored */)) fail(added.path, lastOsError());
  QByteArray chunk(kChunkBytes, Qt::Uninitialized);
  for (;;) {
    const qint64 got = source.read(chunk.data(), chunk.size());
    // The entry is half written and cannot be taken back: the archive fails.
    if (got < 0) fail(QStringLiteral("reading ") + added.path, EIO);
    if (got == 0) break;
    errno = 0;
    if (entry.write(chunk.constData(), got) != got || entry.getZipError() != ZIP_OK) fail(added.path, lastOsError());
    added.bytes += got;
  }
  errno = 0;
  entry.close();
  if (entry.getZipError() != ZIP_OK) fail(added.path, lastOsError());
  return added;
}

ZipEntryAdded ClinicExportZip::addBytes(const QString& wantedPath, const QByteArray& bytes) {
  if (!open_) fail(QStringLiteral("closed"), EIO);
  ZipEntryAdded added{claimName(wantedPath), bytes.size()};
  const QuaZipNewInfo info = entryInfo(added.path, modifiedAt_);
  QuaZipFile entry(zip_.get());
  errno = 0;
  if (!entry.open(QIODevice::WriteOnly, info, nullptr, 0, Z_DEFLATED, Z_DEFAULT_COMPRESSION))
    fail(added.path, lastOsError());
  errno = 0;
  if (entry.write(bytes) != bytes.size() || entry.getZipError() != ZIP_OK) fail(added.path, lastOsError());
  errno = 0;
  entry.close();
  if (entry.getZipError() != ZIP_OK) fail(added.path, lastOsError());
  return added;
}

void ClinicExportZip::finish() {
  if (!open_) fail(QStringLiteral("closed"), EIO);
  errno = 0;
  zip_->close();
  open_ = false;
  if (zip_->getZipError() != ZIP_OK) fail(QStringLiteral("close"), lastOsError());
  errno = 0;
  const bool flushed = file_->flush();
  const int error = lastOsError();
  file_->close();
  if (!flushed || file_->error() != QFileDevice::NoError) fail(QStringLiteral("close"), error);
  zip_.reset();
  file_.reset();
}

void ClinicExportZip::abandon() {
  if (open_) zip_->close();
  open_ = false;
  zip_.reset();
  if (file_) {
    file_->close();
    file_.reset();
    // A symbolic link is removed itself, never what it points at.
    QFile::remove(partPath_);
  }
}

}  // namespace qiv
