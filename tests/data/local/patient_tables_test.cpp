/*
 * Checks the patient and clinical tables from three sides: what the store holds after a write,
 * what the generated rows and change sets accept and print, and which indexes SQLite picks for the
 * reads. The store tests pass a lambda to run, which gives them a Connection; they write a
 * companion (a change set whose fields may be absent) or a full row, then read typed rows back
 * through selectRows. The PatientTableRulesTest cases open no store and call validateIntegrity,
 * toJson, toWire, toString and the comparison operators directly. The query plan tests only ask
 * SQLite how it would run a statement, so they need no rows.
 */
#include "core/utils/sync_date.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/local/tables/clinical_entries_table.h"
#include "data/local/tables/clinical_notes_table.h"
#include "data/local/tables/clinical_problems_table.h"
#include "data/local/tables/clinical_records_table.h"
#include "data/local/tables/consents_table.h"
#include "data/local/tables/families_table.h"
#include "data/local/tables/patient_alerts_table.h"
#include "data/local/tables/patient_contact_prefs_table.h"
#include "data/local/tables/patient_coverages_table.h"
#include "data/local/tables/patient_documents_table.h"
#include "data/local/tables/patient_tags_table.h"
#include "data/local/tables/patients_table.h"
#include "data/local/tables/perio_exams_table.h"
#include "data/local/tables/perio_measurements_table.h"
#include "data/local/tables/visit_notes_table.h"
#include "data/local/tables/visit_records_table.h"
#include "new_store_fixture.h"
#include "support/qstring_printer.h"
#include "test_tables.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

// Falls on a whole second because instants lose their milliseconds in the store; with a fraction
// here, the rows read back would not equal the expected ones.
const DateTime patientsT0 = DateTime::local(2024, 5, 1, 10, 15, 30);

// The patient and clinical tables on the real encrypted store, as a new
// install creates them.
class PatientTablesTest : public NewStoreTest {};

