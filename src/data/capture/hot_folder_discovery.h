#pragma once

#include "domain/capture/folder_candidate.h"

#include <QCoro/QCoroTask>
#include <QProcessEnvironment>
#include <QStringList>
#include <functional>

namespace qiv {

// Where discovery starts, from the environment, in this order: the user's
// Pictures, Documents and Desktop, the public Documents and Pictures, and
// the program data and program folders; unset variables, duplicates and
// folders that do not exist are left out.
QStringList defaultDiscoveryBaseDirs(const QProcessEnvironment& environment);

// Finds the folders of this computer into which imaging software likely
// exports, best first: a breadth-first walk of the base folders three levels
// deep that skips system, temporary and cache folders, follows no links,
// looks at no more than 800 folders and 4000 entries of each, and never
// changes anything. The walk runs off the event loop.
// How far the walk goes.
struct DiscoveryLimits {
  int maxFolders = 800;
  int maxEntries = 4000;
  int maxDepth = 2;  // the base folders are depth 0
};

class HotFolderDiscovery {
 public:
  explicit HotFolderDiscovery(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(),
                              std::function<DateTime()> now = {});

  QCoro::Task<QList<FolderCandidate>> discover() const;

  // The walk itself, ranked at `now`.
  static QList<FolderCandidate> walk(const QStringList& baseDirs, const DateTime& now,
                                     const DiscoveryLimits& limits = {});

 private:
  QProcessEnvironment environment_;
  std::function<DateTime()> now_;
};

}  // namespace qiv
