#include "core/utils/app_logger.h"
#include "core/utils/app_support_dir.h"

#include <benchmark/benchmark.h>
#include <QTemporaryDir>

// Lines logged per second into the real log file, each on disk (fdatasync) before the call returns.
static void BM_LogLinesToFile(benchmark::State& state) {
  QTemporaryDir dir;
  qiv::AppSupportDir::setResolver([p = dir.path()] { return p; });
  qiv::AppLogger::resetForTesting();
  qiv::AppLogger::init();
  const QString message = QStringLiteral("pushed 25 rows to patients in 120 ms (user sa***@clinic.example)");
  for (auto _ : state) qiv::AppLogger::info(QStringLiteral("SyncEngine"), message);
  state.SetItemsProcessed(state.iterations());
  qiv::AppLogger::resetForTesting();
}
BENCHMARK(BM_LogLinesToFile)->Unit(benchmark::kMicrosecond)->UseRealTime();
