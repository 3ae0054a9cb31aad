#include "uikit/theme/orvane_fonts.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QHash>

namespace qiv {

namespace {

struct Families {
  bool loaded = false;
  QHash<QString, QString> byDesignName;
};

Families& families() {
  static Families f;
  return f;
}

// Which design family a file belongs to, from its file name.
QString designFamilyOfFile(const QString& fileName) {
  const QString n = fileName.toLower();
  if (n.startsWith(QLatin1String("newsreader"))) return QStringLiteral("Newsreader");
  if (n.startsWith(QLatin1String("schibsted"))) return QStringLiteral("SchibstedGrotesk");
  if (n.startsWith(QLatin1String("jetbrains"))) return QStringLiteral("JetBrainsMono");
  if (n.startsWith(QLatin1String("vazirmatn"))) return QStringLiteral("Vazirmatn");
  return {};
}

}  // namespace

void OrvaneFonts::ensureLoaded() {
  Families& f = families();
  if (f.loaded) return;
  f.loaded = true;
  QDirIterator it(QStringLiteral(":/fonts"), QDir::Files);
  while (it.hasNext()) {
    const QString path = it.next();
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0) continue;
    const QStringList names = QFontDatabase::applicationFontFamilies(id);
    const QString design = designFamilyOfFile(it.fileName());
    // The first name is the face's typographic family; the others are
    // per-weight names that would defeat weight matching.
    if (!design.isEmpty() && !names.isEmpty() && !f.byDesignName.contains(design))
      f.byDesignName.insert(design, names.first());
  }
}

QString OrvaneFonts::resolvedFamily(const QString& designFamily) {
  ensureLoaded();
  return families().byDesignName.value(designFamily, designFamily);
}

}  // namespace qiv
