#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

class AppLocalizations;

// The currency texts the clinic settings offer, in this order; each stores
// its own symbol as the clinic's currency text.
enum class CurrencyPreset { toman, rial, dollar, euro, pound, iraqiDinar, uaeDirham, turkishLira, saudiRiyal };

QString currencySymbol(CurrencyPreset preset);
// The first preset whose symbol equals the trimmed text; nothing for a custom symbol.
std::optional<CurrencyPreset> currencyPresetOf(const QString& text);
// The preset of a country (ISO 3166-1 alpha-2, trimmed, any case): the symbol
// a new clinic of that country starts with. Nothing for an empty or unlisted
// code; the rial is never a country's default.
std::optional<CurrencyPreset> currencyPresetForCountry(const QString& code);
// Whether a clinic's currency text stands for no choice: blank, or the bare
// default "$" of a clinic whose country keeps other money (a row the server
// made before the clinic chose anything).
bool currencyUnsetFor(const QString& symbol, const QString& country);
// All nine: toman and rial first when Voze comes first, last otherwise.
QList<CurrencyPreset> currencyPresetsFor(bool vozeFirst);
// The name of a preset in the texts' language.
QString currencyPresetName(const AppLocalizations& texts, CurrencyPreset preset);

}  // namespace qiv
