// Export-folder discovery as the setup wizard's folder step runs it, over a
// Windows-like tree at the walk's bounds: seven base folders of eleven
// subfolders of eleven (more than the 800 folders the walk looks at), one
// holding 4000 images; against a plain std::filesystem walk of the same
// folders to the same depth, reading each image's time. Goals: at most 1 s,
// and at most 1.5x the plain walk.
#include "data/capture/hot_folder_discovery.h"

#include "bench_goal.h"
#include "support/backend/run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>

namespace {

using namespace qiv;

void makeFile(const QString& path) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write("x");
}

QProcessEnvironment layTree(const QString& root) {
  QProcessEnvironment environment;
  environment.insert(QStringLiteral("USERPROFILE"), QDir(root).filePath(QStringLiteral("Users/dr")));
  environment.insert(QStringLiteral("PUBLIC"), QDir(root).filePath(QStringLiteral("Users/Public")));
  environment.insert(QStringLiteral("ProgramData"), QDir(root).filePath(QStringLiteral("ProgramData")));
  environment.insert(QStringLiteral("ProgramFiles"), QDir(root).filePath(QStringLiteral("Program Files")));
  const QStringList bases = {"Users/dr/Pictures",      "Users/dr/Documents",    "Users/dr/Desktop",
                             "Users/Public/Documents", "Users/Public/Pictures", "ProgramData",
                             "Program Files"};
  for (const QString& base : bases) {
    for (int i = 0; i < 11; ++i)
      for (int j = 0; j < 11; ++j) {
        const QString folder = QDir(root).filePath(QStringLiteral("%1/app%2/export%3").arg(base).arg(i).arg(j));
        QDir().mkpath(folder);
        makeFile(QDir(folder).filePath(QStringLiteral("scan.jpg")));
        makeFile(QDir(folder).filePath(QStringLiteral("readme.txt")));
      }
  }
  const QString big = QDir(root).filePath(QStringLiteral("Users/dr/Pictures/app0"));
  for (int i = 0; i < 4000; ++i) makeFile(QDir(big).filePath(QStringLiteral("img%1.png").arg(i)));
  return environment;
}

// The same folders, breadth first to depth 2, up to 800, each image's time read.
int plainWalk(const QStringList& bases) {
  namespace fs = std::filesystem;
  std::vector<std::pair<fs::path, int>> queue;
  for (const QString& base : bases) queue.emplace_back(fs::path(base.toStdString()), 0);
  int images = 0, folders = 0;
  for (std::size_t at = 0; at < queue.size() && folders < 800; ++at, ++folders) {
    const auto [folder, depth] = queue[at];
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      if (entry.is_regular_file(error)) {
        const auto ext = entry.path().extension();
        if (ext == ".jpg" || ext == ".png") {
          ++images;
          (void)entry.last_write_time(error);
        }
      } else if (entry.is_directory(error) && depth < 2) {
        queue.emplace_back(entry.path(), depth + 1);
      }
    }
  }
  return images;
}

void discoveryAtItsBounds() {
  QTemporaryDir root;
  const QProcessEnvironment environment = layTree(root.path());
  const HotFolderDiscovery discovery(environment);
  const QStringList bases = defaultDiscoveryBaseDirs(environment);
  qsizetype found = 0;
  int plainImages = 0;
  const auto paired = bench::interleave(
      9, [&] { found = test::runTask(discovery.discover(), std::chrono::seconds(60)).size(); },
      [&] { plainImages = plainWalk(bases); });
  bench::report({QStringLiteral("export-folder discovery, 800 folders at depth 2, one of 4000 images"),
                 bench::millis(paired.subject), bench::millis(paired.baseline) + QStringLiteral(" plain walk"),
                 bench::ratioText(paired.ratio), QStringLiteral("<= 1 s and <= 1.5x"),
                 found > 600 && plainImages > 4000 && paired.subject.median <= 1.0 && paired.ratio.median <= 1.5});
}
QIV_BENCH_GOAL(discoveryAtItsBounds);

}  // namespace