// Each insert form takes just the columns that have no default, in column order, and the row read
// back shows what was filled in for the others. Fields that an expected row does not name keep the
// row type's own initial values, so a nullable column that came back with a value would fail the
// comparison as well.
TEST_F(PatientTablesTest, InsertFormsStoreTheDefaults) {
  EXPECT_EQ(roundTrip(PatientsCompanion::insert("p1", "Sara", "Ahmadi", "c1", patientsT0, patientsT0)),
            (PatientRow{.id = "p1",
                        .firstName = "Sara",
                        .lastName = "Ahmadi",
                        .status = "active",
                        .noAiAssistant = false,
                        .clinicId = "c1",
                        .createdAt = patientsT0,
                        .updatedAt = patientsT0,
                        .deleted = false}));
  // The balance is a number from the start, 0.0 and not null, so a new family can be summed
  // without a null check.
  EXPECT_EQ(
      roundTrip(FamiliesCompanion::insert("f1", patientsT0, "c1", patientsT0)),
      (FamilyRow{
          .id = "f1", .accountBalance = 0.0, .createdAt = patientsT0, .clinicId = "c1", .updatedAt = patientsT0}));
  EXPECT_EQ(roundTrip(PatientTagsCompanion::insert("t1", "p1", "VIP", patientsT0, "c1", patientsT0)),
            (PatientTagRow{.id = "t1",
                           .patientId = "p1",
                           .label = "VIP",
                           .createdAt = patientsT0,
                           .clinicId = "c1",
                           .updatedAt = patientsT0}));
  // Severity is not an argument of the insert form; an alert written without one is stored as
  // "warning".
  EXPECT_EQ(roundTrip(PatientAlertsCompanion::insert("a1", "p1", "Latex", patientsT0, "c1", patientsT0)),
            (PatientAlertRow{.id = "a1",
                             .patientId = "p1",
                             .label = "Latex",
                             .severity = "warning",
                             .createdAt = patientsT0,
                             .clinicId = "c1",
                             .updatedAt = patientsT0}));
  // The preferences row uses the patient's id as its own id, hence "p1" twice. The contact
  // switches are not named here, so they are compared with the initial values of
  // PatientContactPrefsRow.
  EXPECT_EQ(roundTrip(PatientContactPrefsTableCompanion::insert("p1", "p1", patientsT0, "c1", patientsT0)),
            (PatientContactPrefsRow{
                .id = "p1", .patientId = "p1", .createdAt = patientsT0, .clinicId = "c1", .updatedAt = patientsT0}));
  // Only the payer's id is demanded. Both payer names come back as empty text and not as null, and
  // a new coverage starts active, of kind "basic" and not extended to the family.
  EXPECT_EQ(roundTrip(PatientCoveragesCompanion::insert("v1", "p1", "tamin", "c1", patientsT0)),
            (PatientCoverageRow{.id = "v1",
                                .patientId = "p1",
                                .payerId = "tamin",
                                .payerNameEn = "",
                                .payerNameFa = "",
                                .kind = "basic",
                                .active = true,
                                .coversFamily = false,
                                .clinicId = "c1",
                                .updatedAt = patientsT0}));
  EXPECT_EQ(roundTrip(PatientDocumentsCompanion::insert("d1", "p1", patientsT0, "c1", patientsT0)),
            (PatientDocumentRow{.id = "d1",
                                .patientId = "p1",
                                .title = "",
                                .category = "other",
                                .fileName = "",
                                .createdAt = patientsT0,
                                .clinicId = "c1",
                                .updatedAt = patientsT0}));
  // A consent starts as a "draft" of type "general", while its title and body have no default and
  // must come from the caller.
  EXPECT_EQ(roundTrip(ConsentsCompanion::insert("k1", "p1", "Extraction", "I agree.", patientsT0, "c1", patientsT0)),
            (ConsentRow{.id = "k1",
                        .patientId = "p1",
                        .type = "general",
                        .title = "Extraction",
                        .body = "I agree.",
                        .status = "draft",
                        .createdAt = patientsT0,
                        .clinicId = "c1",
                        .updatedAt = patientsT0}));
  // The status default is upper case here, unlike the lower case ones of the other tables, and
  // text is compared exactly, so code that filters on it has to use "EXISTING".
  EXPECT_EQ(roundTrip(ClinicalRecordsCompanion::insert("r1", "p1", 16, "O", "caries", patientsT0, "c1", patientsT0)),
            (ClinicalRecordRow{.id = "r1",
                               .patientId = "p1",
                               .toothNumber = 16,
                               .surfaceId = "O",
                               .conditionCode = "caries",
                               .status = "EXISTING",
                               .dateRecorded = patientsT0,
                               .clinicId = "c1",
                               .updatedAt = patientsT0}));
  EXPECT_EQ(roundTrip(ClinicalNotesCompanion::insert("n1", "p1", patientsT0, "c1", patientsT0)),
            (ClinicalNoteRow{.id = "n1",
                             .patientId = "p1",
                             .date = patientsT0,
                             .subjective = "",
                             .objective = "",
                             .assessment = "",
                             .plan = "",
                             .clinicId = "c1",
                             .updatedAt = patientsT0}));
  EXPECT_EQ(roundTrip(PerioExamsCompanion::insert("e1", "p1", patientsT0, "c1", patientsT0)),
            (PerioExamRow{
                .id = "e1", .patientId = "p1", .dateRecorded = patientsT0, .clinicId = "c1", .updatedAt = patientsT0}));
  // The site lists are stored as JSON text with six entries each. Three of them must be given; the
  // recession list alone has a default, six zeros, so a measurement written without it still has
  // one entry per site.
  EXPECT_EQ(roundTrip(PerioMeasurementsCompanion::insert("m1", "e1", 16, "[3,2,4,0,0,0]",
                                                         "[false,true,false,false,false,false]",
                                                         "[false,false,false,false,false,false]", "c1", patientsT0)),
            (PerioMeasurementRow{.id = "m1",
                                 .examId = "e1",
                                 .toothNumber = 16,
                                 .probingDepthsJson = "[3,2,4,0,0,0]",
                                 .bleedingSitesJson = "[false,true,false,false,false,false]",
                                 .suppurationSitesJson = "[false,false,false,false,false,false]",
                                 .recessionSitesJson = "[0,0,0,0,0,0]",
                                 .clinicId = "c1",
                                 .updatedAt = patientsT0}));
  // The JSON columns default to text that parses: an empty array for the problems and an empty
  // object for the answers. A reader can parse either without testing for empty text first, but
  // must expect a different shape from each.
  EXPECT_EQ(roundTrip(VisitRecordsCompanion::insert("vr1", "p1", patientsT0, patientsT0, "c1", patientsT0)),
            (VisitRecordRow{.id = "vr1",
                            .patientId = "p1",
                            .kind = "visit",
                            .sourceNote = "",
                            .occurredAt = patientsT0,
                            .status = "draft",
                            .visitKind = "",
                            .quickOutcome = "",
                            .outcome = "",
                            .narrative = "",
                            .problemsJson = "[]",
                            .answersJson = "{}",
                            .catalogVersion = "",
                            .summary = "",
                            .digest = "",
                            .digestSource = "",
                            .nextInterviewMode = "auto",
                            .postOpCheck = "auto",
                            .entryCount = 0,
                            .late = false,
                            .createdAt = patientsT0,
                            .clinicId = "c1",
                            .updatedAt = patientsT0}));
  // The first date is writtenAt and the second createdAt, with the clinic between them and
  // updatedAt. The body is optional, so a note can be stored with empty text.
  EXPECT_EQ(
      roundTrip(VisitNotesCompanion::insert("vn1", "p1", "vr1", "narrative", patientsT0, patientsT0, "c1", patientsT0)),
      (VisitNoteRow{.id = "vn1",
                    .patientId = "p1",
                    .recordId = "vr1",
                    .kind = "narrative",
                    .body = "",
                    .requestId = "",
                    .answerKey = "",
                    .teethJson = "[]",
                    .replacesJson = "[]",
                    .writtenAt = patientsT0,
                    .bySigner = false,
                    .createdAt = patientsT0,
                    .clinicId = "c1",
                    .updatedAt = patientsT0}));
  // The source has no default and must be named by the writer, whereas the status falls back to
  // "confirmed": an entry that still awaits confirmation has to say so itself.
  EXPECT_EQ(roundTrip(ClinicalEntriesCompanion::insert("ce1", "p1", "vr1", "doctorSaid", patientsT0, "c1", patientsT0)),
            (ClinicalEntryRow{.id = "ce1",
                              .patientId = "p1",
                              .recordId = "vr1",
                              .section = "entry",
                              .kind = "",
                              .attr = "",
                              .polarity = "",
                              .subjectType = "",
                              .teethJson = "[]",
                              .site = "",
                              .side = "",
                              .entryText = "",
                              .quote = "",
                              .certainty = "",
                              .progress = "",
                              .attrsJson = "[]",
                              .about = "",
                              .linksJson = "[]",
                              .citesJson = "[]",
                              .why = "",
                              .inDays = 0,
                              .ord = 0,
                              .source = "doctorSaid",
                              .status = "confirmed",
                              .edited = false,
                              .addendumKind = "",
                              .createdAt = patientsT0,
                              .clinicId = "c1",
                              .updatedAt = patientsT0}));
  EXPECT_EQ(roundTrip(ClinicalProblemsCompanion::insert("cp1", "p1", patientsT0, "c1", patientsT0)),
            (ClinicalProblemRow{.id = "cp1",
                                .patientId = "p1",
                                .title = "",
                                .subjectType = "",
                                .teethJson = "[]",
                                .site = "",
                                .side = "",
                                .status = "active",
                                .linksJson = "[]",
                                .createdAt = patientsT0,
                                .clinicId = "c1",
                                .updatedAt = patientsT0}));
}

