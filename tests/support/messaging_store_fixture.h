#pragma once

// One device of the clinic for the messaging tests: the real encrypted store,
// the signed-in member's rights, a sync engine that never sends while a test
// runs, the communication log and the patient and household stores.

#include "data/local/connection.h"
#include "data/local/tables/communication_log_table.h"
#include "data/messaging/offline_communication_log_repository.h"
#include "data/patients/offline_family_repository.h"
#include "data/patients/offline_patient_repository.h"
#include "support/backend/run_task.h"
#include "support/clinic_data_schema.h"
#include "support/offline_store_fixture.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QStringList>

namespace qiv::test {

class MessagingStoreTest : public OfflineStoreTest {
 protected:
  void SetUp() override {
    openStore();
    log_ = std::make_unique<OfflineCommunicationLogRepository>(*db_, *engine_, session_, *permissions_);
    patients_ = std::make_unique<OfflinePatientRepository>(*db_, *engine_, session_, *permissions_);
    families_ = std::make_unique<OfflineFamilyRepository>(*db_, *engine_, session_, *permissions_);
  }
  void TearDown() override {
    stopEngine();
    families_.reset();
    patients_.reset();
    log_.reset();
    closeStore();
  }
  std::optional<CommunicationLogRow> logRow(const QString& id) {
    return run([id](Connection& c) { return c.selectOne<CommunicationLogTable>("WHERE id = ?", {id}); });
  }
  using OfflineStoreTest::queued;
  std::vector<Json> queued() { return queued(QStringLiteral("communication_log")); }
  void pull(const Json& row) { runTask(engine_->applyPulledPage(QStringLiteral("communication_log"), {row})); }
  // A patient saved as the patient form saves one.
  Patient savePatient(const QString& id, const QString& first, const QString& last,
                      std::optional<QString> phone = std::nullopt) {
    Patient p;
    p.id = id;
    p.firstName = first;
    p.lastName = last;
    p.phoneNumber = std::move(phone);
    p.createdAt = nine;
    runTask(patients_->savePatient(p, false));
    return p;
  }
  static CommunicationEntry entry(const QString& id, const DateTime& at, const QString& patientId = "p1",
                                  const QString& status = "sent") {
    CommunicationEntry e;
    e.id = id;
    e.patientId = patientId;
    e.channel = QStringLiteral("sms");
    e.subject = QStringLiteral("Your visit");
    e.body = QStringLiteral("See you tomorrow at 9.");
    e.status = status;
    e.sentAt = at;
    return e;
  }

  // Whole seconds in local time, as the store reads instants back.
  const DateTime nine = DateTime::utc(2031, 5, 6, 9, 0).toLocal();
  std::unique_ptr<OfflineCommunicationLogRepository> log_;
  std::unique_ptr<OfflinePatientRepository> patients_;
  std::unique_ptr<OfflineFamilyRepository> families_;
};

}  // namespace qiv::test
