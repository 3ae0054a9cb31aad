/*
 * Gives tests for the lab case screens working repositories and a local operations service over
 * one opened store, with helpers that write patients and cases through the repositories and read a
 * row back from the table. The zones are set during construction, the store and its users in
 * SetUp, and TearDown undoes it in the opposite order. Tests derive from the fixture and hand its
 * repositories to the page they open.
 */
#pragma once

// The lab case screens over one device's real encrypted store: the lab case
// and patient stores, the practice worklists, a sync engine that never sends,
// the clinic on Tehran's clock while the device keeps Los Angeles's, and the
// screens' clock standing still where a test puts it.

#include "core/utils/clinic_clock.h"
#include "core/utils/clock.h"
#include "core/utils/device_zone.h"
#include "data/analytics/local_operations_service.h"
#include "data/lab_cases/offline_lab_case_repository.h"
#include "data/local/connection.h"
#include "data/patients/offline_patient_repository.h"
#include "support/backend/run_task.h"
#include "support/clinic_data_schema.h"
#include "support/offline_store_fixture.h"
#include "support/qstring_printer.h"
#include "support/shown_notice.h"
#include "support/store_unit.h"
#include "support/ui_test_helpers.h"

#include <gtest/gtest.h>
#include <QApplication>

namespace qiv::test {

class LabScreenTest : public OfflineStoreTest {
 protected:
  DeviceZone device_{"America/Los_Angeles"};

  // Set here and not in SetUp, because a derived fixture's member initialisers may already call
  // clinicAt, as a clock override does, and they run before SetUp.
  LabScreenTest() {
    ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
  }
  void SetUp() override {
    applyLook(nullptr, false, false);
    // Must come first: the repositories and the service below are built on the opened store.
    openStore();
    labCases_ = std::make_unique<OfflineLabCaseRepository>(*db_, *engine_, session_, *permissions_);
    patients_ = std::make_unique<OfflinePatientRepository>(*db_, *engine_, session_, *permissions_);
    OperationsDeps deps;
    deps.settings = [] { return OperationsSettings{}; };
    deps.viewer = [] { return OperationsViewer{}; };
    operations_ = std::make_unique<LocalOperationsService>(*db_, std::move(deps));
  }
  void TearDown() override {
    // Windows go first and their pending events are run while the repositories they may use still
    // exist; the repositories then go before the engine and store they were built on.
    QApplication::closeAllWindows();
    QApplication::processEvents();
    operations_.reset();
    patients_.reset();
    labCases_.reset();
    stopEngine();
    closeStore();
    applyLook(nullptr, false, false);
    ClinicClock::setZoneProvider({});
  }

  // The instant the clinic's wall clock shows this time.
  static DateTime clinicAt(int y, int m, int d, int hour = 10, int minute = 0) {
    // The local value only carries wall clock fields. 10:00 on 20 January 2026 in Tehran is 06:30
    // UTC, which is 22:30 on 19 January on the device.
    return ClinicClock::instant(DateTime::local(y, m, d, hour, minute));
  }
  void addPatient(const QString& id, const QString& first, const QString& last) {
    Patient p;
    p.id = id;
    p.firstName = first;
    p.lastName = last;
    p.dateOfBirth = DateTime::local(1990, 4, 1);
    // Cut to whole seconds, so the stored time carries no milliseconds.
    p.createdAt = DateTime::fromMillisecondsSinceEpoch(DateTime::now().secondsSinceEpoch() * 1000);
    runTask(patients_->savePatient(p, false));
  }
  LabCase putCase(const QString& id, const QString& patientId, const DateTime& due,
                  const QString& status = QStringLiteral("Sent"), const QString& lab = QStringLiteral("Apex Lab")) {
    LabCase c;
    c.id = id;
    c.patientId = patientId;
    c.labName = lab;
    c.sentDate = DateTime::local(2026, 1, 6);
    c.expectedReturnDate = due;
    c.status = status;
    c.createdAt = DateTime::fromMillisecondsSinceEpoch(DateTime::now().secondsSinceEpoch() * 1000);
    runTask(labCases_->saveLabCase(c));
    // This is the case as handed to the repository, not a row read back; use row() for what was
    // stored.
    return c;
  }
  std::optional<LabCaseRow> row(const QString& id) {
    // Reads the table directly, past the repository, and is empty when no row has the id.
    return onStore(*db_,
                   [id](Connection& c) { return c.selectOne<LabCasesTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }

  std::unique_ptr<OfflineLabCaseRepository> labCases_;
  std::unique_ptr<OfflinePatientRepository> patients_;
  std::unique_ptr<LocalOperationsService> operations_;
};

}  // namespace qiv::test