// Table cannot be deduced from the argument, so callers name it. In return the change set may be
// written as a bare braced list, such as {} or {.id = "p"}, which becomes that table's Companion.
template <typename Table>
QStringList fields(const typename Table::Companion& change, bool inserting) {
  QStringList out;
  // Keeps the order in which the failures are reported and drops the rest of each failure. An
  // empty list means that the change set passed.
  for (const auto& f : Table::validateIntegrity(change, inserting)) out << f.field;
  return out;
}

// On insert exactly the columns without a default and without NULL are
// demanded, by field name and in column order; an update demands none.
TEST(PatientTableRulesTest, RequiredColumnsAreReportedByFieldName) {
  // Each pair holds the reported fields and the expected ones. An empty {} is a change set with
  // every column absent, so with inserting set to true it lists precisely what an insert must
  // supply. Whole lists are compared, so one name too many or a changed order fails too.
  const std::pair<QStringList, QStringList> cases[] = {
      {fields<PatientsTable>({}, true), {"id", "firstName", "lastName", "clinicId", "createdAt", "updatedAt"}},
      {fields<FamiliesTable>({}, true), {"id", "createdAt", "clinicId", "updatedAt"}},
      {fields<PatientTagsTable>({}, true), {"id", "patientId", "label", "createdAt", "clinicId", "updatedAt"}},
      {fields<PatientAlertsTable>({}, true), {"id", "patientId", "label", "createdAt", "clinicId", "updatedAt"}},
      {fields<PatientContactPrefsTableTable>({}, true), {"id", "patientId", "createdAt", "clinicId", "updatedAt"}},
      {fields<PatientCoveragesTable>({}, true), {"id", "patientId", "payerId", "clinicId", "updatedAt"}},
      {fields<PatientDocumentsTable>({}, true), {"id", "patientId", "createdAt", "clinicId", "updatedAt"}},
      {fields<ConsentsTable>({}, true), {"id", "patientId", "title", "body", "createdAt", "clinicId", "updatedAt"}},
      {fields<ClinicalRecordsTable>({}, true),
       {"id", "patientId", "toothNumber", "surfaceId", "conditionCode", "dateRecorded", "clinicId", "updatedAt"}},
      {fields<ClinicalNotesTable>({}, true), {"id", "patientId", "date", "clinicId", "updatedAt"}},
      {fields<PerioExamsTable>({}, true), {"id", "patientId", "dateRecorded", "clinicId", "updatedAt"}},
      {fields<PerioMeasurementsTable>({}, true),
       {"id", "examId", "toothNumber", "probingDepthsJson", "bleedingSitesJson", "suppurationSitesJson", "clinicId",
        "updatedAt"}},
      {fields<VisitRecordsTable>({}, true), {"id", "patientId", "occurredAt", "createdAt", "clinicId", "updatedAt"}},
      {fields<VisitNotesTable>({}, true),
       {"id", "patientId", "recordId", "kind", "writtenAt", "createdAt", "clinicId", "updatedAt"}},
      {fields<ClinicalEntriesTable>({}, true),
       {"id", "patientId", "recordId", "source", "createdAt", "clinicId", "updatedAt"}},
      {fields<ClinicalProblemsTable>({}, true), {"id", "patientId", "createdAt", "clinicId", "updatedAt"}},
      // A patient without first name and clinic: two failures, in column order.
      {fields<PatientsTable>({.id = "p", .lastName = "A", .createdAt = patientsT0, .updatedAt = patientsT0}, true),
       {"firstName", "clinicId"}},
      // The same change set as an update, and a partial update of a visit record after signing.
      {fields<PatientsTable>({.id = "p", .lastName = "A", .createdAt = patientsT0, .updatedAt = patientsT0}, false),
       {}},
      {fields<VisitRecordsTable>({.id = "v", .outcome = "done", .summary = "s", .digest = "d", .updatedAt = patientsT0},
                                 false),
       {}},
      // A present value without value in a NOT NULL column fails on update too.
      {fields<PatientsTable>({.id = "p", .status = std::nullopt}, false), {"status"}},
      // The date of birth has a converter and is never tested.
      {fields<PatientsTable>({.id = "p", .dateOfBirth = std::nullopt}, false), {}},
  };
  // The pairs carry no name, so the index tells which one failed. It counts from 0: case 0 is the
  // empty patient, case 15 the empty clinical problem and case 16 the patient without first name
  // and clinic.
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].first, cases[i].second) << "case " << i;
}

