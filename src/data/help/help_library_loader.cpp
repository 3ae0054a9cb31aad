#include "data/help/help_library_loader.h"

#include <QFile>

namespace qiv {

HelpLibraryLoader::HelpLibraryLoader() : HelpLibraryLoader(&HelpLibraryLoader::resourceText) {}

HelpLibraryLoader::HelpLibraryLoader(AssetBundle bundle) : bundle_(std::move(bundle)) {}

QString HelpLibraryLoader::resourceText(const QString& path) {
  QFile file(QStringLiteral(":/") + path);
  if (!file.open(QIODevice::ReadOnly)) throw AppException(QStringLiteral("no asset ") + path);
  return QString::fromUtf8(file.readAll());
}

QString HelpLibraryLoader::guidePath(HelpGuideId id) {
  return QStringLiteral("assets/help/guides/") + helpGuideSlug(id) + QStringLiteral(".json");
}

QCoro::Task<std::shared_ptr<const HelpLibrary>> HelpLibraryLoader::load() {
  // The assets are small and read on the event loop at once, so callers that
  // come together share one reading without waiting on each other.
  if (!library_) {
    QList<QPair<HelpGuideId, QString>> guides;
    const QString index = bundle_(kIndexPath);
    for (const HelpGuideId id : allHelpGuideIds()) guides.append({id, bundle_(guidePath(id))});
    library_ = std::make_shared<const HelpLibrary>(HelpLibrary::parse(index, guides));
  }
  std::shared_ptr<const HelpLibrary> library = library_;
  co_return library;
}

}  // namespace qiv
