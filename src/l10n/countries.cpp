/*
 * Builds a country table from ICU once and serves lookups, sorted lists and searches from it.
 * Countries::all owns the table, and byCode maps codes to positions in it, which stay valid
 * because the table never changes after it is built. search filters the result of ordered, so
 * matches keep its order, with the pinned country first if it matches.
 */
#include "l10n/countries.h"

#include "core/utils/text_helpers.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <QHash>
#include <algorithm>
#include <cstring>

namespace qiv {

namespace {

// Both sides hold UTF-16, so the units are copied without conversion. The length is passed because
// ICU's buffer need not end in a null.
QString fromIcu(const icu::UnicodeString& s) {
  return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

QList<Country> buildTable() {
  // ICU lists the ISO codes plus a few CLDR-only regions that are not
  // countries of ISO 3166-1 (Diego Garcia, Ceuta and Melilla, the Canary
  // Islands); Kosovo is kept.
  static const char* const notIso[] = {"DG", "EA", "IC"};
  const icu::Locale english("en");
  const icu::Locale persian("fa");
  QList<Country> table;
  // ICU's array ends with a null pointer, which stops the loop.
  for (const char* const* code = icu::Locale::getISOCountries(); *code; ++code) {
    if (std::any_of(std::begin(notIso), std::end(notIso), [&](const char* x) { return std::strcmp(x, *code) == 0; }))
      continue;
    // The empty language leaves a pure region, whose name is then asked for in each language.
    const icu::Locale region("", *code);
    icu::UnicodeString en, fa;
    region.getDisplayCountry(english, en);
    region.getDisplayCountry(persian, fa);
    table.append(Country{QString::fromLatin1(*code), fromIcu(en), fromIcu(fa)});
  }
  std::sort(table.begin(), table.end(), [](const Country& a, const Country& b) { return a.code < b.code; });
  return table;
}

const QHash<QString, qsizetype>& byCode() {
  static const QHash<QString, qsizetype> map = [] {
    QHash<QString, qsizetype> m;
    const auto& t = Countries::all();
    for (qsizetype i = 0; i < t.size(); ++i) m.insert(t[i].code, i);
    return m;
  }();
  return map;
}

}  // namespace

const QList<Country>& Countries::all() {
  static const QList<Country> table = buildTable();
  return table;
}

// Trimming and upper-casing let " ir " find "IR"; a missing code and an unknown one both give
// nothing.
std::optional<Country> Countries::of(const std::optional<QString>& code) {
  if (!code) return std::nullopt;
  const auto it = byCode().constFind(code->trimmed().toUpper());
  if (it == byCode().constEnd()) return std::nullopt;
  return all()[*it];
}

QList<Country> Countries::ordered(bool isFa, const QString& pinnedCode) {
  // An unknown or empty code pins nothing, and the list is then purely by name.
  const std::optional<Country> pinned = of(pinnedCode);
  QList<Country> rest;
  for (const Country& c : all())
    if (!pinned || c.code != pinned->code) rest.append(c);
  // Stable, so names that compare equal keep the table's code order.
  std::stable_sort(rest.begin(), rest.end(), [isFa](const Country& a, const Country& b) {
    return compareCollated(a.name(isFa), b.name(isFa)) < 0;
  });
  if (pinned) rest.prepend(*pinned);
  return rest;
}

QList<Country> Countries::search(const QString& query, bool isFa, const QString& pinnedCode) {
  const QList<Country> list = ordered(isFa, pinnedCode);
  const QString key = collationKey(query);
  if (key.isEmpty()) return list;
  // Codes must match whole: "ir" finds "IR" by code, while "i" can match by name only.
  const QString code = query.trimmed().toUpper();
  QList<Country> out;
  for (const Country& c : list)
    if (c.code == code || collationKey(c.english).contains(key) || collationKey(c.persian).contains(key)) out.append(c);
  return out;
}

QString defaultClinicCountry(const QString& regionCode, bool vozeFirst) {
  // Takes precedence over the region code, which is then not looked at.
  if (vozeFirst) return QStringLiteral("IR");
  const auto country = Countries::of(regionCode);
  return country ? country->code : QString();
}

}  // namespace qiv
