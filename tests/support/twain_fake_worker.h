#pragma once

#include "support/test_paths.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <optional>

namespace qiv::test {

// The scanner worker over its scripted sources (twain_worker/fake_main.cpp),
// as the build made it beside the tests; empty when it was not built.
inline QString twainFakeWorkerProgram() {
  const QString program =
      QDir::cleanPath(QDir(testBuildDir()).absoluteFilePath(QStringLiteral("../twain_worker/qiv_twain_worker_fake")));
  return QFileInfo(program).isExecutable() ? program : QString();
}

// Sets an environment variable (or removes it, for none) while it lives and
// puts back what was there before.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::optional<QString>& value) : name_(name) {
    if (qEnvironmentVariableIsSet(name)) previous_ = qgetenv(name);
    set(value);
  }
  ~ScopedEnvironment() {
    if (previous_) qputenv(name_, *previous_);
    else qunsetenv(name_);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  void set(const std::optional<QString>& value) {
    if (value) qputenv(name_, value->toUtf8());
    else qunsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<QByteArray> previous_;
};

// The worker started by the client is the fake, playing `scenario` (its
// JSON, twain_worker/fake_dsm.h); the scenario can change between starts.
class FakeWorkerScenario {
 public:
  explicit FakeWorkerScenario(const QString& scenario)
      : worker_("QIV_TWAIN_WORKER", twainFakeWorkerProgram()), scenario_("QIV_TWAIN_FAKE_SCENARIO", scenario) {}
  void play(const QString& scenario) { scenario_.set(scenario); }

 private:
  ScopedEnvironment worker_;
  ScopedEnvironment scenario_;
};

}  // namespace qiv::test
