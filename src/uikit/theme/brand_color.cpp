/*
 * Keeps one shared colour; publishing stores it and the revision before listeners hear.
 */
#include "uikit/theme/brand_color.h"

namespace qiv {

ThemeBrand& ThemeBrand::instance() {
  static ThemeBrand* brand = new ThemeBrand();
  return *brand;
}

void ThemeBrand::publish(std::optional<QColor> color) {
  color_ = color;
  ++revision_;
  Q_EMIT changed();
}

}  // namespace qiv
