#pragma once

#include "uikit/icons/app_icon.h"

#include <QColor>
#include <QString>
#include <optional>

class QWidget;

namespace qiv {

class OrvaneTheme;

// How a visit status and a confirmation answer look on every screen: label,
// icon and colour. A clinic's own colour is used exactly as the clinic set
// it; a theme colour is first made legible on the design's surfaces.
class VisitStatusVisuals {
 public:
  static QString label(bool fa, const std::optional<QString>& status);
  static AppIconKind icon(const std::optional<QString>& status);
  static std::optional<QColor> overrideColor(const std::optional<QString>& status);
  static QColor defaultColor(const OrvaneTheme& theme, const std::optional<QString>& status);
  static QColor color(const OrvaneTheme& theme, const std::optional<QString>& status);
  static QColor color(const QWidget* context, const std::optional<QString>& status);

  static QString confirmationLabel(bool fa, const std::optional<QString>& status);
  static std::optional<QColor> confirmationOverrideColor(const std::optional<QString>& status);
  static QColor confirmationDefaultColor(const OrvaneTheme& theme, const std::optional<QString>& status);
  static QColor confirmationColor(const OrvaneTheme& theme, const std::optional<QString>& status);
  static QColor confirmationColor(const QWidget* context, const std::optional<QString>& status);

  // A colour near `color` whose WCAG contrast against its fill reaches
  // `minRatio`: the fill is the colour at `wash` opacity over the
  // background, or the background itself when `wash` is 0. Lightness moves in
  // fifty steps; black or white when none is enough.
  static QColor readableOn(const QColor& color, const QColor& background, double wash, double minRatio = 4.5);
  // WCAG 2 contrast ratio of two opaque colours.
  static double contrastRatio(const QColor& a, const QColor& b);
  static double relativeLuminance(const QColor& c);

 private:
  static QColor legible(const OrvaneTheme& theme, const QColor& color, double minRatio, bool washed);
};

}  // namespace qiv
