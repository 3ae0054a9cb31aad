#pragma once

#include "core/errors/app_exception.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

class QByteArray;
class QFile;
class QuaZip;

namespace qiv {

// A write into the export archive failed (opening it, an entry, closing it).
// The operating system's error number is kept so that the caller can tell a
// full disk from any other failure.
class ClinicExportWriteError : public AppException {
 public:
  ClinicExportWriteError(QString text, int osError) : AppException(std::move(text)), osError_(osError) {}
  int osError() const { return osError_; }

 private:
  int osError_;
};

// Whether an operating-system error number means that the disk is full
// (ENOSPC on Linux, ENOSPC on macOS is 28 too; 39 and 112 are Windows'
// ERROR_HANDLE_DISK_FULL and ERROR_DISK_FULL).
bool isNoSpace(int osError);
bool isNoSpace(const std::exception& error);

// An entry name that stays inside the archive wherever it is unpacked:
// backslashes become folder separators, empty, "." and ".." segments go, as do
// control characters, a drive colon and the trailing dots and spaces Windows
// drops anyway. A name with nothing left becomes "_".
QString safeZipEntryPath(QStringView wanted);

struct ZipEntryAdded {
  QString path;  // the name it was stored under
  qint64 bytes = 0;
};

// The clinic export's ZIP, written entry by entry straight to its file: a
// packed file is streamed from disk and never held whole. Every entry carries
// the export's local time. Until finish() succeeds the file is partial, and
// it is removed when the writer is abandoned or destroyed unfinished.
class ClinicExportZip {
 public:
  // Throws ClinicExportWriteError when the file cannot be made.
  ClinicExportZip(QString partPath, const QDateTime& modifiedAt);
  ~ClinicExportZip();
  ClinicExportZip(const ClinicExportZip&) = delete;
  ClinicExportZip& operator=(const ClinicExportZip&) = delete;

  // Stores the file uncompressed under the wanted path (made safe; when that
  // name is taken, "<base>~2.<ext>", "~3", ...). Nothing when the source
  // cannot be opened; a failed write throws ClinicExportWriteError.
  std::optional<ZipEntryAdded> addFile(const QString& wantedPath, const QString& sourcePath);
  // Deflates the bytes under the wanted path, named as addFile names.
  ZipEntryAdded addBytes(const QString& wantedPath, const QByteArray& bytes);
  // Completes the archive; on failure it is removed and the error thrown.
  void finish();
  // Closes without completing (errors ignored) and removes the file.
  void abandon();

  const QString& path() const { return partPath_; }

 private:
  QString claimName(const QString& wantedPath);
  [[noreturn]] void fail(const QString& what, int osError);

  QString partPath_;
  QDateTime modifiedAt_;
  std::unique_ptr<QFile> file_;
  std::unique_ptr<QuaZip> zip_;
  QSet<QString> used_;
  bool open_ = false;
};

}  // namespace qiv
