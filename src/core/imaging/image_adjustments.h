#pragma once

#include "core/imaging/rgba_raster.h"
#include "core/utils/json.h"

#include <QString>
#include <array>
#include <optional>

namespace qiv {

enum class ImageAdjustmentPreset { original, caries, endo, perio };

// The look a user gives a film, kept as compact JSON in the film's row and
// applied the same way by every screen, PDF and export. The default value is
// the identity; a film is never changed on disk.
struct ImageAdjustments {
  double brightness = 0.0;  // -1 .. 1
  double contrast = 1.0;    // 0.25 .. 4
  double gamma = 1.0;       // 0.3 .. 3
  bool invert = false;
  double sharpen = 0.0;  // 0 .. 1
  bool equalize = false;
  ImageRotation rotation = ImageRotation::r0;
  bool flipH = false;
  bool flipV = false;
  // Both or neither; absent means the film's own (automatic) window.
  std::optional<int> windowLow;
  std::optional<int> windowHigh;

  bool operator==(const ImageAdjustments&) const = default;

  ImageAdjustments normalized() const;
  bool hasWindow() const { return windowLow.has_value() && windowHigh.has_value(); }
  bool hasTone() const;
  bool isIdentity() const;
  // The tone curve for x in 0..1.
  double mapTone(double x) const;
  std::array<std::uint8_t, 256> toneLut() const;
  ImageAdjustments forAi() const;
  ImageAdjustments withToneReset() const;
  ImageAdjustments withPreset(ImageAdjustmentPreset preset) const;
  ImageAdjustments withAutoWindow() const;

  Json toJson() const;
  QString encode() const;
  // Normalised; throws JsonShapeError when a numeric key holds something else.
  static ImageAdjustments fromJson(const Json& object);
  // Never fails: blank, unreadable, oversized or ill-typed text is the identity.
  static ImageAdjustments decode(const QString& text);
  QString toString() const;
};

std::size_t qHash(const ImageAdjustments& value, std::size_t seed = 0);

}  // namespace qiv
