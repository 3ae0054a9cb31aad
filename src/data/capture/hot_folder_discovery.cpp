#include "data/capture/hot_folder_discovery.h"

#include "core/utils/clock.h"
#include "core/utils/worker_run.h"
#include "domain/capture/radiograph_device_registry.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <chrono>
#include <deque>
#include <filesystem>

namespace qiv {

namespace {

bool isDiscoveryImage(QStringView name) {
  for (const char16_t* extension : {u".jpg", u".jpeg", u".png", u".bmp", u".tif", u".tiff", u".dcm"})
    if (name.endsWith(QStringView(extension), Qt::CaseInsensitive)) return true;
  return false;
}

bool isSkippedFolder(QStringView name) {
  static const QSet<QString> kSkipped{
      QStringLiteral("node_modules"), QStringLiteral("$recycle.bin"), QStringLiteral("system volume information"),
      QStringLiteral("windows"),      QStringLiteral("appdata"),      QStringLiteral("temp"),
      QStringLiteral("tmp"),          QStringLiteral("cache"),        QStringLiteral("caches"),
      QStringLiteral(".git")};
  const QString lower = name.toString().toLower();
  return lower.startsWith(u'.') || kSkipped.contains(lower);
}

// Paths between Qt and the standard library without a locale's conversion:
// the native form is UTF-16 on Windows and UTF-8 here.
std::filesystem::path nativePath(const QString& path) {
#ifdef Q_OS_WIN
  return std::filesystem::path(path.toStdWString());
#else
  return std::filesystem::path(path.toUtf8().toStdString());
#endif
}

QString qtName(const std::filesystem::path& path) {
#ifdef Q_OS_WIN
  return QString::fromStdWString(path.native());
#else
  return QString::fromUtf8(path.native().data(), qsizetype(path.native().size()));
#endif
}

}  // namespace

QStringList defaultDiscoveryBaseDirs(const QProcessEnvironment& environment) {
  QStringList candidates;
  const auto under = [&](const char* variable, std::initializer_list<const char*> children) {
    const QString base = environment.value(QString::fromLatin1(variable));
    if (base.trimmed().isEmpty()) return;
    for (const char* child : children) candidates << QDir(base).filePath(QString::fromLatin1(child));
  };
  under("USERPROFILE", {"Pictures", "Documents", "Desktop"});
  under("PUBLIC", {"Documents", "Pictures"});
  for (const char* variable : {"ProgramData", "ProgramFiles", "ProgramFiles(x86)"}) {
    const QString folder = environment.value(QString::fromLatin1(variable));
    if (!folder.trimmed().isEmpty()) candidates << folder;
  }
  QStringList bases;
  for (const QString& folder : candidates)
    if (!bases.contains(folder) && QFileInfo(folder).isDir()) bases << folder;
  return bases;
}

HotFolderDiscovery::HotFolderDiscovery(QProcessEnvironment environment, std::function<DateTime()> now)
    : environment_(std::move(environment)), now_(now ? std::move(now) : [] { return Clock::now(); }) {}

QCoro::Task<QList<FolderCandidate>> HotFolderDiscovery::discover() const {
  const QStringList bases = defaultDiscoveryBaseDirs(environment_);
  const DateTime now = now_();
  co_return co_await runOnWorker([bases, now] { return walk(bases, now); });
}

QList<FolderCandidate> HotFolderDiscovery::walk(const QStringList& baseDirs, const DateTime& now,
                                                const DiscoveryLimits& limits) {
  std::deque<std::pair<QString, int>> queue;
  for (const QString& base : baseDirs) queue.emplace_back(base, 0);
  QSet<QString> visited;
  QList<FolderCandidate> found;
  while (!queue.empty() && visited.size() < limits.maxFolders) {
    const auto [path, depth] = queue.front();
    queue.pop_front();
    if (visited.contains(path)) continue;
    visited.insert(path);
    FolderCandidate candidate{path, 0, std::nullopt, std::nullopt};
    QStringList children;
    // std::filesystem reads each entry's kind from the listing itself; a
    // link is neither followed nor counted.
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator entries(nativePath(path), error);
    if (error) continue;  // an unreadable folder yields nothing
    int seen = 0;
    for (const fs::directory_entry& entry : entries) {
      if (++seen > limits.maxEntries) break;
      if (entry.is_symlink(error)) continue;
      const QString name = qtName(entry.path().filename());
      if (entry.is_regular_file(error)) {
        if (!isDiscoveryImage(name)) continue;
        ++candidate.imageCount;
        const auto modified = entry.last_write_time(error);
        if (error) continue;  // counted, without a time
        const auto sinceEpoch = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::file_clock::to_sys(modified).time_since_epoch());
        const DateTime time = DateTime::fromMicrosecondsSinceEpoch(sinceEpoch.count());
        if (!candidate.newest || time > *candidate.newest) candidate.newest = time;
      } else if (entry.is_directory(error) && depth < limits.maxDepth && !isSkippedFolder(name)) {
        children << QDir(path).filePath(name);
      }
    }
    if (const DeviceProfile* row = matchDeviceForPath(path)) candidate.vendor = row->brand;
    if (candidate.imageCount > 0 || candidate.vendor) found << std::move(candidate);
    for (const QString& child : children) queue.emplace_back(child, depth + 1);
  }
  return rankFolderCandidates(std::move(found), now);
}

}  // namespace qiv
