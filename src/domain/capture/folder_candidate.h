#pragma once

#include "core/utils/date_time.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// A folder that imaging software may export into, as discovery found it.
struct FolderCandidate {
  QString path;
  int imageCount = 0;              // image files directly inside it
  std::optional<DateTime> newest;  // the latest of their modification times
  std::optional<QString> vendor;   // the brand its path names

  friend bool operator==(const FolderCandidate&, const FolderCandidate&) = default;
};

// Recent images and a brand's name count most: up to 500 for the newest
// image's age, 1000 for a brand, 2 per image up to 50 images.
int scoreFolderCandidate(const FolderCandidate& candidate, const DateTime& now);

// The candidates with images or a brand, best first; on equal scores the
// more recent images, then the path in text order.
QList<FolderCandidate> rankFolderCandidates(QList<FolderCandidate> candidates, const DateTime& now);

}  // namespace qiv
