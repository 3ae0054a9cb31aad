/*
 * Runs the import cubit against a real offline patient store in a temporary folder, from picked
 * file to written patients. A test writes a file, loads it, changes choices if it needs to, runs
 * the import, then compares the cubit's state with what the store holds. Writes pass through a
 * forwarding repository whose hooks can stop the run, change the local data's generation or throw
 * just before a given slice. Reads made by the tests go to the store directly. The numbers in many
 * tests rest on the cubit writing 200 rows at a time.
 */
#include "presentation/features/patients/import/patient_import_cubit.h"

#include "core/errors/app_exception.h"
#include "data/local/local_data_generation.h"
#include "data/patients/offline_patient_repository.h"
#include "domain/patients/import/patient_import_plan.h"
#include "support/offline_store_fixture.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QSignalSpy>
#include <functional>

namespace qiv::test {
namespace {

// The real register, with a step of the test run before each write.
class HookedPatients : public PatientRepository {
 public:
  // Keeps a reference and owns nothing, so the inner repository has to outlive this one.
  explicit HookedPatients(PatientRepository& inner) : inner_(inner) {}
  std::function<void(int call)> beforeSlice;  // before each savePatients, counting from 1
  std::function<void(const Patient&)> beforeOne;
  // Goes up inside the call to beforeSlice, so slices are counted only while that hook is set.
  int slices = 0;

  // Reads and the other writes are handed on unchanged; only savePatient and savePatients run a
  // hook first.
  QCoro::Task<std::optional<Patient>> getPatientById(QString id) override { return inner_.getPatientById(id); }
  std::unique_ptr<ValueWatch<std::optional<Patient>>> watchPatientById(QString id) override {
    return inner_.watchPatientById(id);
  }
  QCoro::Task<QList<Patient>> getAllPatients() override { return inner_.getAllPatients(); }
  std::unique_ptr<ValueWatch<QList<Patient>>> watchAllPatients() override { return inner_.watchAllPatients(); }
  QCoro::Task<QList<Patient>> getPatientsByFamily(std::optional<QString> f) override {
    return inner_.getPatientsByFamily(f);
  }
  std::unique_ptr<ValueWatch<QList<Patient>>> watchPatientsByFamily(std::optional<QString> f) override {
    return inner_.watchPatientsByFamily(f);
  }
  QCoro::Task<QList<Patient>> searchPatients(QString q, qsizetype limit) override {
    return inner_.searchPatients(q, limit);
  }
  QCoro::Task<PatientPick> pickPatients(QString q, qsizetype limit) override { return inner_.pickPatients(q, limit); }
  QCoro::Task<QString> offeredFileNumber() override { return inner_.offeredFileNumber(); }
  QCoro::Task<QList<Patient>> findPossibleDuplicates(PatientDetails typed) override {
    return inner_.findPossibleDuplicates(typed);
  }
  QCoro::Task<QList<Patient>> fileNumberHolders(QString n, std::optional<QString> x) override {
    return inner_.fileNumberHolders(n, x);
  }
  // Not a coroutine itself: an exception from the hook leaves at the call, before there is a task
  // to await and before the inner store sees the patient.
  QCoro::Task<> savePatient(Patient p, bool existing, std::optional<qint64> generation) override {
    if (beforeOne) beforeOne(p);
    return inner_.savePatient(p, existing, generation);
  }
  QCoro::Task<> restorePatient(Patient p) override { return inner_.restorePatient(p); }
  QCoro::Task<> deletePatient(QString id) override { return inner_.deletePatient(id); }
  QCoro::Task<> setStatus(QString id, QString status) override { return inner_.setStatus(id, status); }
  QCoro::Task<std::optional<FamilyMove>> setFamily(QString id, std::optional<QString> f,
                                                   std::optional<QString> head) override {
    return inner_.setFamily(id, f, head);
  }
  QCoro::Task<bool> undoFamilyMove(FamilyMove move) override { return inner_.undoFamilyMove(move); }
  // The hook gets the number of this slice, and the slice is still written afterwards unless the
  // hook throws or has changed something the inner store refuses.
  QCoro::Task<> savePatients(QList<Patient> ps, std::optional<qint64> generation) override {
    if (beforeSlice) beforeSlice(++slices);
    return inner_.savePatients(ps, generation);
  }
  QCoro::Task<> setNoAiAssistant(QString id, bool v) override { return inner_.setNoAiAssistant(id, v); }

