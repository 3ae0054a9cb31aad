#pragma once

#include "core/utils/code_enum.h"

#include <QString>
#include <optional>

namespace qiv {

enum class CalibrationSource { dicom, sensor, manual, none };

template <>
struct EnumCodes<CalibrationSource> {
  using E = CalibrationSource;
  static constexpr std::string_view type = "CalibrationSource";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(dicom, "dicom"), QIV_CODE(sensor, "sensor"),
                                             QIV_CODE(manual, "manual"), QIV_CODE(none, "none")};
  static constexpr E fallback = E::none;
};

// Millimetres per pixel of a film and where that figure came from.
struct PixelCalibration {
  std::optional<double> pixelSpacingMm;
  CalibrationSource source = CalibrationSource::none;

  static PixelCalibration none() { return {}; }
  // The row spacing of a DICOM "Pixel Spacing" value ("0.1\0.1"); nothing
  // when it holds no positive finite number.
  static std::optional<PixelCalibration> fromDicomPixelSpacing(const std::optional<QString>& text);
  static PixelCalibration fromPixelPitchMicrons(double pitch);
  static PixelCalibration fromReference(double mm, double px);
  static PixelCalibration stored(std::optional<double> spacing, const std::optional<QString>& code);

  QString toString() const;
  bool operator==(const PixelCalibration&) const = default;
};

// "12.3 mm", "150 mm" (100 mm and over as whole millimetres), "124 px"
// without a spacing; in Persian with Persian digits and separator.
std::optional<QString> formatLength(const PixelCalibration& calibration, bool fa, double px);
// "90.0°"; nothing for a figure that is not finite.
std::optional<QString> formatAngle(bool fa, double degrees);
// Persian digits and "٫" for the decimal point, as measurements are written.
QString faMeasurementDigits(const QString& text);

}  // namespace qiv