// Refusal here means InvalidDataException, raised by the check of the change set. A constraint
// broken in the database itself shows up as SqliteException, as in the boolean test below.
TEST_F(PatientTablesTest, RefusedWritesWriteNothing) {
  // Starts from a complete consent and takes one required value away, so the missing body is the
  // only reason left for the refusal.
  auto consent = ConsentsCompanion::insert("k1", "p1", "T", "B", patientsT0, "c1", patientsT0);
  consent.body = Value<QString>::absent();
  EXPECT_THROW(run([consent](Connection& c) { c.insert(consent); }), InvalidDataException);
  // A present null is not the same as an absent field: absent would leave the stored name alone,
  // null asks to write NULL into a NOT NULL column. No patient was inserted before, so the refusal
  // does not depend on a matching row.
  EXPECT_THROW(run([](Connection& c) { c.update(PatientsCompanion{.id = "p1", .firstName = std::nullopt}); }),
               InvalidDataException);
  // Counts in a run of its own, after the refused insert has ended, so it sees what was really
  // left in the store.
  EXPECT_EQ(run([](Connection& c) { return c.selectRows<ConsentsTable>().size(); }), 0u);
}

// Every boolean column of these tables holds 0 or 1 only, whoever writes it.
TEST_F(PatientTablesTest, BooleanColumnsRefuseOtherValues) {
  // A new table belongs in this list by hand, and the expected count at the end of the test has to
  // grow by its boolean columns.
  const TableInfo* tables[] = {&PatientsTable::info(),
                               &FamiliesTable::info(),
                               &PatientTagsTable::info(),
                               &PatientAlertsTable::info(),
                               &PatientContactPrefsTableTable::info(),
                               &PatientCoveragesTable::info(),
                               &PatientDocumentsTable::info(),
                               &ConsentsTable::info(),
                               &ClinicalRecordsTable::info(),
                               &ClinicalNotesTable::info(),
                               &PerioExamsTable::info(),
                               &PerioMeasurementsTable::info(),
                               &VisitRecordsTable::info(),
                               &VisitNotesTable::info(),
                               &ClinicalEntriesTable::info(),
                               &ClinicalProblemsTable::info()};
  // Counts columns, not tried values. Without it the test would still pass if a boolean column
  // were declared with another kind and silently skipped.
  int checked = 0;
  for (const TableInfo* table : tables) {
    for (const auto& flag : table->columns()) {
      if (flag.kind != ColumnKind::boolean) continue;
      // The two refused values come first and leave no row behind. The accepted 1 then proves that
      // the rest of the statement is valid, so the flag alone caused the earlier refusals.
      for (int value : {2, -1, 1}) {
        QStringList names, values;
        for (const auto& c : table->columns()) {
          // Names only the columns that an insert demands, plus the flag under test; the others
          // take their defaults. The flag is recognised by its address, which relies on columns()
          // giving the same objects in both loops.
          if (!c.requiredOnInsert() && &c != &flag) continue;
          names << quoteIdentifier(c.name());
          // Filler values only have to satisfy the column's type. For the deleted flag of families
          // with value 2, id and clinic_id get 'x', the two instants get 0 and the flag gets 2.
          values << (&c == &flag                  ? QString::number(value)
                     : c.kind == ColumnKind::text ? QStringLiteral("'x'")
                                                  : QStringLiteral("0"));
        }
        // Goes in as plain SQL and not as a companion, so the change set check has no say and the
        // refusal must come from the table's own constraint. The three-argument arg fills the
        // places in one pass, so a percent sign within a name would not be taken for a place.
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(table->quotedName(), names.join(u','), values.join(u','));
        const QString context = table->sqlName() + u'.' + flag.name() + u'=' + QString::number(value);
        // The if and else can stand without braces because the GoogleTest macros are built to act
        // as a single statement.
        if (value == 1)
          EXPECT_NO_THROW(run([sql](Connection& c) {
            c.execute(sql);
            // Cut at the spaces, the statement's word 2, counted from 0, is the table name after
            // INSERT and INTO; this needs a quoted name without spaces. The row has to go because
            // the next flag of the same table inserts the id 'x' again. Left in place, it would
            // make that insert fail on the duplicate id, and the values 2 and -1 would seem
            // refused for the wrong reason.
            c.execute("DELETE FROM " + sql.section(u' ', 2, 2));
          })) << context.toStdString();
        else EXPECT_THROW(run([sql](Connection& c) { c.execute(sql); }), SqliteException) << context.toStdString();
      }
      ++checked;
    }
  }
  // The seven others include noAiAssistant, late and edited. A new boolean column in one of the
  // listed tables changes this number.
  EXPECT_EQ(checked, 29);  // 16 deleted flags, six contact switches and seven more
}

