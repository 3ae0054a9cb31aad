#include "bench_goal.h"
#include "core/utils/process_allocator.h"

#include <benchmark/benchmark.h>
#include <QApplication>

// Runs the program's goal checks, then any detail benchmarks asked for with
// --benchmark_filter. --goal=<text> picks the goal checks whose name has it.
int main(int argc, char** argv) {
  qiv::setProcessAllocator();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QString goalFilter;
  bool detail = false;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    if (arg.startsWith(QLatin1String("--goal="))) goalFilter = arg.mid(7);
    else {
      detail = detail || arg.startsWith(QLatin1String("--benchmark_filter="));
      rest.push_back(argv[i]);
    }
  }
  int restCount = int(rest.size());
  QApplication app(restCount, rest.data());
  benchmark::Initialize(&restCount, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 2;
  const int failed = qiv::bench::runGoalChecks(goalFilter);
  if (detail) benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return failed == 0 ? 0 : 1;
}
