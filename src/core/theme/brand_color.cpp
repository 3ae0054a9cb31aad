/*
 * Turns hex text into a colour and holds the one process-wide brand colour, whose revision is
 * raised before listeners hear of a change.
 */
#include "core/theme/brand_color.h"

namespace qiv {

std::optional<QColor> parseBrandColor(const QString& hex) {
  QString h = hex;
  h.remove(QLatin1Char('#'));
  if (h.size() != 6 && h.size() != 8) return std::nullopt;
  for (QChar c : h)
    if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))) return std::nullopt;
  bool ok = false;
  const uint value = h.toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  // Eight digits are read alpha first: "80FF0000" is half-transparent red. Six get full alpha
  // added, since their top byte of 0 would mean transparent.
  return QColor::fromRgba(h.size() == 6 ? (0xFF000000u | value) : value);
}

ThemeBrand& ThemeBrand::instance() {
  static ThemeBrand* brand = new ThemeBrand();
  return *brand;
}

void ThemeBrand::publish(std::optional<QColor> color) {
  color_ = color;
  ++revision_;
  emit changed();
}

}  // namespace qiv
