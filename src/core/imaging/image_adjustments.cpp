/*
 * Limits, evaluates and stores a film's adjustments. Stored text goes through decode to fromJson,
 * which ends in normalized(), so what is read back is within range; toJson writes only what
 * differs from the defaults, which makes the identity an empty object. toneLut tabulates the curve
 * of mapTone for 8-bit greys. The functions that vary a look return a changed copy and leave the
 * original alone.
 */
#include "core/imaging/image_adjustments.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace qiv {

namespace {

constexpr int kMaxStoredText = 4096;

// Tested on the double, before the cast to int, since converting a value an int cannot hold is
// undefined.
bool isDefaultWindowEdge(double v) { return v < 0 || v > 65535; }

}  // namespace

ImageAdjustments ImageAdjustments::normalized() const {
  ImageAdjustments a = *this;
  a.brightness = std::clamp(brightness, -1.0, 1.0);
  a.contrast = std::clamp(contrast, 0.25, 4.0);
  a.gamma = std::clamp(gamma, 0.3, 3.0);
  a.sharpen = std::clamp(sharpen, 0.0, 1.0);
  // These tests bound both ends, as the low one must lie below the high one. If any fails, both
  // ends go, so half a window is never left.
  if (!(hasWindow() && *windowLow >= 0 && *windowHigh <= 65535 && *windowLow < *windowHigh)) {
    a.windowLow.reset();
    a.windowHigh.reset();
  }
  return a;
}

// Wider than the curve of mapTone: sharpening, equalising and a complete window count too, though
// toneLut carries none of them.
bool ImageAdjustments::hasTone() const {
  return brightness != 0 || contrast != 1 || gamma != 1 || invert || sharpen != 0 || equalize || hasWindow();
}

bool ImageAdjustments::isIdentity() const { return !hasTone() && rotation == ImageRotation::r0 && !flipH && !flipV; }

// Contrast pivots on mid-grey, then brightness shifts, gamma bends and inversion comes last. With
// contrast 2, 0.6 becomes 0.7, or 0.3 when inverted; a gamma of 2 lifts 0.25 to 0.5.
double ImageAdjustments::mapTone(double x) const {
  double y = (x - 0.5) * contrast + 0.5 + brightness;
  // Limited before the power: a negative base with a fractional exponent would give NaN.
  if (y < 0) y = 0;
  if (y > 1) y = 1;
  if (gamma != 1) y = std::pow(y, 1.0 / gamma);
  if (invert) y = 1 - y;
  return y;
}

std::array<std::uint8_t, 256> ImageAdjustments::toneLut() const {
  std::array<std::uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    // With brightness 0.2 alone, entry 100 becomes 151, while entry 250 is cut off at 255.
    const double v = std::round(mapTone(i / 255.0) * 255.0);
    table[i] = std::uint8_t(std::clamp(v, 0.0, 255.0));
  }
  return table;
}

ImageAdjustments ImageAdjustments::forAi() const {
  ImageAdjustments a = *this;
  a.invert = false;
  return a;
}

// Starts from the defaults and copies back only the turn and flips, so the window is lost as well;
// a new tone field is reset here without further code.
ImageAdjustments ImageAdjustments::withToneReset() const {
  ImageAdjustments a;
  a.rotation = rotation;
  a.flipH = flipH;
  a.flipV = flipV;
  return a;
}

// A preset replaces the tone instead of adding to it, so choosing one after another does not
// accumulate. The window is put back because withToneReset drops it.
ImageAdjustments ImageAdjustments::withPreset(ImageAdjustmentPreset preset) const {
  ImageAdjustments a = withToneReset();
  a.windowLow = windowLow;
  a.windowHigh = windowHigh;
  switch (preset) {
    case ImageAdjustmentPreset::original: break;
    case ImageAdjustmentPreset::caries:
      a.contrast = 1.35;
      a.gamma = 0.9;
      a.sharpen = 0.5;
      break;
    case ImageAdjustmentPreset::endo:
      a.contrast = 1.2;
      a.gamma = 1.25;
      a.sharpen = 0.7;
      break;
    case ImageAdjustmentPreset::perio:
      a.contrast = 0.9;
      a.gamma = 1.1;
      a.equalize = true;
      break;
  }
  return a;
}

