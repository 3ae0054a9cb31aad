#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "data/capture/file_stamp.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace qiv {

// The files of one folder a watcher has seen: per file, under a hash of its
// name (never the name itself), its size and modification time in
// microseconds. At most 500, the newest; `cutoff` is the newest time among
// those that did not fit.
class KnownFolderFiles {
 public:
  struct Entry {
    qint64 size = 0;
    qint64 modifiedMicros = 0;
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  static constexpr qsizetype kMaxFiles = 500;
  // Files older than this are never counted as landed while nobody watched.
  static constexpr qint64 kCatchUpMicros = qint64(86400) * 1000 * 1000;

  KnownFolderFiles() = default;

  // 64-bit FNV-1a over the name's UTF-16 units, as 16 lower-case hex digits.
  static QString nameKey(const QString& name);
  // The key of a path's file name.
  static QString nameKeyOfPath(const QString& path);

  // From the stamps of a folder's files (path to stamp; files without one skipped).
  static KnownFolderFiles of(const QHash<QString, std::optional<FileStamp>>& stamps);

  // {"v":1, "cutoff"?, "files":{key:[size, micros]}}.
  Json toJson() const;
  // Only version 1 with a "files" object; entries not of two integers are
  // skipped, at most 500 read; anything else gives none.
  static std::optional<KnownFolderFiles> fromJson(const Json& value);

  // Whether the file came or changed since these files were remembered,
  // within the last day before `now`.
  bool landedSince(const QString& path, const std::optional<FileStamp>& stamp, const DateTime& now) const;

  const QList<std::pair<QString, Entry>>& files() const { return files_; }
  std::optional<Entry> entry(const QString& key) const;
  const std::optional<qint64>& cutoff() const { return cutoff_; }

  friend bool operator==(const KnownFolderFiles& a, const KnownFolderFiles& b) {
    return a.files_ == b.files_ && a.cutoff_ == b.cutoff_;
  }

 private:
  void add(const QString& key, Entry entry);
  QList<std::pair<QString, Entry>> files_;
  QHash<QString, qsizetype> index_;
  std::optional<qint64> cutoff_;
};

}  // namespace qiv
