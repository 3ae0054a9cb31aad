// Planning a patient import through the app's own wiring: the committed
// workbook read as the import reads it, its columns guessed, planned against
// the roster the app's patient repository returns from the real store; the
// ready rows written, and the same file planned again finds each of them
// already imported.

#include "core/di/service_registry.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/spreadsheet_reader.h"
#include "data/session/clinic_session.h"
#include "domain/patients/import/import_columns.h"
#include "domain/patients/import/patient_import_plan.h"
#include "domain/patients/patient_repository.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <QFile>

namespace qiv::test {
namespace {

// Runs the same job twice and changes only the roster between the runs, so a different outcome for
// a row can come only from the patients written in between.
TEST(PatientImportPlanAppTest, TheWrittenRowsOfAFileAreAlreadyImportedWhenItIsPlannedAgain) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  PatientRepository& patients = app.registry().get<PatientRepository>();

  QFile file(testSourceDir() + QStringLiteral("/support/fixtures/spreadsheets/patients.xlsx"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const SpreadsheetReadAndHash read = readAndHashSpreadsheet(file.readAll(), QStringLiteral("patients.xlsx"), true);
  ASSERT_TRUE(read.read.table);
  // A reference into `read`, which must stay alive while the table is used.
  const SpreadsheetTable& table = *read.read.table;

  PatientImportPlanJob job;
  job.clinicId = ClinicSession::instance().clinicId;
  job.fileSha256 = read.sha256;
  job.header = table.rows.front();
  job.rows = table.rows.mid(1);
  // Rows and line numbers both drop the header entry, which keeps them aligned: index 0 in each is
  // the table's second row.
  job.rowNumbers = table.lineNumbers.mid(1);
  // At most the first 50 data rows serve as a sample; `mid` simply returns fewer for a shorter
  // file. The note columns are guessed from this mapping, so it has to come first.
  job.mapping = guessColumnMapping(job.header, job.rows.mid(0, 50));
  job.noteColumns = guessNoteColumns(job.header, job.mapping);
  job.giveFileNumbers = true;
  job.persianFirst = true;
  job.today = ClinicClock::today();
  job.existing = runTask(patients.getAllPatients());
  ASSERT_FALSE(job.clinicId.isEmpty());
  ASSERT_TRUE(namesMapped(job.mapping));

  const PatientImportPlan plan = buildPatientImportPlan(job);
  const QList<PatientImportDraft> ready = plan.ready();
  ASSERT_FALSE(ready.isEmpty());
  QList<Patient> written;
  const DateTime createdAt = DateTime::now();
  for (const PatientImportDraft& row : ready) written.append(importedPatient(row, createdAt));
  runTask(patients.savePatients(written));

  for (const Patient& p : written) {
    const auto stored = runTask(patients.getPatientById(p.id));
    ASSERT_TRUE(stored) << p.id.toStdString();
    EXPECT_EQ(stored->firstName, p.firstName);
    EXPECT_EQ(stored->fileNumber, p.fileNumber);
  }

  // The roster now holds the written patients; file hash, mapping and rows stay as they were.
  job.existing = runTask(patients.getAllPatients());
  const PatientImportPlan again = buildPatientImportPlan(job);
  ASSERT_EQ(again.rows.size(), plan.rows.size());
  for (const PatientImportDraft& before : ready) {
    // Rows are paired by their row number in the file, not by their position in the plan.
    const auto it =
        std::find_if(again.rows.begin(), again.rows.end(), [&](const auto& r) { return r.row == before.row; });
    ASSERT_NE(it, again.rows.end());
    EXPECT_EQ(it->outcome, PatientImportOutcome::duplicate) << before.row;
    EXPECT_EQ(it->match, PatientImportMatch::alreadyImported) << before.row;
    // A match on names alone could point to a namesake; the id shows it is the very patient this
    // row produced.
    EXPECT_EQ(it->matchedPatient->id, *before.id);
  }
  // With no row ready, importing the file a second time would write nobody.
  EXPECT_EQ(again.readyCount(), 0);
}

}  // namespace
}  // namespace qiv::test
