/*
 * Answers the questions the wizard asks of its state: where Back leads, which source a test uses
 * and which choices to offer. The functions have no side effects and read only their arguments or
 * the state itself, so the same input gives the same answer.
 */
#include "presentation/features/radiology/setup/sensor_setup_state.h"

namespace qiv {

std::optional<TwainSourceDetail> SensorSetupState::detectedDetail() const {
  if (!detection) return std::nullopt;
  for (const TwainSourceDetail& detail : sourceDetails)
    if (detail.name == detection->source) return detail;
  return std::nullopt;
}

std::optional<SensorSetupStep> previousSetupStep(SensorSetupStep step) {
  using S = SensorSetupStep;
  switch (step) {
    case S::chooseBrand:
    case S::configureNetwork:
    case S::configureFolder: return S::chooseKind;
    case S::installDriver: return S::chooseBrand;
    case S::testCapture: return S::installDriver;
    case S::chooseKind:
    case S::done: return std::nullopt;
  }
  return std::nullopt;
}

std::optional<QString> setupTestSource(const SensorSetupState& state, const std::optional<QString>& remembered) {
  if (state.detection) return state.detection->source;
  if (state.pickedSource) return state.pickedSource;
  if (state.sources.size() == 1) return state.sources.first();
  // With sources A and B listed, a remembered A is used and a remembered C is not; with an empty
  // list C is used too.
  if (remembered && (state.sources.isEmpty() || state.sources.contains(*remembered))) return remembered;
  return std::nullopt;
}

bool setupCanRunTest(const SensorSetupState& state, const std::optional<QString>& remembered) {
  return setupTestSource(state, remembered).has_value() || state.sources.isEmpty();
}

QStringList setupSourceChoices(const SensorSetupState& state) {
  if (state.detection || state.sources.size() <= 1) return {};
  return state.sources;
}

QList<DeviceProfile> setupBrands(const QList<DeviceProfile>& registry) {
  QList<DeviceProfile> out;
  // The two loops test vendorAppOnly in opposite ways, so no registry entry is taken twice.
  for (const DeviceProfile& p : registry)
    if (!p.vendorAppOnly && p.methods.count(CaptureMethod::twain)) out << p;
  for (const DeviceProfile& p : registry)
    if (p.vendorAppOnly) out << p;
  return out;
}

}  // namespace qiv
