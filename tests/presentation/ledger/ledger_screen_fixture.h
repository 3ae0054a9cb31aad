#pragma once

// The ledger screens over one device's real encrypted store: the ledger,
// patient and payment request stores, a sync engine that never sends, and the
// clinic on Tehran's clock while the device keeps Los Angeles's.

#include "core/utils/clinic_clock.h"
#include "core/utils/clock.h"
#include "core/utils/device_zone.h"
#include "data/ledger/offline_ledger_repository.h"
#include "data/ledger/offline_payment_request_repository.h"
#include "data/local/connection.h"
#include "data/patients/offline_patient_repository.h"
#include "data/session/clinic_config.h"
#include "support/backend/run_task.h"
#include "support/clinic_data_schema.h"
#include "support/money_literals.h"
#include "support/offline_store_fixture.h"
#include "support/qstring_printer.h"
#include "support/shown_notice.h"
#include "support/ui_test_helpers.h"

#include <gtest/gtest.h>
#include <QApplication>

namespace qiv::test {

class LedgerScreenTest : public OfflineStoreTest {
 protected:
  DeviceZone device_{"America/Los_Angeles"};

  LedgerScreenTest() {
    // The clinic configuration installs its own zone when first used: first, so the test's stands.
    ClinicConfig::instance();
    ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
  }
  void SetUp() override {
    applyLook(nullptr, false, false);
    openStore();
    ledger_ = std::make_unique<OfflineLedgerRepository>(*db_, *engine_, session_, *permissions_);
    patients_ = std::make_unique<OfflinePatientRepository>(*db_, *engine_, session_, *permissions_);
    requests_ = std::make_unique<OfflinePaymentRequestRepository>(*db_, *engine_, session_, *permissions_);
  }
  void TearDown() override {
    QApplication::closeAllWindows();
    QApplication::processEvents();
    requests_.reset();
    patients_.reset();
    ledger_.reset();
    stopEngine();
    closeStore();
    applyLook(nullptr, false, false);
    ClinicClock::setZoneProvider([] { return ClinicConfig::timezone(); });
  }

  void signInAs(UserRole role) {
    session_.role = role;
    session_.bumpRevision();
  }
  // The instant the clinic's wall clock shows this time.
  static DateTime clinicAt(int y, int m, int d, int hour = 10, int minute = 0) {
    return ClinicClock::instant(DateTime::local(y, m, d, hour, minute));
  }
  void addPatient(const QString& id, const QString& first, const QString& last) {
    Patient p;
    p.id = id;
    p.firstName = first;
    p.lastName = last;
    p.dateOfBirth = DateTime::local(1990, 4, 1);
    p.phoneNumber = QStringLiteral("09121234567");
    p.createdAt = DateTime::fromMillisecondsSinceEpoch(DateTime::now().secondsSinceEpoch() * 1000);
    runTask(patients_->savePatient(p, false));
  }
  static LedgerEntry entry(const QString& id, const QString& type, Money amount, const DateTime& date,
                           const QString& description = {}, const QString& patient = QStringLiteral("p1")) {
    LedgerEntry e;
    e.id = id;
    e.patientId = patient;
    e.type = type;
    e.amount = amount;
    e.date = date;
    e.description = description;
    return e;
  }
  void put(const LedgerEntry& e) { runTask(ledger_->addLedgerEntry(e)); }

  std::unique_ptr<OfflineLedgerRepository> ledger_;
  std::unique_ptr<OfflinePatientRepository> patients_;
  std::unique_ptr<OfflinePaymentRequestRepository> requests_;
};

}  // namespace qiv::test