TEST_F(PatientTablesTest, InstantsKeepWholeSecondsAndTheBirthDayItsDay) {
  // The 750 milliseconds tell cutting from rounding: the stored instant must be 10:00:00, while
  // rounding would give 10:00:01.
  const DateTime written = DateTime::local(2024, 5, 1, 10, 0, 0, 750);
  auto patient = PatientsCompanion::insert("p1", "Sara", "Ahmadi", "c1", written, written);
  // One minute before midnight is the hardest time for a column that keeps only the day: the date
  // must stay 21 March and not slip to the 22nd.
  patient.dateOfBirth = DateTime::local(1990, 3, 21, 23, 59);
  auto record = VisitRecordsCompanion::insert("vr1", "p1", written, written, "c1", written);
  record.signedAt = written;
  // An explicit null is allowed on insert for a nullable column and has to come back as null.
  record.recallMonths = std::nullopt;
  // Both writes and all three reads share one run. The scalar reads the raw column, past the
  // converter that selectRows applies, so the stored number itself can be checked.
  const auto [row, visit, stored] = run([patient, record](Connection& c) {
    c.insert(patient);
    c.insert(record);
    return std::tuple(c.selectRows<PatientsTable>().at(0), c.selectRows<VisitRecordsTable>().at(0),
                      c.scalar("SELECT date_of_birth FROM patients").toInteger());
  });
  const DateTime second = DateTime::local(2024, 5, 1, 10, 0, 0);
  EXPECT_EQ(row.createdAt, second);
  EXPECT_EQ(visit.signedAt, second);
  // JSON carries milliseconds although the column keeps seconds, so the value ends in three zeros.
  EXPECT_EQ(row.toJson()["createdAt"], second.millisecondsSinceEpoch());
  EXPECT_EQ(row.dateOfBirth, DateTime::local(1990, 3, 21));
  // The birth date is stored as the seconds of local midnight at the start of that day, hence the
  // division by 1000.
  EXPECT_EQ(stored, DateTime::local(1990, 3, 21).millisecondsSinceEpoch() / 1000);
  EXPECT_EQ(visit.recallMonths, std::nullopt);
  const auto cleared = run([](Connection& c) {
    // Only the id and the date are present. The id picks the row, and the present null clears the
    // date, where an absent field would have kept it.
    c.update(PatientsCompanion{.id = "p1", .dateOfBirth = std::nullopt});
    return c.selectRows<PatientsTable>().at(0).dateOfBirth;
  });
  EXPECT_EQ(cleared, std::nullopt);
  // A null column still has its key in the JSON, with the value null.
  EXPECT_TRUE(visit.toJson()["recallMonths"].is_null());
  // The same instant has two JSON forms: a number of milliseconds by default, ISO text in the wire
  // form.
  EXPECT_EQ(visit.toJson(JsonForm::wire)["signedAt"], SyncDate::toIso(second).toStdString());
}

// A row's null path leaves the stored one alone (an insert-or-update from a
// pulled row keeps this device's file); a change set's null clears it.
TEST_F(PatientTablesTest, NullPathOfARowKeepsTheStoredPath) {
  const auto rows = run([](Connection& c) {
    auto document = PatientDocumentsCompanion::insert("d1", "p1", patientsT0, "c1", patientsT0);
    document.localPath = QString("/files/d1.pdf");
    c.insert(document);
    // The row names no localPath, so it is null in the row. Writing a row treats that null as "not
    // given", which is why the path survives while the other columns are replaced.
    c.insertOrUpdate(PatientDocumentRow{.id = "d1",
                                        .patientId = "p1",
                                        .title = "Referral",
                                        .category = "referral",
                                        .fileName = "d1.pdf",
                                        .remoteUrl = "docs/d1.pdf",
                                        .createdAt = patientsT0,
                                        .clinicId = "c1",
                                        .updatedAt = patientsT0});
    // Read before the next write, so the pair holds the state after the row and the state after
    // the change set.
    const auto kept = c.selectRows<PatientDocumentsTable>().at(0);
    // The same null in a companion is a stated value, so this is the way to remove a path on
    // purpose.
    c.update(PatientDocumentsCompanion{.id = "d1", .localPath = std::nullopt, .updatedAt = patientsT0});
    return std::pair(kept, c.selectRows<PatientDocumentsTable>().at(0));
  });
  EXPECT_EQ(rows.first.localPath, "/files/d1.pdf");
  EXPECT_EQ(rows.first.remoteUrl, "docs/d1.pdf");
  // The new title proves that the row did replace the stored one, so the kept path is not the
  // result of a write that did nothing.
  EXPECT_EQ(rows.first.title, "Referral");
  EXPECT_EQ(rows.second.localPath, std::nullopt);
}

// A file's path on this device never travels: payloads leave it out, and a
// pulled row that names one leaves this device's path as it is.
TEST_F(PatientTablesTest, DevicePathsStayOnTheDevice) {
  const PatientDocumentRow document{.id = "d1",
                                    .patientId = "p1",
                                    .title = "Referral",
                                    .category = "referral",
                                    .fileName = "ref.pdf",
                                    .localPath = "/files/ref.pdf",
                                    .remoteUrl = "docs/ref.pdf",
                                    .createdAt = patientsT0,
                                    .clinicId = "c1",
                                    .updatedAt = patientsT0};
  // Wire keys are the column names in snake case, such as file_name, not the field names that
  // toJson uses.
  const Json payload = document.toWire();
  EXPECT_FALSE(payload.contains("local_path"));
  EXPECT_EQ(payload["remote_url"], "docs/ref.pdf");
  EXPECT_EQ(payload["file_name"], "ref.pdf");
  const ConsentRow consent{.id = "k1",
                           .patientId = "p1",
                           .type = "treatment",
                           .title = "T",
                           .body = "B",
                           .status = "signed",
                           .signaturePath = "/files/sig.png",
                           .signatureUrl = "sig/k1.png",
                           .createdAt = patientsT0,
                           .clinicId = "c1",
                           .updatedAt = patientsT0};
  EXPECT_FALSE(consent.toWire().contains("signature_path"));
  EXPECT_EQ(consent.toWire()["signature_url"], "sig/k1.png");
  const ClinicalEntryRow entry{.id = "ce1",
                               .patientId = "p1",
                               .recordId = "vr1",
                               .entryText = "Filling",
                               .source = "doctorSaid",
                               .createdAt = patientsT0,
                               .clinicId = "c1",
                               .updatedAt = patientsT0};
  // The field is called entryText, but its column is "text", and the payload follows the column.
  EXPECT_EQ(entry.toWire()["text"], "Filling");

  // Built from the real payload, with the path added by hand, since toWire never writes that key.
  Json pulledDocument = payload;
  pulledDocument["local_path"] = "C:/other-device/ref.pdf";
  pulledDocument["title"] = "Referral letter";
  Json pulledConsent = consent.toWire();
  // The null matters as much as a foreign path. Were fromWire to take it over, the change set
  // would hold a present null, and that clears the stored path.
  pulledConsent["signature_path"] = nullptr;
  const auto stored = run([document, consent, pulledDocument, pulledConsent](Connection& c) {
    // The rows with their paths go in first, so that the two writes from payloads meet existing
    // rows and update them.
    c.insert(document);
    c.insert(consent);
    c.insertOrUpdate(PatientDocumentsCompanion::fromWire(pulledDocument));
    c.insertOrUpdate(ConsentsCompanion::fromWire(pulledConsent));
    return std::pair(c.selectRows<PatientDocumentsTable>().at(0), c.selectRows<ConsentsTable>().at(0));
  });
  EXPECT_EQ(stored.first.localPath, "/files/ref.pdf");
  // Shows that the payload was applied; only its path was passed over.
  EXPECT_EQ(stored.first.title, "Referral letter");
  EXPECT_EQ(stored.second.signaturePath, "/files/sig.png");
}

