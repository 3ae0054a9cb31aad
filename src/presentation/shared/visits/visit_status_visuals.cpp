/*
 * Gives visit and confirmation statuses their label, icon and colour, with the colours kept
 * readable on the theme's grounds. A raw status is first normalized to a code, then the clinic's
 * own colour for that code is taken if there is one. Otherwise the built-in light or dark colour
 * goes through legible, which calls readableOn for the surface and again for the canvas. The
 * contrast arithmetic below serves that search, and its answers are remembered per thread.
 */
#include "presentation/shared/visits/visit_status_visuals.h"

#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/appointments/confirmation_status.h"
#include "domain/entities/status_codes.h"
#include "uikit/theme/orvane_theme.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHash>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace qiv {

namespace {

// What legible's answer depends on: the colour, the two grounds it must read on, the ratio and the wash.
struct LegibleKey {
  QRgba64 color, surface, canvas;
  double minRatio;
  bool washed;
  bool operator==(const LegibleKey&) const = default;
};

// Mixes every field that operator== compares; a field added to the key belongs in both.
size_t qHash(const LegibleKey& k, size_t seed = 0) {
  return qHashMulti(seed, quint64(k.color), quint64(k.surface), quint64(k.canvas), k.minRatio, k.washed);
}

// Two 0xRRGGBB values of one colour, chosen by the theme's isDark.
struct Palette {
  QRgb light;
  QRgb dark;
};

// The visit palette; in chair follows the theme's primary colour.
Palette visitPalette(const QString& code) {
  if (code == VisitStatus::confirmed) return {0x1D4ED8, 0x93C5FD};
  if (code == VisitStatus::arrived) return {0x92400E, 0xFCD34D};
  if (code == VisitStatus::completed) return {0x15803D, 0x4ADE80};
  if (code == VisitStatus::checkedOut) return {0x6D28D9, 0xC4B5FD};
  if (code == VisitStatus::noShow) return {0xB91C1C, 0xF87171};
  if (code == VisitStatus::cancelled) return {0x57534E, 0xA8A29E};
  // Any code not named above lands here; defaultColor deals with in chair before it asks.
  return {0x475569, 0xCBD5E1};
}

// The answers reuse the visit colours by meaning.
Palette confirmationPalette(const QString& code) {
  if (code == u"sent") return {0x92400E, 0xFCD34D};
  if (code == u"confirmed") return {0x15803D, 0x4ADE80};
  if (code == u"declined") return {0xB91C1C, 0xF87171};
  if (code == u"left_message") return {0x1D4ED8, 0x93C5FD};
  return {0x64748B, 0x94A3B8};
}

QColor opaque(QRgb rgb) { return QColor::fromRgb(rgb | 0xFF000000u); }

// Source-over compositing of `top` on an opaque `bottom`.
QColor over(const QColor& top, const QColor& bottom) {
  // Each channel is mixed by the alpha of `top`: black at 0.12 over white gives 0 * 0.12 + 1 *
  // 0.88 = 0.88.
  const double a = top.alphaF();
  return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
                          float(top.greenF() * a + bottom.greenF() * (1 - a)),
                          float(top.blueF() * a + bottom.blueF() * (1 - a)), 1.0f);
}

// A code without an entry gives nothing, which sends the caller to the default colour.
std::optional<QColor> overrideFrom(const QMap<QString, QString>& map, const QString& code) {
  const auto it = map.constFind(code);
  if (it == map.constEnd()) return std::nullopt;
  return colorFromHex(*it);
}

std::shared_ptr<const OrvaneTheme> themeOf(const QWidget* context) { return OrvaneThemeX::of(context); }

}  // namespace

QString VisitStatusVisuals::label(bool fa, const std::optional<QString>& status) {
  return VisitStatus::label(status, fa);
}

// A code without an icon of its own shows the schedule icon.
AppIconKind VisitStatusVisuals::icon(const std::optional<QString>& status) {
  const QString code = VisitStatus::normalize(status);
  if (code == VisitStatus::confirmed) return AppIconKind::eventAvailable;
  if (code == VisitStatus::arrived) return AppIconKind::logIn;
  if (code == VisitStatus::inChair) return AppIconKind::chair;
  if (code == VisitStatus::completed) return AppIconKind::checkCircle;
  if (code == VisitStatus::checkedOut) return AppIconKind::logOut;
  if (code == VisitStatus::noShow) return AppIconKind::personOff;
  if (code == VisitStatus::cancelled) return AppIconKind::cancelCircle;
  return AppIconKind::schedule;
}

std::optional<QColor> VisitStatusVisuals::overrideColor(const std::optional<QString>& status) {
  return overrideFrom(ClinicConfig::instance().visitStatusColors, VisitStatus::normalize(status));
}

QColor VisitStatusVisuals::defaultColor(const OrvaneTheme& theme, const std::optional<QString>& status) {
  const QString code = VisitStatus::normalize(status);
  QColor base;
  if (code == VisitStatus::inChair) {
    base = theme.scheme().primary;
  } else {
    const Palette p = visitPalette(code);
    base = opaque(theme.isDark() ? p.dark : p.light);
  }
  // Asks for a ratio of 4.5 with the colour standing on a pale wash of itself.
  return legible(theme, base, 4.5, true);
}

QColor VisitStatusVisuals::color(const OrvaneTheme& theme, const std::optional<QString>& status) {
  // The clinic's colour is returned exactly as chosen; only defaults are adjusted for contrast.
  if (auto chosen = overrideColor(status)) return *chosen;
  return defaultColor(theme, status);
}

QColor VisitStatusVisuals::color(const QWidget* context, const std::optional<QString>& status) {
  return color(*themeOf(context), status);
}

