#pragma once

#include "domain/capture/sensor_repository.h"

namespace qiv {

// Holds nothing yet (the repository has no operations).
class SensorRepositoryImpl final : public SensorRepository {};

}  // namespace qiv
