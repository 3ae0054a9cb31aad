/*
 * Maps a currency preset to its symbol and its localized name, and finds a preset again from a
 * stored text or a country code. The symbol is the link: currencyPresetOf reverses currencySymbol
 * by trying the presets in the order of allPresets. currencyUnsetFor builds on the country lookup
 * to tell a chosen dollar from a default one. The preset list is built once and then shared
 * unchanged.
 */
#include "uikit/fields/currency_preset.h"

#include "l10n/app_localizations.h"

namespace qiv {

// With no default case, a compiler can warn when a new preset lacks a symbol here. After a symbol
// is changed, texts stored with the old one no longer match and read as custom.
QString currencySymbol(CurrencyPreset preset) {
  switch (preset) {
    case CurrencyPreset::toman: return QStringLiteral("تومان");
    case CurrencyPreset::rial: return QStringLiteral("ریال");
    case CurrencyPreset::dollar: return QStringLiteral("$");
    case CurrencyPreset::euro: return QStringLiteral("€");
    case CurrencyPreset::pound: return QStringLiteral("£");
    case CurrencyPreset::iraqiDinar: return QStringLiteral("د.ع");
    case CurrencyPreset::uaeDirham: return QStringLiteral("د.إ");
    case CurrencyPreset::turkishLira: return QStringLiteral("₺");
    case CurrencyPreset::saudiRiyal: return QStringLiteral("ر.س");
  }
  return {};
}

namespace {

const QList<CurrencyPreset>& allPresets() {
  static const QList<CurrencyPreset> all = {
      CurrencyPreset::toman,     CurrencyPreset::rial,        CurrencyPreset::dollar,
      CurrencyPreset::euro,      CurrencyPreset::pound,       CurrencyPreset::iraqiDinar,
      CurrencyPreset::uaeDirham, CurrencyPreset::turkishLira, CurrencyPreset::saudiRiyal};
  return all;
}

}  // namespace

std::optional<CurrencyPreset> currencyPresetOf(const QString& text) {
  const QString t = text.trimmed();
  for (CurrencyPreset p : allPresets())
    if (currencySymbol(p) == t) return p;
  return std::nullopt;
}

std::optional<CurrencyPreset> currencyPresetForCountry(const QString& code) {
  struct Countries {
    CurrencyPreset preset;
    const char* codes;
  };
  static const Countries table[] = {
      {CurrencyPreset::toman, "IR"},
      {CurrencyPreset::dollar, "US CA AU NZ EC SV PA PR GU VI AS MP TL FM MH PW"},
      {CurrencyPreset::euro,
       "AT BE BG CY DE EE ES FI FR GR HR IE IT LT LU LV MT NL PT SI SK AD MC SM VA ME XK AX GF GP MQ RE YT PM BL MF"},
      {CurrencyPreset::pound, "GB IM JE GG GI FK SH"},
      {CurrencyPreset::iraqiDinar, "IQ"},
      {CurrencyPreset::uaeDirham, "AE"},
      {CurrencyPreset::turkishLira, "TR"},
      {CurrencyPreset::saudiRiyal, "SA"},
  };
  const QString c = code.trimmed().toUpper();
  if (c.isEmpty()) return std::nullopt;
  // Splitting the row at its spaces compares whole codes: " us " has become "US" and gives dollar,
  // while "U" finds nothing.
  for (const Countries& row : table)
    if (QString::fromLatin1(row.codes).split(u' ').contains(c)) return row.preset;
  return std::nullopt;
}

bool currencyUnsetFor(const QString& symbol, const QString& country) {
  const QString t = symbol.trimmed();
  if (t.isEmpty()) return true;
  const std::optional<CurrencyPreset> own = currencyPresetForCountry(country);
  // "$" with "IR" counts as unset, since that country gives toman. "$" with "US" is a choice, and
  // so is "$" with an unlisted code, where own is empty.
  return t == currencySymbol(CurrencyPreset::dollar) && own && *own != CurrencyPreset::dollar;
}

QList<CurrencyPreset> currencyPresetsFor(bool vozeFirst) {
  // Drops toman and rial by position, so those two must stay first in allPresets; otherwise one
  // preset would be listed twice and another lost.
  QList<CurrencyPreset> others = allPresets().mid(2);
  const QList<CurrencyPreset> voze = {CurrencyPreset::toman, CurrencyPreset::rial};
  return vozeFirst ? voze + others : others + voze;
}

QString currencyPresetName(const AppLocalizations& t, CurrencyPreset preset) {
  switch (preset) {
    case CurrencyPreset::toman: return t.currencyToman();
    case CurrencyPreset::rial: return t.currencyRial();
    case CurrencyPreset::dollar: return t.currencyDollar();
    case CurrencyPreset::euro: return t.currencyEuro();
    case CurrencyPreset::pound: return t.currencyPound();
    case CurrencyPreset::iraqiDinar: return t.currencyIraqiDinar();
    case CurrencyPreset::uaeDirham: return t.currencyUaeDirham();
    case CurrencyPreset::turkishLira: return t.currencyTurkishLira();
    case CurrencyPreset::saudiRiyal: return t.currencySaudiRiyal();
  }
  return {};
}

}  // namespace qiv