ImageAdjustments ImageAdjustments::withAutoWindow() const {
  ImageAdjustments a = *this;
  a.windowLow.reset();
  a.windowHigh.reset();
  return a;
}

Json ImageAdjustments::toJson() const {
  Json j = Json::object();
  if (brightness != 0) j["b"] = brightness;
  if (contrast != 1) j["c"] = contrast;
  if (gamma != 1) j["g"] = gamma;
  if (invert) j["inv"] = true;
  if (sharpen != 0) j["sh"] = sharpen;
  if (equalize) j["eq"] = true;
  // Written in degrees, which relies on the enum's values counting quarter turns in order.
  if (rotation != ImageRotation::r0) j["rot"] = int(rotation) * 90;
  if (flipH) j["fh"] = true;
  if (flipV) j["fv"] = true;
  if (hasWindow()) {
    j["wl"] = *windowLow;
    j["wh"] = *windowHigh;
  }
  return j;
}

QString ImageAdjustments::encode() const { return toJsonText(toJson()); }

ImageAdjustments ImageAdjustments::fromJson(const Json& object) {
  if (!object.is_object()) throw JsonShapeError{};
  // A missing or null key yields nothing and so the default; any other non-number throws.
  const auto number = [&](const char* key) -> std::optional<double> {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_number()) throw JsonShapeError{};
    return it->get<double>();
  };
  // Flags are lenient where numbers are strict: anything but a literal true, even 1, reads as
  // false without throwing.
  const auto literalTrue = [&](const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
  };
  ImageAdjustments a;
  a.brightness = number("b").value_or(0.0);
  a.contrast = number("c").value_or(1.0);
  a.gamma = number("g").value_or(1.0);
  a.sharpen = number("sh").value_or(0.0);
  a.invert = literalTrue("inv");
  a.equalize = literalTrue("eq");
  a.flipH = literalTrue("fh");
  a.flipV = literalTrue("fv");
  // The angle is reduced in double before it becomes an integer: a synced
  // row may carry any number there.
  const double rot = std::trunc(number("rot").value_or(0.0));
  // The second fmod brings negative angles into 0 up to 360: -90 becomes 270, and 450 becomes 90.
  // An angle that is no quarter turn, such as 45, falls through to r0.
  const double angle = std::fmod(std::fmod(rot, 360.0) + 360.0, 360.0);
  a.rotation = angle == 90    ? ImageRotation::r90
               : angle == 180 ? ImageRotation::r180
               : angle == 270 ? ImageRotation::r270
                              : ImageRotation::r0;
  const auto low = number("wl");
  const auto high = number("wh");
  if (low && high) {
    // Fractions go before the range test, so 65535.9 is accepted as 65535. A low end not below the
    // high one passes here and is dropped by normalized().
    const double l = std::trunc(*low);
    const double h = std::trunc(*high);
    if (!isDefaultWindowEdge(l) && !isDefaultWindowEdge(h)) {
      a.windowLow = int(l);
      a.windowHigh = int(h);
    }
  }
  return a.normalized();
}

ImageAdjustments ImageAdjustments::decode(const QString& text) {
  if (text.size() > kMaxStoredText) return {};
  return decodeJsonText<ImageAdjustments>(text, [](const Json& j) { return fromJson(j); });
}

QString ImageAdjustments::toString() const { return QStringLiteral("ImageAdjustments(%1)").arg(encode()); }

std::size_t qHash(const ImageAdjustments& a, std::size_t seed) {
  // Doubles by value: 0.0 and -0.0 are equal and must hash alike.
  const auto d = [](double v) { return v == 0 ? 0.0 : v; };
  // An absent window end hashes as -1, a value no normalised window holds.
  return qHashMulti(seed, d(a.brightness), d(a.contrast), d(a.gamma), a.invert, d(a.sharpen), a.equalize,
                    int(a.rotation), a.flipH, a.flipV, a.windowLow.value_or(-1), a.windowHigh.value_or(-1));
}

}  // namespace qiv
