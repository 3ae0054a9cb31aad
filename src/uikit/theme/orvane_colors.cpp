#include "uikit/theme/orvane_colors.h"

#include <algorithm>
#include <cmath>

namespace qiv {

namespace {

struct Row {
  QRgb light;
  QRgb dark;
};

// Stock values, in field order. A field's line stands at 3:1 at least on the
// dark grounds, as the boundary of a control one types into must. The
// secondary and muted inks and the inks on tints are text, mostly small: they
// stand at 5:1 at least on every ground and tint they are drawn on, since
// smoothed letters thinner than a pixel never reach their ink (the muted one
// at 4.55:1 read at 3.9:1 on a selected row). The rail's muted ink stands at
// 4.5:1 on the rail and the dark cards, under a pointer too. The faint ink is
// for what is not read (hints in empty fields, drawings, the box of a switch
// that is off): a text a person reads, the words of a control that is off
// included, takes the muted ink or a stronger one.
constexpr std::array<Row, OrvaneColors::kCount> kStock = {{
    {0xFFF6F4EE, 0xFF101C17}, {0xFFFFFFFF, 0xFF16211E}, {0xFFEFEBE0, 0xFF101C17}, {0xFF101C17, 0xFF101C17},
    {0xFF101C17, 0xFF101C17}, {0xFF16211E, 0xFFF6F4EE}, {0xCC16211E, 0xB8F6F4EE}, {0xB816211E, 0xA4F6F4EE},
    {0x6616211E, 0x66F6F4EE}, {0xFFF6F4EE, 0xFFF6F4EE}, {0xB8F6F4EE, 0xB8F6F4EE}, {0x8CF6F4EE, 0x8CF6F4EE},
    {0x1FF6F4EE, 0x1FF6F4EE}, {0x1AF6F4EE, 0x1AF6F4EE}, {0xD9F6F4EE, 0xD9F6F4EE}, {0xFF12564A, 0xFF8FD0BC},
    {0xFF0E4438, 0xFF8FD0BC}, {0x1A12564A, 0x1A12564A}, {0xFFF6F4EE, 0xFF101C17}, {0xFF0E4438, 0xFF8FD0BC},
    {0xFF8FD0BC, 0xFF8FD0BC}, {0xFFC99B4A, 0xFFC99B4A}, {0xFF836122, 0xFFC99B4A}, {0xFFC2410C, 0xFFC2410C},
    {0xFFB0430F, 0xFFF2652C}, {0xFFFFF7F2, 0xFFFFF7F2}, {0xFFB53D0B, 0xFFB53D0B}, {0xFFF5F1E6, 0x1AF6F4EE},
    {0xFFF0EBDE, 0x14F6F4EE}, {0xFFE8E2D3, 0x1FF6F4EE}, {0xFFE4DECF, 0x66F6F4EE}, {0xFFD8D2C0, 0x29F6F4EE},
    {0xFFFAF8F1, 0x14F6F4EE}, {0xFFDFEAE2, 0xFFDFEAE2}, {0xFF16211E, 0xFF16211E}, {0xFF12564A, 0xFF12564A},
    {0xFFF6F4EE, 0xFFF6F4EE}, {0xFFEFEBE0, 0xFFEFEBE0}, {0xBF16211E, 0xBF16211E}, {0x14C99B4A, 0x14C99B4A},
    {0xFF6E511C, 0xFFD0A55A}, {0x00000000, 0x00000000}, {0xFF0E4438, 0xFF8FD0BC}, {0x1AC2410C, 0x1AC2410C},
    {0xFF96390C, 0xFFF4764A}, {0x24C99B4A, 0x24C99B4A}, {0xFF6E511C, 0xFFD0A55A}, {0x1A12564A, 0x1A12564A},
    {0xFF0E4438, 0xFF8FD0BC}, {0x1AC2410C, 0x1AC2410C}, {0xFF96390C, 0xFFF4764A}, {0xFF12564A, 0xFF2E8B74},
    {0xFF7FB8A6, 0xFF7FB8A6}, {0xFFD8D2C0, 0xFFD8D2C0}, {0xFFC2410C, 0xFFC2410C},
}};

OrvaneColors stock(bool dark) {
  OrvaneColors c;
  const auto& fs = OrvaneColors::fields();
  for (int i = 0; i < OrvaneColors::kCount; ++i)
    c.*(fs[size_t(i)].member) = QColor::fromRgba(dark ? kStock[size_t(i)].dark : kStock[size_t(i)].light);
  return c;
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

QColor withLightness(const QColor& c, double l, std::optional<double> s = std::nullopt) {
  float h = 0, sat = 0, light = 0, a = 0;
  c.getHslF(&h, &sat, &light, &a);
  const double newS = s ? clamp01(*s) : double(sat);
  return QColor::fromHslF(h, float(newS), float(clamp01(l)), a);
}

double hslLightness(const QColor& c) {
  float h = 0, s = 0, l = 0, a = 0;
  c.getHslF(&h, &s, &l, &a);
  return l;
}

double hslSaturation(const QColor& c) {
  float h = 0, s = 0, l = 0, a = 0;
  c.getHslF(&h, &s, &l, &a);
  return s;
}

void applyBrand(OrvaneColors& c, const QColor& seed, bool dark) {
  if (!dark) {
    const QColor deep = withLightness(seed, hslLightness(seed) * 0.72);
    c.brand = seed;
    c.brandDeep = deep;
    c.brandOnTint = deep;
    c.brandTint = withAlphaF(seed, 0.1);
    c.onBrand = OrvaneColors::seedIsDark(seed) ? QColor::fromRgba(0xFFF6F4EE) : QColor::fromRgba(0xFF16211E);
  } else {
    const double l = hslLightness(seed);
    const QColor lifted = withLightness(seed, l + (1 - l) * 0.45, hslSaturation(seed) * 0.8);
    c.brand = lifted;
    c.brandDeep = lifted;
    c.brandOnTint = lifted;
    c.brandTint = withAlphaF(seed, 0.16);
    c.onBrand = QColor::fromRgba(0xFF101C17);
  }
}

double linearise(double channel) {
  return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

}  // namespace

const std::array<OrvaneColors::Field, OrvaneColors::kCount>& OrvaneColors::fields() {
#define F(n) \
  Field { #n, &OrvaneColors::n }
  static const std::array<Field, kCount> all = {{
      F(canvas),       F(surface),    F(surfaceSunken), F(railBg),     F(briefBg),     F(ink),          F(inkSoft),
      F(inkMuted),     F(inkFaint),   F(onRail),        F(onRailSoft), F(onRailMuted), F(railLine),     F(railHover),
      F(onRailStrong), F(brand),      F(brandDeep),     F(brandTint),  F(onBrand),     F(brandOnTint),  F(brandBright),
      F(warn),         F(warnDeep),   F(danger),        F(dangerDeep), F(onDanger),    F(nowLine),      F(lineFaint),
      F(lineSoft),     F(line),       F(lineField),     F(lineStrong), F(hover),       F(bookedBg),     F(bookedInk),
      F(inChairBg),    F(inChairInk), F(doneBg),        F(doneInk),    F(openBg),      F(openInk),      F(outlinedBg),
      F(outlinedInk),  F(dangerTint), F(dangerOnTint),  F(warnTint),   F(warnOnTint),  F(upTint),       F(upInk),
      F(downTint),     F(downInk),    F(agingCurrent),  F(agingD30),   F(agingD60),    F(agingD90plus),
  }};
#undef F
  return all;
}

OrvaneColors OrvaneColors::light(std::optional<QColor> brandSeed) {
  OrvaneColors c = stock(false);
  if (brandSeed && brandSeed->isValid()) applyBrand(c, *brandSeed, false);
  return c;
}

OrvaneColors OrvaneColors::dark(std::optional<QColor> brandSeed) {
  OrvaneColors c = stock(true);
  if (brandSeed && brandSeed->isValid()) applyBrand(c, *brandSeed, true);
  return c;
}

OrvaneColors OrvaneColors::lightbox(std::optional<QColor> brandSeed) {
  OrvaneColors c = dark(brandSeed);
  c.canvas = QColor::fromRgba(0xFF000000);
  c.surface = QColor::fromRgba(0xFF1A1A1A);
  c.surfaceSunken = QColor::fromRgba(0xFF000000);
  c.railBg = QColor::fromRgba(0xFF000000);
  c.briefBg = QColor::fromRgba(0xFF000000);
  return c;
}

OrvaneColors OrvaneColors::lerp(const OrvaneColors& other, double t) const {
  OrvaneColors out;
  for (const auto& f : fields()) out.*(f.member) = lerpColor(this->*(f.member), other.*(f.member), t);
  return out;
}

bool OrvaneColors::seedIsDark(const QColor& seed) {
  const QColor rgb = seed.toRgb();
  const double y = 0.2126 * linearise(rgb.redF()) + 0.7152 * linearise(rgb.greenF()) + 0.0722 * linearise(rgb.blueF());
  return (y + 0.05) * (y + 0.05) <= 0.15;
}

bool OrvaneColors::operator==(const OrvaneColors& other) const {
  for (const auto& f : fields())
    if ((this->*(f.member)).rgba() != (other.*(f.member)).rgba()) return false;
  return true;
}

QColor lerpColor(const QColor& a, const QColor& b, double t) {
  auto mix = [t](int x, int y) { return std::clamp(int(std::lround(x + (y - x) * t)), 0, 255); };
  return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()), mix(a.alpha(), b.alpha()));
}

QColor withAlphaF(const QColor& c, double alpha) {
  QColor out = c.toRgb();
  out.setAlphaF(float(clamp01(alpha)));
  return out;
}

}  // namespace qiv
