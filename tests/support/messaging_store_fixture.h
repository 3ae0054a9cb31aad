#pragma once

// One device of the clinic for the messaging tests: the real encrypted store,
// the signed-in member's rights, a sync engine that never sends while a test
// runs, the communication log and the patient and household stores.

#include "backend/backend_client.h"
#include "data/access/permissions.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/local/tables/communication_log_table.h"
#include "data/local/tables/outbox_entries_table.h"
#include "data/messaging/offline_communication_log_repository.h"
#include "data/patients/offline_family_repository.h"
#include "data/patients/offline_patient_repository.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_engine.h"
#include "support/backend/run_task.h"
#include "support/clinic_data_schema.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>

namespace qiv::test {

class MessagingStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    SyncClock::setOffset(std::nullopt);
    db_ = std::make_unique<AppDatabase>(fixedKeyStore(dir_.filePath("app.db")));
    session_.clinicId = QStringLiteral("c1");
    session_.userId = QStringLiteral("u1");
    session_.role = UserRole::receptionist;
    session_.status = MemberStatus::active;
    session_.scopeKnown = true;
    permissions_ = std::make_unique<Permissions>(session_);
    BackendConfig config;
    config.baseUrl = QStringLiteral("http://127.0.0.1:9");
    config.anonKey = QStringLiteral("test");
    client_ = std::make_unique<BackendClient>(config, nullptr);
    SyncEngineHooks hooks;
    hooks.clinicId = [this] { return session_.clinicId; };
    hooks.userId = [this] { return session_.userId; };
    hooks.pushGather = std::chrono::hours(1);
    engine_ = std::make_unique<SyncEngine>(*db_, *client_, hooks);
    log_ = std::make_unique<OfflineCommunicationLogRepository>(*db_, *engine_, session_, *permissions_);
    patients_ = std::make_unique<OfflinePatientRepository>(*db_, *engine_, session_, *permissions_);
    families_ = std::make_unique<OfflineFamilyRepository>(*db_, *engine_, session_, *permissions_);
  }
  void TearDown() override {
    runTask(engine_->dispose());
    families_.reset();
    patients_.reset();
    log_.reset();
    engine_.reset();
    runTask(db_->close());
  }
  template <typename F>
  auto run(F work) {
    return runTask(db_->run(std::move(work)));
  }
  std::optional<CommunicationLogRow> logRow(const QString& id) {
    return run([id](Connection& c) { return c.selectOne<CommunicationLogTable>("WHERE id = ?", {id}); });
  }
  // The queued payloads of a table, oldest first.
  std::vector<Json> queued(const QString& table = QStringLiteral("communication_log")) {
    return run([table](Connection& c) {
      std::vector<Json> out;
      for (const auto& r : c.selectRows<OutboxEntriesTable>("WHERE remote_table = ? ORDER BY id", {table}))
        out.push_back(tryParseJson(r.payload.value_or(QString())).value_or(Json()));
      return out;
    });
  }
  int outboxCount() {
    return int(run([](Connection& c) { return c.scalar("SELECT COUNT(*) FROM outbox_entries").toInteger(); }));
  }
  void clearOutbox() {
    run([](Connection& c) { c.execute("DELETE FROM outbox_entries"); });
  }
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
  static QStringList keys(const Json& payload) {
    QStringList out;
    for (const auto& item : payload.items()) out.append(QString::fromStdString(item.key()));
    return out;
  }

  // Whole seconds in local time, as the store reads instants back.
  const DateTime nine = DateTime::utc(2031, 5, 6, 9, 0).toLocal();
  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> db_;
  ClinicSession session_;
  std::unique_ptr<Permissions> permissions_;
  std::unique_ptr<BackendClient> client_;
  std::unique_ptr<SyncEngine> engine_;
  std::unique_ptr<OfflineCommunicationLogRepository> log_;
  std::unique_ptr<OfflinePatientRepository> patients_;
  std::unique_ptr<OfflineFamilyRepository> families_;
};

}  // namespace qiv::test
