// A device of the benchmarks: an encrypted store in a temporary folder, the
// signed-in owner, a sync engine that never sends and the patient repository
// the screens call; and the patients they fill it with. A benchmark that
// needs another member changes the session (the rights read it at each
// call); one that adds stores of its own calls stop() before it lets them go,
// for a store must not go while the engine may still call it.
#pragma once

#include "backend/backend_client.h"
#include "data/access/permissions.h"
#include "data/local/app_database.h"
#include "data/patients/offline_patient_repository.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "support/backend/run_task.h"

#include <QTemporaryDir>
#include <memory>

namespace qiv::bench {

using test::runTask;

// Two Persian names for every Latin one, each numbered so no two are alike.
Patient benchPatientAt(int i, const QString& idPrefix);

struct BenchDevice {
  QTemporaryDir dir;
  std::unique_ptr<AppDatabase> db;
  ClinicSession session;
  std::unique_ptr<Permissions> permissions;
  std::unique_ptr<BackendClient> client;
  std::unique_ptr<SyncEngine> engine;
  std::unique_ptr<OfflinePatientRepository> patients;

  BenchDevice();
  ~BenchDevice();

  // Ends the engine's work; safe to call twice. A device that outlives the
  // event loop (a benchmark's static one) never calls it.
  void stop();
  // Drops the queued changes, which a benchmark's rounds would pile up.
  void clearOutbox();

  // Writes `count` patients ("r-<i>") with plain inserts in one transaction.
  void fillRoster(int count);
  // Writes a clinic year of `visits` visits from `from` on, with plain inserts:
  // every working day (not Friday) each of `chairs` chairs ("Op <n>") is
  // booked back to back from 08:00 with 24 visits of 30 to 60 minutes, for
  // patients `patientPrefix` + 0..3999, by four providers ("d0".."d3").
  void fillVisitYear(int visits, int chairs, const DateTime& from, const QString& patientPrefix);
  // Writes `plans` treatment plans ("<prefix>-<p>", one a day from 2024-01-01)
  // of `lines` composite fillings ("<prefix>-<p>-l<l>") for the patient, with
  // plain inserts in one transaction. `mixed` spreads the lines over three
  // visits and marks every fifth completed and every seventh accepted.
  void fillTreatmentPlans(const QString& patientId, const QString& prefix, int plans, int lines, bool mixed = false);

  // The baseline of a read model: the statement's rows, each value taken out;
  // their count.
  int plainRead(const QString& sql);

  template <typename F>
  auto run(F work) {
    return runTask(db->run(std::move(work)), std::chrono::minutes(10));
  }

 private:
  bool stopped_ = false;
};

}  // namespace qiv::bench