 private:
  PatientRepository& inner_;
};

// Holds the chain under test: the cubit writes to patients_, which passes on to store_. Tests use
// store_ when they want to read or write without setting off a hook.
class PatientImportCubitTest : public OfflineStoreTest {
 protected:
  // Built from the inside out, since each object is given a reference to the one made before it.
  void SetUp() override {
    openStore();
    session_.role = UserRole::owner;
    permissions_ = std::make_unique<Permissions>(session_);
    store_ = std::make_unique<OfflinePatientRepository>(*db_, *engine_, session_, *permissions_);
    patients_ = std::make_unique<HookedPatients>(*store_);
    cubit_ = std::make_unique<PatientImportCubit>(*patients_, session_, true);
  }
  // Taken down in the opposite order, so nothing is left holding a reference to something already
  // gone. The generation is one object for the whole process and one test bumps it, so it is put
  // back for the next test.
  void TearDown() override {
    cubit_.reset();
    patients_.reset();
    store_.reset();
    stopEngine();
    closeStore();
    LocalDataGeneration::instance().resetForTesting();
  }
  // The file object closes when the function returns, so the bytes are on disk before the caller
  // loads the path. An existing file of the same name is replaced.
  QString fileWith(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  // A list of `count` people, each a row of its own.
  QString listOf(int count, const QString& name = QStringLiteral("list.csv")) {
    QByteArray csv = "First name,Last name,Mobile,Date of birth\n";
    for (int i = 0; i < count; ++i)
      csv += "Name" + QByteArray::number(i) + ",Family" + QByteArray::number(i) + ",0912" +
             QByteArray::number(1000000 + i) + ",1990-05-06\n";
    return fileWith(name, csv);
  }
  void load(const QString& path) { runTask(cubit_->loadPicked({path}), std::chrono::seconds(60)); }
  int stored() { return int(runTask(store_->getAllPatients()).size()); }
  const PatientImportState& state() const { return cubit_->state(); }

  std::unique_ptr<OfflinePatientRepository> store_;
  std::unique_ptr<HookedPatients> patients_;
  std::unique_ptr<PatientImportCubit> cubit_;
};

TEST_F(PatientImportCubitTest, APickedFileIsReadAndPlanned) {
  load(listOf(3, QStringLiteral("clinic list.csv")));
  EXPECT_EQ(state().stage, PatientImportStage::review);
  EXPECT_EQ(state().fileName, QStringLiteral("clinic list.csv"));
  EXPECT_EQ(state().header.size(), 4);
  // File rows as a spreadsheet numbers them: the header is 1, so the first person is on 2. Columns
  // count from 0, which makes Mobile column 2.
  EXPECT_EQ(state().rowNumbers, (QList<int>{2, 3, 4}));
  EXPECT_EQ(state().mapping.value(PatientImportField::phone), 2);
  EXPECT_FALSE(state().planning);
  ASSERT_TRUE(state().plan);
  EXPECT_EQ(state().plan->readyCount(), 3);
  EXPECT_TRUE(state().canImport());
  // A SHA-256 digest is 32 bytes, written as 64 hex digits.
  EXPECT_EQ(state().fileSha256->size(), 64);

  // A second file picked while the first is still being read wins.
  const QString first = listOf(5, QStringLiteral("first.csv")), second = listOf(2, QStringLiteral("second.csv"));
  // QCoro tasks start running when called, so the first load is under way when the second begins.
  // Both are then waited for, which would show the first file's result if it came late and
  // replaced the second's.
  auto one = cubit_->loadPicked({first});
  auto two = cubit_->loadPicked({second});
  runTask(std::move(one));
  runTask(std::move(two));
  EXPECT_EQ(state().fileName, QStringLiteral("second.csv"));
  ASSERT_TRUE(state().plan);
  EXPECT_EQ(state().plan->rows.size(), 2);
}

TEST_F(PatientImportCubitTest, FilesThatCannotBeUsed) {
  struct Case {
    const char* name;
    QByteArray bytes;
    std::optional<PatientImportFileError> error;
    std::optional<int> row;
  };
  // A header without rows counts as empty. The two files headed "Name" differ only in their cells:
  // single words give no usable name column, while "Ali Rezaei" does. In quote.csv the quotation
  // mark that never closes opens on row 3, and that row is reported.
  const Case cases[] = {
      {"empty.csv", "", PatientImportFileError::empty, {}},
      {"header.csv", "First,Last\n", PatientImportFileError::empty, {}},
      {"one.csv", "Name\nAli\nSara\nReza\n", PatientImportFileError::noColumns, {}},
      {"names.csv", "Name\nAli Rezaei\nSara Ahmadi\n", std::nullopt, {}},
      {"quote.csv", "First,Last\nAli,Rezaei\n\"Sara,Ahmadi\n", PatientImportFileError::unclosedQuote, 3},
      {"old.xls",
       QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(600, '\0'),
       PatientImportFileError::oldExcelWorkbook,
       {}},
  };
  // The same cubit takes every file without a reset, so a load also has to clear the error of the
  // one before: names.csv must show none right after one.csv failed.
  for (const Case& c : cases) {
    load(fileWith(QString::fromLatin1(c.name), c.bytes));
    EXPECT_EQ(state().fileError, c.error) << c.name;
    EXPECT_EQ(state().stage, c.error ? PatientImportStage::empty : PatientImportStage::review) << c.name;
    EXPECT_EQ(state().fileErrorRow, c.row) << c.name;
    EXPECT_EQ(state().fileName, QString::fromLatin1(c.name));
  }
  // This file is never created, so opening it is what fails.
  load(dir_.filePath(QStringLiteral("missing.csv")));
  EXPECT_EQ(state().fileError, PatientImportFileError::unreadable);

  // One byte over the limit is refused before anything is read.
  QFile big(dir_.filePath(QStringLiteral("big.csv")));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  // Gives the file its length without the test having to write that many bytes.
  ASSERT_TRUE(big.resize(PatientImportCubit::kMaxFileBytes + 1));
  big.close();
  load(big.fileName());
  EXPECT_EQ(state().fileError, PatientImportFileError::tooLarge);
  EXPECT_EQ(state().fileName, QStringLiteral("big.csv"));
}

TEST_F(PatientImportCubitTest, ChoicesReplan) {
  load(fileWith(QStringLiteral("dates.csv"),
                "First,Last,Born,Phone,Note\nAli,Rezaei,05/06/1990,09121112233,x\nAli,Rezaei,05/06/1990,,y\n"));
  using F = PatientImportField;
  // 05/06/1990 can be 5 June or May 6, so the order is not proven. Both rows share name and
  // birthday, which makes the second a duplicate of the first.
  EXPECT_EQ(state().dateSample, QStringLiteral("05/06/1990"));
  EXPECT_FALSE(state().dateOrderProven);
  ASSERT_TRUE(state().plan);
  EXPECT_EQ(state().plan->duplicateCount(), 1);

  // A column another field uses moves to the new field.
  runTask(cubit_->setColumn(F::notes, 3));
  EXPECT_EQ(state().mapping.value(F::notes), 3);
  EXPECT_FALSE(state().mapping.contains(F::phone));
  EXPECT_EQ(state().dateSample, QStringLiteral("05/06/1990"));  // the date column did not change
  // A matched column turned into a note column is unmatched; matching it takes it out of the notes.
  runTask(cubit_->setNoteColumn(3, true));
  EXPECT_FALSE(state().mapping.contains(F::notes));
  EXPECT_TRUE(state().noteColumns.contains(3));
  runTask(cubit_->setColumn(F::phone, 3));
  EXPECT_FALSE(state().noteColumns.contains(3));
  // Taking the date column away describes it anew.
  runTask(cubit_->setColumn(F::dateOfBirth, std::nullopt));
  EXPECT_EQ(state().dateSample, std::nullopt);
  EXPECT_TRUE(state().dateOrderProven);

  // The choice is keyed by the row's number in the file, not by its place in the plan: row 3 is
  // plan->rows[1].
  runTask(cubit_->setImportAnyway(3, true));
  ASSERT_TRUE(state().plan);
  EXPECT_EQ(state().plan->rows[1].outcome, PatientImportOutcome::ready);
  EXPECT_TRUE(state().plan->rows[1].importedAnyway);
  // Without a last name column the run is blocked, and the empty store shows that runImport checks
  // the block itself and does not rely on a disabled button.
  runTask(cubit_->setColumn(F::lastName, std::nullopt));
  EXPECT_EQ(state().block(), PatientImportBlock::needsNameColumns);
  runTask(cubit_->runImport());  // blocked: nothing happens
  EXPECT_EQ(state().stage, PatientImportStage::review);
  EXPECT_EQ(stored(), 0);
}

// The birthday column's order is read from all its cells, inline on a small
// file and on the worker on a large one, with the same answer.
TEST_F(PatientImportCubitTest, TheDateOrderOfSmallAndLargeFiles) {
  // One count lies below the number of rows from which the worker is used and one above it, so
  // both ways are taken.
  for (const int count : {3, PatientImportCubit::kWorkerPlanRows + 100}) {
    SCOPED_TRACE(count);
    QByteArray csv = "First name,Last name,Date of birth\n";
    // Month first: the middle part goes past 12 on every other row; the first row could be read both ways.
    csv += "Name,First,05/06/1990\n";
    // Starts at 1 because the first row is already there, which keeps the total at count. Row i =
    // 1 gives 02/25/1990 and i = 2 gives 03/3/1990. No month is 25, so a single such row settles
    // the order, even in the file of three.
    for (int i = 1; i < count; ++i)
      csv += "Name" + QByteArray::number(i) + ",Family,0" + QByteArray::number(1 + i % 9) + "/" +
             QByteArray::number(i % 2 ? 25 : 3) + "/1990\n";
    load(fileWith(QStringLiteral("dates-%1.csv").arg(count), csv));
    ASSERT_EQ(state().stage, PatientImportStage::review);
    EXPECT_EQ(state().dateOrder, ImportDateOrder::monthFirst);
    EXPECT_TRUE(state().dateOrderProven);
    // The sample stays the first date in the column, although it is one that could be read both
    // ways.
    EXPECT_EQ(state().dateSample, QStringLiteral("05/06/1990"));
    ASSERT_TRUE(state().plan);
    EXPECT_EQ(state().plan->rows.size(), count);
  }
}

TEST_F(PatientImportCubitTest, WritesInSlicesAndStopsAtTheNextSlice) {
  load(listOf(450));
  ASSERT_EQ(state().plan->readyCount(), 450);
  QList<int> progress;
  QObject::connect(cubit_.get(), &PatientImportCubit::stateChanged,
                   [&](const PatientImportState& s) { progress.append(s.processed); });
  // 450 rows make slices of 200, 200 and 50. The stop arrives just before the second is handed to
  // the store; that slice is still written and the third is never asked for, hence 400 created and
  // two calls.
  patients_->beforeSlice = [&](int call) {
    if (call == 2) cubit_->stop();  // while the second slice is being written
  };
  runTask(cubit_->runImport(), std::chrono::seconds(60));
  EXPECT_EQ(state().stage, PatientImportStage::done);
  EXPECT_EQ(state().created, 400);
  EXPECT_EQ(state().processed, 400);
  EXPECT_EQ(state().stopReason, PatientImportStopReason::cancelled);
  EXPECT_EQ(patients_->slices, 2);
  EXPECT_EQ(stored(), 400);
  // The state goes out between slices, so a progress bar has a step to show at 200.
  EXPECT_TRUE(progress.contains(200));
  cubit_->reset();
  EXPECT_EQ(state(), PatientImportState{});

  // The whole file again: the 400 written read as already imported, the rest are written.
  load(listOf(450));
  ASSERT_TRUE(state().plan);
  // Planning compares the file with the stored patients, so an interrupted import can be carried
  // on by loading the same file again: 450 less the 400 found leaves 50.
  EXPECT_EQ(state().plan->readyCount(), 50);
  // Takes the hook away so that this run goes to its end.
  patients_->beforeSlice = {};
  runTask(cubit_->runImport(), std::chrono::seconds(60));
  EXPECT_EQ(state().created, 50);
  EXPECT_EQ(stored(), 450);
  // Plans the same file again, and by now every one of its 450 rows is in the store.
  runTask(cubit_->reviewSkipped());
  EXPECT_EQ(state().stage, PatientImportStage::review);
  EXPECT_TRUE(state().showSkipped);
  EXPECT_EQ(state().created, 50);  // the last run's counts stay
  ASSERT_TRUE(state().plan);
  EXPECT_EQ(state().plan->duplicateCount(), 450);
}

TEST_F(PatientImportCubitTest, ASliceWithAGoneRowIsWrittenRowByRow) {
  const QString path = listOf(200);
  load(path);
  ASSERT_TRUE(state().plan);
  // The patient row 7 would be written as was deleted on this device.
  Patient gone = importedPatient(state().plan->rows[5], DateTime::now());
  runTask(store_->savePatient(gone, false));
  runTask(store_->deletePatient(gone.id));
  // Loaded again after the deletion: a deleted patient is no longer among those the plan compares
  // with, so all 200 rows are ready and the clash shows only when writing.
  load(path);
  ASSERT_EQ(state().plan->readyCount(), 200);
  runTask(cubit_->runImport(), std::chrono::seconds(60));
  EXPECT_EQ(state().stage, PatientImportStage::done);
  // One refused row fails its whole slice of 200, so the rows are then tried one at a time: 199 go
  // in and 1 is counted as failed. Processed counts both, and a failed row is no reason to stop.
  EXPECT_EQ(state().created, 199);
  EXPECT_EQ(state().failed, 1);
  EXPECT_EQ(state().processed, 200);
  EXPECT_EQ(state().stopReason, std::nullopt);
  EXPECT_EQ(stored(), 199);
}

TEST_F(PatientImportCubitTest, TheLocalDataChangingHandsEndsTheRun) {
  load(listOf(450));
  patients_->beforeSlice = [](int call) {
    if (call == 2) {
      LocalDataGeneration& generation = LocalDataGeneration::instance();
      // Moves the generation on during the run, as a change of clinic would. The second slice
      // carries the generation the run began with and is refused, so unlike after a stop only the
      // first 200 are stored.
      generation.settle(generation.bump());
    }
  };
  runTask(cubit_->runImport(), std::chrono::seconds(60));
  EXPECT_EQ(state().stage, PatientImportStage::done);
  EXPECT_EQ(state().stopReason, PatientImportStopReason::clinicChanged);
  EXPECT_EQ(state().created, 200);
  EXPECT_EQ(stored(), 200);
}

TEST_F(PatientImportCubitTest, AnUnexpectedFailureStillEndsTheRun) {
  load(listOf(250));
  patients_->beforeSlice = [](int call) {
    // The second slice of 50 fails, which sends the cubit to writing row by row, where the next
    // hook waits.
    if (call == 2) throw AppException(QStringLiteral("disk trouble"));
  };
  // An int is not a std::exception, so a handler for known errors or for std::exception would let
  // it through. The run still has to reach done, or the page would stay on its progress view.
  patients_->beforeOne = [](const Patient&) { throw 42; };  // nothing the write knows
  runTask(cubit_->runImport(), std::chrono::seconds(60));
  EXPECT_EQ(state().stage, PatientImportStage::done);
  EXPECT_EQ(state().created, 200);
  // The 50 rows of the failed slice are counted neither as created nor as processed.
  EXPECT_EQ(state().processed, 200);
}

// Throws where a plan is expected. It touches no shared state, so it can be called on the worker
// as well as inline.
PatientImportPlan brokenPlanner(const PatientImportPlanJob&) { throw AppException(QStringLiteral("plan broke")); }

TEST_F(PatientImportCubitTest, AFailedPlanShowsTheFileAsUnreadable) {
  cubit_->setPlannerForTesting(&brokenPlanner);
  // On the worker the exception has to be carried back to the cubit before it can become a file
  // error.
  for (int rows : {3, 300}) {  // inline and on the worker
    load(listOf(rows));
    EXPECT_EQ(state().stage, PatientImportStage::empty) << rows;
    EXPECT_EQ(state().fileError, PatientImportFileError::unreadable) << rows;
    EXPECT_EQ(state().fileName, QStringLiteral("list.csv"));
  }
}

// Lists as LibreOffice Calc saves them, all made from one sheet
// (support/fixtures/spreadsheets/libreoffice/patients.fods): its workbook and
// its UTF-8 and Windows-1256 text exports plan the same three patients, their
// columns found from the Persian header, text cells kept as typed (the
// national id's leading zeros) and date cells read as days; Calc's own
// OpenDocument file under an .xlsx name is named as what it is.
TEST_F(PatientImportCubitTest, ListsSavedByLibreOfficePlanTheSamePatients) {
  using F = PatientImportField;
  // Copies the fixture into the test's own folder and loads it from there, under the name that the
  // state will show.
  const auto fixture = [this](const char* name) {
    const QString from =
        testSourceDir() + QStringLiteral("/support/fixtures/spreadsheets/libreoffice/") + QString::fromLatin1(name);
    QFile file(from);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return fileWith(QString::fromLatin1(name), file.readAll());
  };
  // The parts of a draft that have to agree between the exports. Optional fields keep "no value"
  // apart from an empty text, and the defaulted comparison takes in each member.
  struct Shown {
    QString first, last;
    std::optional<QString> phone, nationalId, notes;
    std::optional<DateTime> born;
    bool operator==(const Shown&) const = default;
  };
  // Filled by the first file in the list, the workbook, and then compared with each text export.
  // The workbook therefore has to stay first.
  std::optional<QList<Shown>> workbook;
  for (const char* name : {"patients.xlsx", "patients_utf8.csv", "patients_windows1256.csv"}) {
    SCOPED_TRACE(name);
    load(fixture(name));
    ASSERT_EQ(state().fileError, std::nullopt);
    ASSERT_EQ(state().stage, PatientImportStage::review);
    EXPECT_EQ(state().header.size(), 6);
    EXPECT_EQ(state().rowNumbers, (QList<int>{2, 3, 4}));
    for (const auto& [field, column] :
         {std::pair{F::firstName, 0}, {F::lastName, 1}, {F::phone, 2}, {F::dateOfBirth, 3}, {F::nationalId, 4}})
      EXPECT_EQ(state().mapping.value(field), column) << int(field);
    ASSERT_TRUE(state().plan);
    ASSERT_EQ(state().plan->rows.size(), 3);
    QList<Shown> shown;
    for (const PatientImportDraft& d : state().plan->rows)
      shown << Shown{d.firstName, d.lastName, d.phone, d.nationalId, d.notes, d.dateOfBirth};
    EXPECT_EQ(shown[0].first, QStringLiteral("علی"));
    EXPECT_EQ(shown[0].last, QStringLiteral("کریمی"));
    // Read as a number, the id would have come out as 10000003.
    EXPECT_EQ(shown[0].nationalId, QStringLiteral("0010000003"));
    EXPECT_EQ(shown[0].born, DateTime::local(1985, 3, 21));
    EXPECT_EQ(shown[1].born, DateTime::local(1990, 12, 1));
    EXPECT_EQ(shown[2].first, QStringLiteral("Sara"));
    EXPECT_EQ(shown[2].nationalId, std::nullopt);
    EXPECT_EQ(state().plan->counted().ready, 3);
    if (!workbook) workbook = shown;
    else EXPECT_TRUE(shown == *workbook) << "the text export plans other patients than the workbook";
  }
  // Starts from an empty state, so the error and stage checked below come from this last file
  // alone.
  cubit_->reset();
  load(fixture("patients_ods.xlsx"));
  EXPECT_EQ(state().fileError, PatientImportFileError::openDocument);
  EXPECT_EQ(state().stage, PatientImportStage::empty);
}

}  // namespace
}  // namespace qiv::test
