#pragma once

// The operations service over a real encrypted store, with the clinic on
// Tehran's clock and the device on Los Angeles time, the clinic settings and
// the signed-in member set by each test.

#include "core/utils/clinic_clock.h"
#include "core/utils/device_zone.h"
#include "data/analytics/local_operations_service.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "support/backend/run_task.h"
#include "support/clinic_data_schema.h"
#include "support/operations_seed.h"
#include "support/qstring_printer.h"
#include "support/store_unit.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <memory>

namespace qiv::test {

// An amount in the clinic's currency, as the tests write it.
inline Money money(double amount) { return Money::fromReal(amount); }

class OperationsFixture : public ::testing::Test {
 private:
  // First of all, so every time below is computed on the device's clock.
  DeviceZone device_{"America/Los_Angeles"};

 protected:
  // The clinic's zone is set before the tests' members compute their times.
  OperationsFixture() {
    ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
  }
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    db_ = std::make_unique<AppDatabase>(fixedKeyStore(dir_.filePath(QStringLiteral("operations.db"))));
    OperationsDeps deps;
    deps.settings = [this] { return settings_; };
    deps.viewer = [this] { return viewer_; };
    deps.memberRule = [this](const ClinicMember& member, const QString& capability) {
      return capability == u"visitSign" && member.role == UserRole::dentist && signers_;
    };
    deps.followUpRules = [this] { return followUpRules_; };
    service_ = std::make_unique<LocalOperationsService>(*db_, std::move(deps));
  }
  void TearDown() override {
    service_.reset();
    runTask(db_->close());
    db_.reset();
    ClinicClock::setZoneProvider({});
  }

  // A wall-clock time of the clinic.
  static DateTime at(int y, int m, int d, int h = 0, int min = 0) {
    return ClinicClock::instant(DateTime::local(y, m, d, h, min));
  }
  // A calendar day as the store keeps one.
  static DateTime day(int y, int m, int d) { return DateTime::local(y, m, d); }

  // One transaction: a row at a time would wait for the disk once a row,
  // which a seed of a few thousand rows turns into seconds on a busy machine.
  template <typename F>
  void seed(F f) {
    runTask(db_->transaction([f](Connection& c) {
      OperationsSeed s(c);
      f(s);
    }));
  }
  void sql(const QString& statement) {
    onStore(*db_, [statement](Connection& c) { c.execute(statement); });
  }

  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> db_;
  OperationsSettings settings_;
  OperationsViewer viewer_;
  bool signers_ = true;
  const FollowUpDueRules* followUpRules_ = nullptr;
  std::unique_ptr<LocalOperationsService> service_;
};

}  // namespace qiv::test
