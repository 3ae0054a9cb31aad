/*
 * Turns pixel spacing from several origins into one millimetres-per-pixel record, then writes
 * lengths and angles as text for display. The factories test their inputs with positiveFinite and
 * answer a bad one with an uncalibrated value or, for DICOM text, with nothing. The formatters
 * read that record: without a spacing a length stays in pixels.
 */
#include "core/imaging/pixel_calibration.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace qiv {

namespace {

bool positiveFinite(double v) { return std::isfinite(v) && v > 0; }

// Half away from zero, formatted from the double: no integer type in between,
// so a point far off the film cannot overflow a cast.
QString rounded(double v, int decimals) {
  // Only 0 and 1 are meaningful counts here, since any other still rounds to tenths. For 2.25 and
  // one decimal, 22.5 rounds to 23 and prints as "2.3".
  const double scale = decimals == 0 ? 1.0 : 10.0;
  return QString::number(std::round(v * scale) / scale, 'f', decimals);
}

}  // namespace

std::optional<PixelCalibration> PixelCalibration::fromDicomPixelSpacing(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  static const QRegularExpression separators(QStringLiteral("[\\\\/,; ]+"));
  QStringList parts;
  // Empty parts are dropped, so a leading separator does no harm: "\0.2\0.3" still yields 0.2.
  // Only the first part left is parsed.
  for (const QString& part : text->split(separators)) {
    const QString trimmed = part.trimmed();
    if (!trimmed.isEmpty()) parts.append(trimmed);
  }
  if (parts.isEmpty()) return std::nullopt;
  bool ok = false;
  const double spacing = parts.first().toDouble(&ok);
  if (!ok || !positiveFinite(spacing)) return std::nullopt;
  return PixelCalibration{spacing, CalibrationSource::dicom};
}

PixelCalibration PixelCalibration::fromPixelPitchMicrons(double pitch) {
  if (!positiveFinite(pitch)) return none();
  return {pitch / 1000, CalibrationSource::sensor};
}

PixelCalibration PixelCalibration::fromReference(double mm, double px) {
  if (!positiveFinite(mm) || !positiveFinite(px)) return none();
  // A reference of 50 mm drawn across 400 px gives 0.125 mm per pixel.
  return {mm / px, CalibrationSource::manual};
}

PixelCalibration PixelCalibration::stored(std::optional<double> spacing, const std::optional<QString>& code) {
  if (!spacing || !positiveFinite(*spacing)) return none();
  const auto source = fromCode<CalibrationSource>(code);
  // A spacing whose code reads as none is dropped with it, so a figure without an origin is not
  // restored.
  if (source == CalibrationSource::none) return none();
  return {*spacing, source};
}

QString PixelCalibration::toString() const {
  const QString spacing = pixelSpacingMm ? QString::number(*pixelSpacingMm) : QStringLiteral("null");
  return QStringLiteral("PixelCalibration(%1 mm/px, %2)").arg(spacing, qiv::code(source));
}

QString faMeasurementDigits(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    // '7' becomes U+06F7; a minus sign falls through to the last branch unchanged.
    if (c >= u'0' && c <= u'9') out.append(QChar(0x06F0 + (c.unicode() - u'0')));
    else if (c == u'.') out.append(QChar(0x066B));
    else out.append(c);
  }
  return out;
}

std::optional<QString> formatLength(const PixelCalibration& calibration, bool fa, double px) {
  if (!std::isfinite(px)) return std::nullopt;
  if (!calibration.pixelSpacingMm) {
    const QString number = rounded(px, 0);
    return fa ? faMeasurementDigits(number) + QStringLiteral(" پیکسل") : number + QStringLiteral(" px");
  }
  const double mm = *calibration.pixelSpacingMm * px;
  // Two finite factors can still multiply to infinity, hence a second test after the one on px.
  if (!std::isfinite(mm)) return std::nullopt;
  const QString number = mm >= 100 ? rounded(mm, 0) : rounded(mm, 1);
  return fa ? faMeasurementDigits(number) + QStringLiteral(" میلی\u200cمتر") : number + QStringLiteral(" mm");
}

std::optional<QString> formatAngle(bool fa, double degrees) {
  if (!std::isfinite(degrees)) return std::nullopt;
  const QString number = rounded(degrees, 1);
  return (fa ? faMeasurementDigits(number) : number) + QStringLiteral("°");
}

}  // namespace qiv
