/*
 * Starts from a handful of well-known folders and walks their subfolders breadth first, counting
 * images and noting the newest one in each folder. A folder is kept when it holds images or when
 * its path carries a hint from the device registry, and the kept ones are then ranked. discover()
 * gathers the base folders and the time on the caller's side and hands copies of both to walk() on
 * a worker. walk() is static and touches no member, so it can also be run directly with base
 * folders, a time and limits of its own.
 */
#include "data/capture/hot_folder_discovery.h"

#include "core/utils/clock.h"
#include "core/utils/worker_run.h"
#include "domain/capture/radiograph_device_registry.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <string_view>

namespace qiv {

namespace {

// Read from the listing's own bytes: a folder of thousands of images would
// otherwise make a string of every file's name only to read its ending.
template <typename Char>
bool isDiscoveryImage(std::basic_string_view<Char> name) {
  // The length test must come first, because the subtraction below would wrap around for a name
  // shorter than the extension. Only ASCII letters are folded: "Scan.JPEG" against ".jpeg" takes
  // the last five characters and matches them one by one.
  const auto endsWith = [name](std::string_view extension) {
    if (name.size() < extension.size()) return false;
    const auto tail = name.substr(name.size() - extension.size());
    for (std::size_t i = 0; i < extension.size(); ++i) {
      const Char c = tail[i];
      const Char lower = (c >= Char('A') && c <= Char('Z')) ? Char(c - Char('A') + Char('a')) : c;
      if (lower != Char(extension[i])) return false;
    }
    return true;
  };
  for (std::string_view extension : {".jpg", ".jpeg", ".png", ".bmp", ".tif", ".tiff", ".dcm"})
    if (endsWith(extension)) return true;
  return false;
}

// Compares the whole name without regard to case, so "Temp" is skipped and "Templates" is walked.
// walk() asks this of subfolders only; a base folder is walked whatever its name.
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

// The order of the candidates is the order in which walk() queues them, so earlier bases get their
// share of the folder limit first.
QStringList defaultDiscoveryBaseDirs(const QProcessEnvironment& environment) {
  QStringList candidates;
  const auto under = [&](const char* variable, std::initializer_list<const char*> children) {
    const QString base = environment.value(QString::fromLatin1(variable));
    // An unset variable reads as an empty string, and QDir of an empty path means the current
    // directory, so without this test the children would become relative paths.
    if (base.trimmed().isEmpty()) return;
    for (const char* child : children) candidates << QDir(base).filePath(QString::fromLatin1(child));
  };
  under("USERPROFILE", {"Pictures", "Documents", "Desktop"});
  under("PUBLIC", {"Documents", "Pictures"});
  for (const char* variable : {"ProgramData", "ProgramFiles", "ProgramFiles(x86)"}) {
    const QString folder = environment.value(QString::fromLatin1(variable));
    if (!folder.trimmed().isEmpty()) candidates << folder;
  }
  // Two variables can name the same folder, as the two program folders may; the first one keeps
  // its place.
  QStringList bases;
  for (const QString& folder : candidates)
    if (!bases.contains(folder) && QFileInfo(folder).isDir()) bases << folder;
  return bases;
}

// An empty function falls back to the app's clock, so now_ can always be called.
HotFolderDiscovery::HotFolderDiscovery(QProcessEnvironment environment, std::function<DateTime()> now)
    : environment_(std::move(environment)), now_(now ? std::move(now) : [] { return Clock::now(); }) {}

QCoro::Task<QList<FolderCandidate>> HotFolderDiscovery::discover() const {
  const QStringList bases = defaultDiscoveryBaseDirs(environment_);
  // Read before the worker starts, so the caller's clock function never runs on the worker's
  // thread.
  const DateTime now = now_();
  co_return co_await runOnWorker([bases, now] { return walk(bases, now); });
}

// The queue holds folders still to be listed and visited holds those already taken from it.
// Children go to the back, so when the folder limit cuts the walk short it is the deepest folders
// that are lost.
QList<FolderCandidate> HotFolderDiscovery::walk(const QStringList& baseDirs, const DateTime& now,
                                                const DiscoveryLimits& limits) {
  struct Pending {
    QString path;
    int depth = 0;
    int deviceRow = -1;  // the first registry row whose hint is in the path
  };
  std::deque<Pending> queue;
  // The base's full path is searched for a hint, while deeper folders add just their own name to
  // what they inherit.
  for (const QString& base : baseDirs) queue.push_back({base, 0, firstDeviceRowIn(base.toLower())});
  QSet<QString> visited;
  QList<FolderCandidate> found;
  const QList<DeviceProfile>& devices = radiographDeviceRegistry();
  // Folders count against the limit as they are taken up, before they are listed, so unreadable
  // ones use it up too.
  while (!queue.empty() && visited.size() < limits.maxFolders) {
    const Pending folder = std::move(queue.front());
    queue.pop_front();
    // One base may lie inside another and be reached twice; the second time is dropped and costs
    // nothing of the limit.
    if (visited.contains(folder.path)) continue;
    visited.insert(folder.path);
    FolderCandidate candidate{folder.path, 0, std::nullopt, std::nullopt};
    QList<Pending> children;
    // std::filesystem reads each entry's kind from the listing itself; a
    // link is neither followed nor counted.
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator entries(nativePath(folder.path), error);
    if (error) continue;  // an unreadable folder yields nothing
    int seen = 0;
    for (const fs::directory_entry& entry : entries) {
      // Everything listed counts here, links and files of other kinds included. With a limit of
      // 4000 the 4001st entry ends the listing, and what was counted until then is kept.
      if (++seen > limits.maxEntries) break;
      if (entry.is_symlink(error)) continue;
      const fs::path::string_type& native = entry.path().native();
      // The closing 0 ends the array as a string, which is how find_last_of learns its length.
      constexpr fs::path::value_type kSeparators[] = {'/', fs::path::preferred_separator, 0};
      const auto separator = native.find_last_of(kSeparators);
      // A view into the entry's own path, valid as long as the entry is; no string is made for the
      // name.
      const std::basic_string_view<fs::path::value_type> fileName =
          std::basic_string_view<fs::path::value_type>(native).substr(separator == native.npos ? 0 : separator + 1);
      if (entry.is_regular_file(error)) {
        if (!isDiscoveryImage(fileName)) continue;
        ++candidate.imageCount;
        const auto modified = entry.last_write_time(error);
        if (error) continue;  // counted, without a time
        // The file clock's epoch differs between standard libraries, so the time is moved to the
        // system clock before it is counted from 1970.
        const auto sinceEpoch = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::file_clock::to_sys(modified).time_since_epoch());
        const DateTime time = DateTime::fromMicrosecondsSinceEpoch(sinceEpoch.count());
        if (!candidate.newest || time > *candidate.newest) candidate.newest = time;
      } else if (entry.is_directory(error) && folder.depth < limits.maxDepth) {
        const QString name = qtName(entry.path().filename());
        if (isSkippedFolder(name)) continue;
        const int ownRow = firstDeviceRowIn(name.toLower());
        // The lower registry row wins, and -1 means no hint. Inherited 5 and own 2 give 2;
        // inherited 5 and own -1 give 5, where a plain minimum would have lost the hint.
        const int row = folder.deviceRow < 0 ? ownRow
                        : ownRow < 0         ? folder.deviceRow
                                             : std::min(folder.deviceRow, ownRow);
        children.push_back({QDir(folder.path).filePath(name), folder.depth + 1, row});
      }
    }
    if (folder.deviceRow >= 0) candidate.vendor = devices[folder.deviceRow].brand;
    // A folder with a vendor's hint is offered even when it holds no image yet.
    if (candidate.imageCount > 0 || candidate.vendor) found << std::move(candidate);
    for (Pending& child : children) queue.push_back(std::move(child));
  }
  return rankFolderCandidates(std::move(found), now);
}

}  // namespace qiv