TEST(PatientTableRulesTest, JsonKeysFollowTheFieldsAndTheEntryTextIsText) {
  // Lists the keys in the order in which the object yields them. The expected lists are not
  // alphabetical, so Json has to keep the order of insertion; a sorting JSON type would fail here.
  auto keysOf = [](const Json& j) {
    QStringList out;
    for (auto it = j.begin(); it != j.end(); ++it) out << QString::fromStdString(it.key());
    return out;
  };
  const ClinicalEntryRow entry{.id = "ce1",
                               .patientId = "p1",
                               .recordId = "vr1",
                               .entryText = "Filling",
                               .source = "doctorSaid",
                               .createdAt = patientsT0,
                               .clinicId = "c1",
                               .updatedAt = patientsT0};
  // The expected list runs in column order and holds the fields that were never set too, such as
  // problemId and runId. The key for entryText is "text", in its column's place.
  const Json json = entry.toJson();
  EXPECT_EQ(
      keysOf(json),
      (QStringList{"id",           "patientId", "recordId",    "problemId", "runId",     "section",   "kind",
                   "attr",         "polarity",  "subjectType", "teethJson", "site",      "side",      "text",
                   "quote",        "certainty", "progress",    "attrsJson", "about",     "linksJson", "citesJson",
                   "why",          "inDays",    "ord",         "source",    "status",    "edited",    "addendumOf",
                   "addendumKind", "createdBy", "createdAt",   "clinicId",  "updatedAt", "deleted"}));
  EXPECT_EQ(json["text"], "Filling");
  EXPECT_TRUE(json["createdBy"].is_null());

  const VisitNoteRow note{.id = "vn1",
                          .patientId = "p1",
                          .recordId = "vr1",
                          .kind = "digest",
                          .teethJson = "[]",
                          .replacesJson = "[]",
                          .writtenAt = patientsT0,
                          .createdAt = patientsT0,
                          .clinicId = "c1",
                          .updatedAt = patientsT0};
  EXPECT_EQ(keysOf(note.toJson()), (QStringList{"id", "patientId", "recordId", "kind", "body", "requestId", "answerKey",
                                                "teethJson", "replacesJson", "writtenAt", "bySigner", "createdBy",
                                                "createdAt", "clinicId", "updatedAt", "deleted", "setAside"}));
  // toJson does list setAside, as its last key, so local JSON and payload differ in this field.
  EXPECT_EQ(keysOf(note.toWire()).contains(QStringLiteral("set_aside")), false) << "set aside on this device only";
  EXPECT_EQ(note.toJson()["teethJson"], "[]");  // the stored text, not an array
  EXPECT_EQ(note.toJson()["writtenAt"], patientsT0.millisecondsSinceEpoch());
  const Json coverage = PatientCoverageRow{.id = "v",
                                           .patientId = "p",
                                           .payerId = "x",
                                           .annualCeiling = 1000.5,
                                           .active = true,
                                           .clinicId = "c",
                                           .updatedAt = patientsT0}
                            .toJson();
  // A number stays a number in JSON, and 1000.5 has an exact binary form, so comparing for
  // equality is sound.
  EXPECT_EQ(coverage["annualCeiling"], 1000.5);
  EXPECT_TRUE(coverage["expiryDate"].is_null());
}

