#pragma once

#include "data/capture/known_folder_files.h"

#include <QString>
#include <optional>

namespace qiv {

// Where a folder watcher remembers, across runs of the app, which files of a
// folder it has already seen.
class HotFolderMemory {
 public:
  virtual ~HotFolderMemory() = default;
  // None when nothing (or nothing readable) is remembered for the folder.
  virtual std::optional<KnownFolderFiles> knownFiles(const QString& folder) = 0;
  // A failure of the store is thrown.
  virtual void rememberFiles(const QString& folder, const KnownFolderFiles& files) = 0;
};

}  // namespace qiv
