#pragma once

// The chart's findings store over a real encrypted store, with the sync
// engine queuing (never pushing) and the access rules of a signed-in member.

#include "backend/backend_client.h"
#include "data/access/permissions.h"
#include "data/charting/offline_clinical_record_repository.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/local/tables/clinical_records_table.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <memory>

namespace qiv::test {

class ChartStoreFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Stops the sync engine and closes the store, then lets every read still
  // waiting on it end: each of its later reads fails at once. A fixture calls
  // it before it destroys the stores it built over the store, which a read
  // begun by a detached task (a holder's reload) may still reach through.
  void closeStore();

  // The member: a dentist of the clinic unless a test changes the session.
  void signInAs(UserRole role, QStringList scopedTo = {});
  ClinicalRecord finding(const QString& id, int tooth = 36, const QString& surface = QStringLiteral("O"),
                         const QString& condition = QStringLiteral("CARIES"),
                         const QString& status = QStringLiteral("PLANNED")) const;
  std::vector<ClinicalRecordRow> rows();
  std::optional<ClinicalRecordRow> row(const QString& id);
  // The queued payloads of a remote table (the findings unless named), oldest first.
  std::vector<Json> queued(const QString& table = QStringLiteral("clinical_records"));
  // A row of a remote table applied as a pull applies it.
  void pullRow(const QString& table, const Json& row);
  int outboxCount();
  int auditCount();
  void sql(const QString& statement);

  QTemporaryDir dir_;
  std::unique_ptr<BackendClient> client_;
  std::unique_ptr<AppDatabase> db_;
  ClinicSession session_;
  std::unique_ptr<Permissions> permissions_;
  std::unique_ptr<SyncEngine> engine_;
  DateTime deviceNow_ = DateTime::local(2024, 5, 1, 9, 30);
  std::unique_ptr<OfflineClinicalRecordRepository> repo_;

 private:
  bool storeClosed_ = false;
};

}  // namespace qiv::test
