#pragma once

#include "domain/help/help_library.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

namespace qiv {

// The help library of the app's assets, read on first use and then kept for
// the process. A failed read is not kept: the next request reads again.
class HelpLibraryLoader {
 public:
  // The text of an asset ("assets/help/index.json"); throws AppException when
  // the bundle has no such file.
  using AssetBundle = std::function<QString(const QString& path)>;
  static inline const QString kIndexPath = QStringLiteral("assets/help/index.json");

  // The app's own bundle: its embedded resources.
  HelpLibraryLoader();
  explicit HelpLibraryLoader(AssetBundle bundle);

  // Throws HelpFormatError (a defect of the library) or AppException (a
  // missing asset).
  QCoro::Task<std::shared_ptr<const HelpLibrary>> load();
  static QString guidePath(HelpGuideId id);
  // The embedded resources as a bundle.
  static QString resourceText(const QString& path);

 private:
  AssetBundle bundle_;
  std::shared_ptr<const HelpLibrary> library_;
};

}  // namespace qiv
