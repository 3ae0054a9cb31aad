/*
 * Wraps one child in a widget with its own locale, layout direction and scoped theme, and works
 * all three out again when the language or the app theme changes.
 */
#include "uikit/theme/patient_locale_scope.h"

#include "uikit/theme/brand_color.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QVBoxLayout>

namespace qiv {

PatientLocaleScope::PatientLocaleScope(std::optional<bool> persian, QWidget* child, QWidget* parent)
    : QWidget(parent), persian_(persian), child_(child) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(child_);
  // apply sets a scope and leaves AppTheme alone, so it does not trigger this signal again.
  connect(&AppTheme::instance(), &AppTheme::changed, this, &PatientLocaleScope::apply);
  apply();
}

void PatientLocaleScope::setPersian(std::optional<bool> persian) {
  if (persian == persian_) return;
  persian_ = persian;
  apply();
}

void PatientLocaleScope::apply() {
  if (persian_) {
    const QLocale locale = *persian_ ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English);
    setLocale(locale);
    setLayoutDirection(*persian_ ? Qt::RightToLeft : Qt::LeftToRight);
  } else {
    unsetLocale();
    unsetLayoutDirection();
  }
  // Read after the locale is set or unset: with no language given, this is the locale inherited
  // from the parent, and the theme follows it.
  const QLocale shown = locale();
  const bool dark = AppTheme::instance().current()->isDark();
  const auto brand = ThemeBrand::instance().color();
  ThemeScope::set(this, dark ? OrvaneTheme::dark(shown, brand) : OrvaneTheme::light(shown, brand));
}

}  // namespace qiv