QString VisitStatusVisuals::confirmationLabel(bool fa, const std::optional<QString>& status) {
  const QString code = ConfirmationStatus::normalize(status);
  if (code == u"sent") return fa ? QStringLiteral("یادآوری ارسال شد") : QStringLiteral("Reminder sent");
  if (code == u"confirmed") return fa ? QStringLiteral("تأییدشده") : QStringLiteral("Confirmed");
  if (code == u"declined") return fa ? QStringLiteral("رد شد") : QStringLiteral("Declined");
  if (code == u"left_message") return fa ? QStringLiteral("پیام گذاشته شد") : QStringLiteral("Left message");
  // Every other code reads as unconfirmed.
  return fa ? QStringLiteral("تأییدنشده") : QStringLiteral("Unconfirmed");
}

std::optional<QColor> VisitStatusVisuals::confirmationOverrideColor(const std::optional<QString>& status) {
  return overrideFrom(ClinicConfig::instance().confirmationStatusColors, ConfirmationStatus::normalize(status));
}

QColor VisitStatusVisuals::confirmationDefaultColor(const OrvaneTheme& theme, const std::optional<QString>& status) {
  const Palette p = confirmationPalette(ConfirmationStatus::normalize(status));
  // Confirmation colours are held to the lower ratio of 3.0 and measured on the plain ground,
  // without a wash.
  return legible(theme, opaque(theme.isDark() ? p.dark : p.light), 3.0, false);
}

QColor VisitStatusVisuals::confirmationColor(const OrvaneTheme& theme, const std::optional<QString>& status) {
  if (auto chosen = confirmationOverrideColor(status)) return *chosen;
  return confirmationDefaultColor(theme, status);
}

QColor VisitStatusVisuals::confirmationColor(const QWidget* context, const std::optional<QString>& status) {
  return confirmationColor(*themeOf(context), status);
}

// The WCAG relative luminance: each sRGB channel is made linear, then weighted. Black gives 0 and
// white 1.
double VisitStatusVisuals::relativeLuminance(const QColor& c) {
  const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double VisitStatusVisuals::contrastRatio(const QColor& a, const QColor& b) {
  const double la = relativeLuminance(a), lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Returns `color` itself if it already reads, otherwise the first shade of the same hue and
// saturation that reaches minRatio. A wash above 0 is the alpha of the candidate's own tint laid
// under it.
QColor VisitStatusVisuals::readableOn(const QColor& color, const QColor& background, double wash, double minRatio) {
  // Contrast needs opaque colours, so a translucent ground is laid on white and a translucent
  // colour on that ground.
  const QColor bg = background.alphaF() < 1 ? over(background, Qt::white) : background;
  const QColor base = color.alphaF() < 1 ? over(color, bg) : color;
  const auto ratio = [&](const QColor& candidate) {
    if (wash <= 0) return contrastRatio(candidate, bg);
    // The tint changes with the candidate, so the ground is mixed anew for each one.
    QColor tint = candidate;
    tint.setAlphaF(float(wash));
    return contrastRatio(candidate, over(tint, bg));
  };
  if (ratio(base) >= minRatio) return base;
  // Near a luminance of 0.179 black and white contrast equally: 1.05 / 0.229 and 0.229 / 0.05 are
  // both about 4.6. Above it darkening has more room, below it lightening.
  const bool darken = relativeLuminance(bg) > 0.179;
  const QColor hsl = base.toHsl();
  const double h = hsl.hslHueF(), s = hsl.hslSaturationF(), l = hsl.lightnessF();
  // Walks towards black or white in 50 equal steps and stops at the first that passes, to stay
  // close to the asked colour. From a lightness of 0.5, step 10 gives 0.4 when darkening and 0.6
  // when lightening.
  for (int i = 1; i <= 50; ++i) {
    const double step = i / 50.0;
    const double lightness = std::clamp(darken ? (1 - step) * l : l + step * (1 - l), 0.0, 1.0);
    const QColor candidate = QColor::fromHslF(float(h), float(s), float(lightness), base.alphaF()).toRgb();
    if (ratio(candidate) >= minRatio) return candidate;
  }
  // Reached when not even the last step meets the ratio, as can happen with a high minRatio or a
  // wash.
  return darken ? QColor(Qt::black) : QColor(Qt::white);
}

QColor VisitStatusVisuals::legible(const OrvaneTheme& theme, const QColor& color, double minRatio, bool washed) {
  // A theme colour that is not set falls back to the scheme's surface, or the palette's window
  // colour for the canvas.
  const QColor surface = theme.colors().surface.isValid() ? theme.colors().surface : theme.scheme().surface;
  const QColor canvas =
      theme.colors().canvas.isValid() ? theme.colors().canvas : theme.palette().color(QPalette::Window);
  // Asked for every card of a board on every paint, and the same few answers
  // each time, while each search for one takes dozens of powers: kept by
  // everything it depends on.
  const LegibleKey key{color.rgba64(), surface.rgba64(), canvas.rgba64(), minRatio, washed};
  // One table per thread, so no lock is needed.
  thread_local QHash<LegibleKey, QColor> known;
  if (const auto it = known.constFind(key); it != known.cend()) return *it;
  const QColor first = readableOn(color, surface, washed ? 0.12 : 0, minRatio);
  // The second search starts from the first one's answer and leaves it unchanged if it already
  // reads on the canvas, here under a stronger wash of 0.18.
  const QColor shown = readableOn(first, canvas, washed ? 0.18 : 0, minRatio);
  // Keeps the table bounded as themes and colours change; dropped answers are worked out again
  // when asked for.
  if (known.size() > 256) known.clear();
  known.insert(key, shown);
  return shown;
}

}  // namespace qiv
