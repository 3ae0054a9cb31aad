/*
 * Turns the stamps of a folder's files into a bounded record, stores it as JSON, and later decides
 * from it whether a file is new or changed. Building from stamps and reading from JSON both insert
 * through add, which keeps the list and its index in step. Names become hashed keys on the way in
 * and again on lookup, so both sides must use the same hash.
 */
#include "data/capture/known_folder_files.h"

#include <QFileInfo>
#include <algorithm>
#include <limits>

namespace qiv {

namespace {

qint64 microsOf(const QDateTime& time) { return time.toMSecsSinceEpoch() * 1000; }

// A JSON integer that a 64-bit signed value holds.
std::optional<qint64> wholeNumber(const Json& value) {
  // Tested first because an unsigned number also counts as an integer, and reading it as signed
  // would wrap. 2^63 - 1 is kept, 2^63 gives none, and so does a fraction such as 1.0.
  if (value.is_number_unsigned()) {
    const auto v = value.get<quint64>();
    if (v > quint64(std::numeric_limits<qint64>::max())) return std::nullopt;
    return qint64(v);
  }
  if (value.is_number_integer()) return value.get<qint64>();
  return std::nullopt;
}

}  // namespace

QString KnownFolderFiles::nameKey(const QString& name) {
  quint64 hash = 0xcbf29ce484222325ULL;
  for (const QChar unit : name) {
    // Each UTF-16 unit is mixed in whole, and the product wraps modulo 2^64. Any change here makes
    // the stored keys unfindable.
    hash ^= unit.unicode();
    hash *= 0x100000001b3ULL;
  }
  // Each half is padded to 8 digits, so leading zeros stay and a key has 16 digits whatever the
  // hash.
  return QStringLiteral("%1%2")
      .arg(quint32(hash >> 32), 8, 16, QChar(u'0'))
      .arg(quint32(hash & 0xffffffffULL), 8, 16, QChar(u'0'));
}

QString KnownFolderFiles::nameKeyOfPath(const QString& path) { return nameKey(QFileInfo(path).fileName()); }

void KnownFolderFiles::add(const QString& key, Entry entry) {
  // The first entry under a key wins. Positions in the index stay valid because files_ is only
  // ever appended to.
  if (index_.contains(key)) return;
  index_.insert(key, files_.size());
  files_.append({key, entry});
}

std::optional<KnownFolderFiles::Entry> KnownFolderFiles::entry(const QString& key) const {
  const auto found = index_.constFind(key);
  if (found == index_.constEnd()) return std::nullopt;
  return files_[*found].second;
}

KnownFolderFiles KnownFolderFiles::of(const QHash<QString, std::optional<FileStamp>>& stamps) {
  QList<std::pair<QString, Entry>> all;
  for (auto it = stamps.constBegin(); it != stamps.constEnd(); ++it)
    if (it.value()) all.append({nameKeyOfPath(it.key()), Entry{it.value()->size, microsOf(it.value()->modified)}});
  // Newest first; the key orders files of one time, so the form never depends on the hash's order.
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
    return a.second.modifiedMicros != b.second.modifiedMicros ? a.second.modifiedMicros > b.second.modifiedMicros
                                                              : a.first < b.first;
  });
  KnownFolderFiles files;
  // With 502 files, positions 0 to 499 are offered to add and the other two only raise the cutoff,
  // which ends as the time at position 500.
  for (qsizetype i = 0; i < all.size(); ++i) {
    if (i < kMaxFiles) files.add(all[i].first, all[i].second);
    else
      files.cutoff_ =
          std::max(files.cutoff_.value_or(std::numeric_limits<qint64>::min()), all[i].second.modifiedMicros);
  }
  return files;
}

Json KnownFolderFiles::toJson() const {
  Json out = Json::object();
  out["v"] = 1;
  if (cutoff_) out["cutoff"] = *cutoff_;
  Json files = Json::object();
  for (const auto& [key, entry] : files_) files[key.toStdString()] = Json::array({entry.size, entry.modifiedMicros});
  out["files"] = std::move(files);
  return out;
}

std::optional<KnownFolderFiles> KnownFolderFiles::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto version = value.find("v");
  // An empty optional also differs from 1, so a version that is text or a fraction is refused too.
  if (version == value.end() || wholeNumber(*version) != 1) return std::nullopt;
  const auto files = value.find("files");
  if (files == value.end() || !files->is_object()) return std::nullopt;
  KnownFolderFiles known;
  if (const auto cutoff = value.find("cutoff"); cutoff != value.end()) known.cutoff_ = wholeNumber(*cutoff);
  // Skipped entries do not use up the limit, since it counts what was added.
  for (auto it = files->begin(); it != files->end() && known.files_.size() < kMaxFiles; ++it) {
    const Json& pair = it.value();
    if (!pair.is_array() || pair.size() != 2) continue;
    const auto size = wholeNumber(pair[0]);
    const auto modified = wholeNumber(pair[1]);
    if (!size || !modified) continue;
    known.add(QString::fromStdString(it.key()), Entry{*size, *modified});
  }
  return known;
}

bool KnownFolderFiles::landedSince(const QString& path, const std::optional<FileStamp>& stamp,
                                   const DateTime& now) const {
  if (!stamp) return false;
  const qint64 modified = microsOf(stamp->modified);
  // Checked: a time far from now must not overflow the difference.
  qint64 age = 0;
  // Exactly one day old still counts. A time ahead of now gives a negative age and passes.
  if (__builtin_sub_overflow(now.microsecondsSinceEpoch(), modified, &age) || age > kCatchUpMicros) return false;
  const auto known = entry(nameKeyOfPath(path));
  // A name not on record may be one that did not fit, so only a time past the cutoff proves it
  // new: with a cutoff of 5000, a file of 5000 is not counted and one of 6000 is.
  if (!known) return !cutoff_ || modified > *cutoff_;
  return known->size != stamp->size || known->modifiedMicros != modified;
}

}  // namespace qiv