TEST(PatientTableRulesTest, TextFormsAndEquality) {
  // Names no patient, so the checks stop right after "patientId: " and do not fix how an unset
  // text is printed.
  const ClinicalEntryRow entry{
      .id = "ce1", .entryText = "Filling", .source = "record", .createdAt = patientsT0, .updatedAt = patientsT0};
  EXPECT_TRUE(entry.toString().startsWith("ClinicalEntryRow(id: ce1, patientId: ")) << entry.toString().toStdString();
  // The text form uses the field name entryText, while JSON and payload say "text".
  EXPECT_TRUE(entry.toString().contains(", entryText: Filling, ")) << entry.toString().toStdString();
  EXPECT_TRUE(entry.toString().endsWith(", deleted: false)")) << entry.toString().toStdString();
  const QString prefs = PatientContactPrefsTableCompanion::insert("p", "p", patientsT0, "c", patientsT0).toString();
  EXPECT_TRUE(prefs.startsWith("PatientContactPrefsTableCompanion(id: ")) << prefs.toStdString();
  // A companion prints the columns that were not given as Value.absent(), and ends with a rowid
  // that the row type does not print.
  EXPECT_TRUE(prefs.endsWith("deleted: Value.absent(), rowid: Value.absent())")) << prefs.toStdString();
  // The row class drops the word "Table" that the companion and the table class carry, so the one
  // name cannot be derived from the others by swapping the ending.
  EXPECT_EQ(PatientContactPrefsTableTable::info().rowClassName(), std::string("PatientContactPrefsRow"));
  const QString finding =
      ClinicalRecordsCompanion::insert("r", "p", 16, "O", "c", patientsT0, "c", patientsT0).toString();
  // The last column before the rowid is establishedAt here, not deleted, so the end of the text
  // differs from table to table.
  EXPECT_TRUE(finding.endsWith("establishedAt: Value.absent(), rowid: Value.absent())")) << finding.toStdString();

  // Changes one field at a time, so each comparison shows that this very field takes part in
  // equality. If it were left out, a changed row could pass for an unchanged one.
  auto entryOrd = entry;
  entryOrd.ord = 1;
  EXPECT_NE(entryOrd, entry);
  const VisitRecordRow visit{.id = "v", .createdAt = patientsT0, .updatedAt = patientsT0};
  auto counted = visit;
  counted.entryCount = 3;
  EXPECT_NE(counted, visit);
  const FamilyRow zero{.id = "f", .accountBalance = 0.0, .createdAt = patientsT0, .updatedAt = patientsT0};
  auto negativeZero = zero;
  // 0.0 and -0.0 compare equal but differ in their bits. Equal rows must hash alike, or a QHash
  // lookup would miss a row that it holds, so the hash may not be taken from the raw bits.
  negativeZero.accountBalance = -0.0;
  EXPECT_EQ(zero, negativeZero);
  EXPECT_EQ(qHash(zero), qHash(negativeZero));
  negativeZero.accountBalance = 0.5;
  EXPECT_NE(zero, negativeZero);
  // A furcation of 0 is a value and null means that none is there; equality must not treat them as
  // the same.
  const PerioMeasurementRow measured{.id = "m", .furcation = 0, .updatedAt = patientsT0};
  auto unmeasured = measured;
  unmeasured.furcation = std::nullopt;
  EXPECT_NE(measured, unmeasured);
}

// Returns the steps of SQLite's plan, one per line. EXPLAIN QUERY PLAN only prepares the statement
// and does not run it, so an empty store gives an answer too.
QString patientQueryPlan(Connection& c, const QString& query) {
  QStringList steps;
  // The readable text of a step is the last column of each result row; those before it are
  // numbers.
  for (const auto& r : c.select("EXPLAIN QUERY PLAN " + query).rows) steps << r[r.size() - 1].toText();
  return steps.join(u'\n');
}

