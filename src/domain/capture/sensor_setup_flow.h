#pragma once

#include "core/utils/code_enum.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

// How a TWAIN source was taken for the user's sensor.
enum class DriverDetectionConfidence { brandMatch, newSource, preExisting };

template <>
struct EnumCodes<DriverDetectionConfidence> {
  using E = DriverDetectionConfidence;
  static constexpr std::string_view type = "DriverDetectionConfidence";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(brandMatch, "brandMatch"), QIV_CODE(newSource, "newSource"),
                                             QIV_CODE(preExisting, "preExisting")};
};

struct DriverDetection {
  QString source;
  DriverDetectionConfidence confidence = DriverDetectionConfidence::newSource;

  // "DriverDetection(<source>, DriverDetectionConfidence.<name>)".
  QString toString() const;
  friend bool operator==(const DriverDetection&, const DriverDetection&) = default;
};

// The source a driver installation added: one whose name holds the brand's
// hint first, else the first new one; with nothing new, an installed source
// holding the hint. Hints compare in lower case.
std::optional<DriverDetection> resolveDriverDetection(const QStringList& baseline, const std::optional<QString>& hint,
                                                      const QStringList& current);

// The advice a failed test capture leads to.
enum class SetupFailureGuidance { sourceGone, exposureTimeout, cancelled, engineMissing, engineCrashed, unknown };

template <>
struct EnumCodes<SetupFailureGuidance> {
  using E = SetupFailureGuidance;
  static constexpr std::string_view type = "SetupFailureGuidance";
  static constexpr CodeEntry<E> entries[] = {
      QIV_CODE(sourceGone, "sourceGone"),       QIV_CODE(exposureTimeout, "exposureTimeout"),
      QIV_CODE(cancelled, "cancelled"),         QIV_CODE(engineMissing, "engineMissing"),
      QIV_CODE(engineCrashed, "engineCrashed"), QIV_CODE(unknown, "unknown")};
};

// From the capture service's last error code.
SetupFailureGuidance guidanceForCaptureError(const std::optional<QString>& code);

}  // namespace qiv
