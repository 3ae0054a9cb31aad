#pragma once

#include "app/startup/startup_road.h"
#include "backend/backend_config.h"
#include "core/di/service_registry.h"
#include "core/settings/preferences.h"
#include "core/utils/app_logger.h"
#include "data/session/clinic_session.h"
#include "support/app/app_harness.h"
#include "support/app/device_secrets.h"
#include "support/backend/local_backend.h"
#include "support/backend/run_task.h"
#include "support/temp_preferences.h"
#include "support/temp_support_dir.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

namespace qiv::test {

// One device: its support folder, preferences file and secret store, which
// survive a restart of the app, and a local backend on an ephemeral port.
// Each `boot` is a new run of the app over a new service registry.
class StartupFixture : public TempSupportDirTest {
 protected:
  void SetUp() override {
    TempSupportDirTest::SetUp();
    QStandardPaths::setTestModeEnabled(true);
    AppLogger::resetForTesting();
    ASSERT_TRUE(deviceDir_.isValid());
    backend_ = std::make_unique<BackendStandIn>(deviceDir_.filePath(QStringLiteral("backend")));
    ASSERT_TRUE(backend_->start());
    clinicA_ = backend_->seedClinic(QStringLiteral("Lotus Dental"), QStringLiteral("owner-a@clinic.test"),
                                    QStringLiteral("owner-a-pass"), QStringLiteral("Dr A"));
    writeEnv(QStringLiteral("SUPABASE_URL_IR=%1\nSUPABASE_ANON_KEY_IR=%2\n")
                 .arg(backend_->baseUrl().toString(), backend_->anonKey()));
  }

  void TearDown() override {
    quit();
    backend_.reset();
    QStandardPaths::setTestModeEnabled(false);
  }

  void writeEnv(const QString& text) {
    QFile file(envPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
  }
  QString envPath() const { return deviceDir_.filePath(QStringLiteral("app.env")); }

  StartupPlatform platform() {
    StartupPlatform p;
    p.loadEnv = [path = envPath()] { return EnvFile::load(path, QString()); };
    p.secureStorage = [this] { return secrets_.handle(); };
    p.preferences = [path = deviceDir_.filePath(QStringLiteral("prefs.ini"))] {
      return std::make_unique<SettingsPreferences>(path);
    };
    p.backendConfig = [](BackendConfig& c) {
      c.restTimeout = std::chrono::milliseconds(2000);
      c.functionTimeout = std::chrono::milliseconds(2000);
      c.authTimeout = std::chrono::milliseconds(2000);
      c.signOutTimeout = std::chrono::milliseconds(500);
      c.clockProbeTimeout = std::chrono::milliseconds(1000);
      c.realtimeJoinTimeout = std::chrono::milliseconds(1000);
    };
    return p;
  }

  // A new run of the app; the road's failure, if any.
  std::exception_ptr boot(StartupPlatform p) {
    quit();
    registry_ = std::make_unique<ServiceRegistry>();
    return failureOf(bootstrapApp(*registry_, std::move(p)));
  }
  std::exception_ptr boot() { return boot(platform()); }

  // The app ends: every service is destroyed and the process-wide session
  // forgets what it held in memory; the device's files remain.
  void quit() {
    if (registry_) waitForAppWorkBack(*registry_);
    if (registry_) registry_->reset();
    registry_.reset();
    ClinicSession& session = ClinicSession::instance();
    session.setBackend(nullptr);
    TempPreferences scratch;
    runTask(session.hydrate(scratch.prefs()));
    runTask(session.clear());
  }

  ServiceRegistry& registry() { return *registry_; }

  // Log lines that contain `text`, in order.
  static int logIndexOf(const QString& text) {
    const QStringList lines = AppLogger::recentLines();
    for (int i = 0; i < lines.size(); ++i)
      if (lines[i].contains(text)) return i;
    return -1;
  }

  QTemporaryDir deviceDir_;
  DeviceSecrets secrets_;
  std::unique_ptr<BackendStandIn> backend_;
  BackendStandIn::Account clinicA_;
  std::unique_ptr<ServiceRegistry> registry_;
};

}  // namespace qiv::test
