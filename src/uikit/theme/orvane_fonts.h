#pragma once

#include <QString>

namespace qiv {

// The faces the app ships are embedded as ":/fonts/<file>". The design names
// them "Newsreader", "SchibstedGrotesk", "JetBrainsMono" and "Vazirmatn";
// the files carry their own family names, which this maps to.
class OrvaneFonts {
 public:
  // Registers every embedded face once per process; later calls return at once.
  static void ensureLoaded();
  // The family name the font database knows for a design family name; the
  // name itself when no embedded face carries it.
  static QString resolvedFamily(const QString& designFamily);
};

}  // namespace qiv
