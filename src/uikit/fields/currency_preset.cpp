#include "uikit/fields/currency_preset.h"

#include "l10n/app_localizations.h"

namespace qiv {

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

QList<CurrencyPreset> currencyPresetsFor(bool vozeFirst) {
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