// The reads that opening a patient's file, chart and visits runs go through an
// index, never through the whole table.
TEST_F(PatientTablesTest, PatientReadsUseTheirIndexes) {
  // Pairs a query with the index that must serve it. The queries are written out here, so changing
  // a read elsewhere does not change what is planned; its text has to be updated here as well.
  const std::pair<const char*, const char*> cases[] = {
      {"SELECT * FROM clinical_records WHERE patient_id = 'p' AND deleted = 0 ORDER BY date_recorded",
       "clinical_records_patient_id"},
      {"SELECT * FROM clinical_notes WHERE patient_id = 'p' AND deleted = 0 ORDER BY date DESC",
       "clinical_notes_patient_id"},
      {"SELECT * FROM visit_records WHERE patient_id = 'p' AND deleted = 0 ORDER BY occurred_at DESC",
       "visit_records_patient_id"},
      {"SELECT * FROM visit_notes WHERE record_id IN ('a', 'b') AND deleted = 0 ORDER BY written_at, id",
       "visit_notes_record_id"},
      {"SELECT * FROM clinical_entries WHERE record_id = 'r' ORDER BY ord", "clinical_entries_record_id"},
      {"SELECT * FROM clinical_entries WHERE patient_id = 'p' AND deleted = 0", "clinical_entries_patient_id"},
      {"SELECT * FROM clinical_problems WHERE patient_id = 'p' AND deleted = 0 ORDER BY updated_at DESC",
       "clinical_problems_patient_id"},
      {"SELECT * FROM patients WHERE family_id = 'f' AND deleted = 0", "patients_family_id"},
      {"SELECT * FROM patient_tags WHERE patient_id = 'p' AND deleted = 0", "patient_tags_patient_id"},
      {"SELECT * FROM patient_alerts WHERE patient_id = 'p' AND deleted = 0", "patient_alerts_patient_id"},
      {"SELECT * FROM patient_coverages WHERE patient_id = 'p' AND deleted = 0", "patient_coverages_patient_id"},
      {"SELECT * FROM patient_documents WHERE patient_id = 'p' AND deleted = 0", "patient_documents_patient_id"},
      {"SELECT * FROM consents WHERE patient_id = 'p' AND deleted = 0", "consents_patient_id"},
      {"SELECT * FROM perio_exams WHERE patient_id = 'p' AND deleted = 0 ORDER BY date_recorded DESC",
       "perio_exams_patient_id"},
      {"SELECT * FROM perio_measurements WHERE exam_id = 'e' AND deleted = 0", "perio_measurements_exam_id"},
      // What an interview's start reads of the patient: the films, prescriptions
      // and lab work of the context pack, the earlier interviews, their items
      // and the turns that answered them.
      {"SELECT * FROM radiographs WHERE patient_id = 'p' AND deleted = 0 ORDER BY capture_date DESC",
       "radiographs_patient_id"},
      {"SELECT * FROM prescriptions WHERE patient_id = 'p' AND deleted = 0 ORDER BY date DESC",
       "prescriptions_patient_id"},
      {"SELECT * FROM lab_cases WHERE patient_id = 'p' AND deleted = 0 ORDER BY sent_date DESC, created_at DESC, id",
       "lab_cases_patient_id"},
      {"SELECT * FROM interviews WHERE deleted = 0 AND patient_id = 'p' ORDER BY started_at DESC, id",
       "interviews_patient_id"},
      {"SELECT * FROM interview_items WHERE interview_id = 'i' ORDER BY recorded_at, id",
       "interview_items_interview_id"},
      {"SELECT * FROM interview_items WHERE patient_id = 'p' ORDER BY recorded_at, id", "interview_items_patient_id"},
      {"SELECT * FROM interview_turns WHERE patient_id = 'p' AND kind = 'answers' AND deleted = 0",
       "interview_turns_patient_id"},
      // A patient by id, as every feature reads one, and the contact preferences keyed by the patient's id.
      {"SELECT * FROM patients WHERE id = 'p' AND deleted = 0", "sqlite_autoindex_patients_1"},
      {"SELECT * FROM patient_contact_prefs WHERE id = 'p'", "sqlite_autoindex_patient_contact_prefs_1"},
  };
  // A typical passing step reads "SEARCH TABLE patient_tags USING INDEX patient_tags_patient_id
  // (patient_id=?)".
  for (const auto& [query, index] : cases) {
    const QString plan = run([query](Connection& c) { return patientQueryPlan(c, query); });
    // The index name must be followed by a space or end the plan. Otherwise an index whose longer
    // name merely begins with the expected one would pass.
    EXPECT_TRUE(plan.contains(QStringLiteral("USING INDEX %1 ").arg(index)) ||
                plan.endsWith(QStringLiteral("USING INDEX %1").arg(index)))
        << query << "\n"
        << plan.toStdString();
    // Naming the index is not enough: SQLite also reports walking an index from end to end as a
    // scan, and that still visits every row.
    EXPECT_FALSE(plan.contains("SCAN TABLE")) << query << "\n" << plan.toStdString();
  }
  // A patient's chart, visits, notes, films and prescriptions and a plan's
  // lines come in the order they are read in, never sorted whole row by row.
  for (const char* query :
       {"SELECT * FROM clinical_records WHERE patient_id = 'p' AND deleted = 0 ORDER BY date_recorded",
        "SELECT * FROM appointments WHERE deleted = 0 AND patient_id = 'p' ORDER BY start_time DESC",
        "SELECT * FROM clinical_notes WHERE patient_id = 'p' AND deleted = 0 ORDER BY date DESC",
        "SELECT * FROM radiographs WHERE patient_id = 'p' AND deleted = 0 ORDER BY capture_date DESC",
        "SELECT * FROM prescriptions WHERE patient_id = 'p' AND deleted = 0 ORDER BY date DESC",
        "SELECT * FROM treatment_plan_items WHERE plan_id = 'l' AND deleted = 0 ORDER BY sequence_order, id"}) {
    const QString plan = run([query](Connection& c) { return patientQueryPlan(c, query); });
    // SQLite names a temporary B-tree when it has to sort the result, even if only for the later
    // terms of ORDER BY. For the plan items the index must therefore deliver sequence_order and
    // then id.
    EXPECT_FALSE(plan.contains("TEMP B-TREE")) << query << "\n" << plan.toStdString();
    // Checked again because appointments and treatment_plan_items do not occur in the list above.
    EXPECT_FALSE(plan.contains("SCAN TABLE")) << query << "\n" << plan.toStdString();
  }
}

// The passes over the whole roster that read only patients' states read the
// narrow index of them alone; a read of more of each row still reads the
// table once, never the index and then the table a row at a time.
TEST_F(PatientTablesTest, RosterWidePassesOverPatientsStatesReadTheirIndexAlone) {
  // To answer these without the table, the index must hold each column they name: id, status,
  // deleted, created_at and clinic_id. The count needs id and deleted as well, for its filter.
  // Adding a further column to one of these reads sends it back to the table.
  const char* narrow[] = {
      "SELECT id, status, deleted FROM patients",
      "SELECT id, status, created_at FROM patients WHERE deleted = 0",
      "SELECT id, status FROM patients WHERE clinic_id = 'c' AND deleted = 0 AND id NOT LIKE 'demo-%'",
      "SELECT COUNT(*) FROM patients WHERE deleted = 0 AND id NOT LIKE 'demo-%'",
  };
  for (const char* query : narrow) {
    const QString plan = run([query](Connection& c) { return patientQueryPlan(c, query); });
    // SQLite says COVERING only when the index supplies all the columns and the table is not
    // visited.
    EXPECT_TRUE(plan.contains(QStringLiteral("USING COVERING INDEX patients_states"))) << query << "\n"
                                                                                       << plan.toStdString();
  }
  // Asks for names and numbers that go beyond the states, such as first_name and phone_number. An
  // index would then cost a further lookup in the table for each patient, which is slower than one
  // pass when nearly all rows are wanted.
  const QString roster = run([](Connection& c) {
    return patientQueryPlan(c,
                            "SELECT id, first_name, last_name, preferred_name, phone_number, national_id, "
                            "file_number, status FROM patients WHERE deleted = 0");
  });
  // Both halves are needed, as a scan that walks an index starts with the same words. This is also
  // the one place that expects "SCAN TABLE" to appear: should SQLite word its plans differently,
  // this check fails, while the ones that only forbid the phrase would go on passing.
  EXPECT_TRUE(roster.contains(QStringLiteral("SCAN TABLE patients")) && !roster.contains(QStringLiteral("INDEX")))
      << roster.toStdString();
}

}  // namespace
}  // namespace qiv::test
