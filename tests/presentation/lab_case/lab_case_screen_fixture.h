#pragma once

// The lab case screens over one device's real encrypted store: the lab case
// and patient stores, the practice worklists, a sync engine that never sends,
// the clinic on Tehran's clock while the device keeps Los Angeles's, and the
// screens' clock standing still where a test puts it.

#include "backend/backend_client.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/clock.h"
#include "core/utils/device_zone.h"
#include "data/access/permissions.h"
#include "data/analytics/local_operations_service.h"
#include "data/lab_cases/offline_lab_case_repository.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/patients/offline_patient_repository.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_engine.h"
#include "support/backend/run_task.h"
#include "support/clinic_data_schema.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/feedback/app_notice.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTemporaryDir>

namespace qiv::test {

class LabScreenTest : public ::testing::Test {
 protected:
  DeviceZone device_{"America/Los_Angeles"};

  LabScreenTest() {
    ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
  }
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    applyLook(nullptr, false, false);
    SyncClock::setOffset(std::nullopt);
    db_ = std::make_unique<AppDatabase>(fixedKeyStore(dir_.filePath(QStringLiteral("lab.db"))));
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
    labCases_ = std::make_unique<OfflineLabCaseRepository>(*db_, *engine_, session_, *permissions_);
    patients_ = std::make_unique<OfflinePatientRepository>(*db_, *engine_, session_, *permissions_);
    OperationsDeps deps;
    deps.settings = [] { return OperationsSettings{}; };
    deps.viewer = [] { return OperationsViewer{}; };
    operations_ = std::make_unique<LocalOperationsService>(*db_, std::move(deps));
  }
  void TearDown() override {
    QApplication::closeAllWindows();
    QApplication::processEvents();
    operations_.reset();
    patients_.reset();
    labCases_.reset();
    runTask(engine_->dispose());
    engine_.reset();
    runTask(db_->close());
    applyLook(nullptr, false, false);
    ClinicClock::setZoneProvider({});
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
    return c;
  }
  std::optional<LabCaseRow> row(const QString& id) {
    return runTask(
        db_->run([id](Connection& c) { return c.selectOne<LabCasesTable>(QStringLiteral("WHERE id = ?"), {id}); }));
  }
  // The notice now shown over the window of `w`, or an empty text.
  static QString noticeText(QWidget* w) {
    if (NoticeCard* card = OverlayNotice::current()) return card->request().message;
    if (SnackBarHost* host = SnackBarHost::of(w->window()); host && host->current())
      return host->current()->request().message;
    return {};
  }
  // Closes the notices shown and queued, so that the next one asked for shows at once.
  static void clearNotices(QWidget* w) {
    SnackBarHost* host = SnackBarHost::of(w->window());
    waitUntil([host] {
      if (host && host->current()) host->current()->close(false);
      QApplication::processEvents();
      return !host || (!host->current() && host->queued() == 0);
    });
  }
  static std::optional<NoticeAction> noticeAction(QWidget* w) {
    if (SnackBarHost* host = SnackBarHost::of(w->window()); host && host->current())
      return host->current()->request().action;
    return std::nullopt;
  }

  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> db_;
  ClinicSession session_;
  std::unique_ptr<Permissions> permissions_;
  std::unique_ptr<BackendClient> client_;
  std::unique_ptr<SyncEngine> engine_;
  std::unique_ptr<OfflineLabCaseRepository> labCases_;
  std::unique_ptr<OfflinePatientRepository> patients_;
  std::unique_ptr<LocalOperationsService> operations_;
};

}  // namespace qiv::test
