/*
 * Decides which source name a driver setup brought by comparing the names before and after, and
 * maps capture error codes to the guidance to show. Both decisions depend on their arguments
 * alone.
 */
#include "domain/capture/sensor_setup_flow.h"

namespace qiv {

QString DriverDetection::toString() const {
  return QStringLiteral("DriverDetection(%1, %2)").arg(source, enumText(confidence));
}

std::optional<DriverDetection> resolveDriverDetection(const QStringList& baseline, const std::optional<QString>& hint,
                                                      const QStringList& current) {
  // Names compare exactly here, so a source whose name changed only in case counts as new.
  QStringList added;
  for (const QString& name : current)
    if (!baseline.contains(name)) added << name;
  const QString lowerHint = hint.value_or(QString()).toLower();
  const auto holdsHint = [&](const QString& name) { return name.toLower().contains(lowerHint); };
  // Any text contains the empty string, so a missing or empty hint must skip this step, or the
  // first new name would pass as a brand match.
  if (!lowerHint.isEmpty())
    for (const QString& name : added)
      if (holdsHint(name)) return DriverDetection{name, DriverDetectionConfidence::brandMatch};
  if (!added.isEmpty()) return DriverDetection{added.first(), DriverDetectionConfidence::newSource};
  // Reached only when nothing new appeared. With the hint "vatech", a "Vatech TWAIN" in both lists
  // gives preExisting; had the baseline lacked it, the result would be brandMatch.
  if (!lowerHint.isEmpty())
    for (const QString& name : current)
      if (holdsHint(name)) return DriverDetection{name, DriverDetectionConfidence::preExisting};
  return std::nullopt;
}

SetupFailureGuidance guidanceForCaptureError(const std::optional<QString>& code) {
  using enum SetupFailureGuidance;
  // A missing code gets the same answer as a text that none of the tests below knows.
  if (!code) return unknown;
  if (*code == u"source_not_found" || *code == u"open_failed" || *code == u"enable_failed") return sourceGone;
  if (*code == u"timeout") return exposureTimeout;
  if (*code == u"cancelled" || *code == u"no_image") return cancelled;
  if (*code == u"worker_unavailable" || *code == u"worker_gone") return engineMissing;
  if (*code == u"crash") return engineCrashed;
  return unknown;
}

}  // namespace qiv
