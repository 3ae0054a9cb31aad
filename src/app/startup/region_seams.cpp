/*
 * Ties the build's region name, message channels and AI key into one value and hands it to the
 * registry.
 */
#include "app/startup/region_seams.h"

#include "app/startup/startup_road.h"
#include "core/di/service_registry.h"

namespace qiv {

RegionConfig RegionConfig::build() {
  return {kRegionName, buildPatientChannels(), QString::fromLatin1(kAiKeyPlaceholder)};
}

PatientChannel RegionConfig::patientChannel() const { return activePatientChannel(patientChannels); }

bool isRealAiKey(const QString& key) {
  // Trimmed first, so a key of spaces counts as none.
  const QString k = key.trimmed();
  return !k.isEmpty() && k != QLatin1String(RegionConfig::kAiKeyPlaceholder);
}

void registerRegionSeams(ServiceRegistry& registry, RegionConfig region) {
  // The registry takes ownership.
  registry.registerSingleton<RegionConfig>(std::make_unique<RegionConfig>(std::move(region)));
}

}  // namespace qiv
