#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// A country of the built-in table: its ISO 3166-1 alpha-2 code (upper case)
// and its English and Persian names.
struct Country {
  QString code;
  QString english;
  QString persian;
  bool operator==(const Country&) const = default;
  const QString& name(bool isFa) const { return isFa ? persian : english; }
};

// The 249 codes of ISO 3166-1 alpha-2 and "XK" (Kosovo), in code order, with
// the English and Persian region names of the Unicode CLDR as the platform's
// ICU carries them.
class Countries {
 public:
  static const QList<Country>& all();
  // The country of the trimmed, upper-cased code; nothing for an unknown code.
  static std::optional<Country> of(const std::optional<QString>& code);
  // All countries by name in the interface language (collation order), the
  // pinned one first.
  static QList<Country> ordered(bool isFa, const QString& pinnedCode);
  // The ordered countries whose code equals the query, or whose English or
  // Persian name holds it, compared by collation keys; all of them for a
  // query with an empty key.
  static QList<Country> search(const QString& query, bool isFa, const QString& pinnedCode);
};

// The country a new clinic starts with: "IR" when Voze comes first, otherwise
// the country of the region code, or an empty text.
QString defaultClinicCountry(const QString& regionCode, bool vozeFirst);

}  // namespace qiv
