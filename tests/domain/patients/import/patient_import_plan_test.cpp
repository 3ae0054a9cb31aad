/*
 * Checks the plan that sorts mapped spreadsheet rows into patients to write, duplicates and rows
 * that cannot be written. The cells of a row are read first; the row is then held against the
 * clinic's patients and the earlier rows, so matches, warnings about shared numbers and given file
 * numbers depend on row order. The job carries all the input, today's date included, so equal jobs
 * must give equal plans on any thread and with any slice size. Row ids come from the clinic, the
 * file hash and the row number, which lets a repeated import recognize its own patients.
 */
#include "domain/patients/import/patient_import_plan.h"

#include "core/errors/app_exception.h"
#include "core/utils/jalali.h"
#include "domain/patients/import/import_columns.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

using F = PatientImportField;
using K = PatientImportWarningKind;
using M = PatientImportMatch;
using O = PatientImportOutcome;

QString t(const char16_t* text) { return QString::fromUtf16(text); }

const DateTime kToday = DateTime::local(2026, 6, 15);
// Sixty-four characters, the length of a SHA-256 hash in hex. The literal ids further down were
// computed from it, so changing it breaks them.
const QString kSha = QStringLiteral("ab").repeated(32);

// A job over a header and rows, numbered from 2 as a file under its header.
PatientImportPlanJob jobOf(const QStringList& header, const QList<QStringList>& rows,
                           const PatientImportMapping& mapping) {
  PatientImportPlanJob job;
  job.clinicId = QStringLiteral("clinic-1");
  job.fileSha256 = kSha;
  job.header = header;
  job.rows = rows;
  // Matches and importAnyway use these numbers and not list positions: the row at index 0 is row
  // 2.
  for (int i = 0; i < rows.size(); ++i) job.rowNumbers.append(i + 2);
  job.mapping = mapping;
  // Lets a phone without its leading zero and a national id with lost zeros be completed.
  job.persianFirst = true;
  job.today = kToday;
  return job;
}

// Rows in the tests are filled by position under this header. Its texts also label what is kept in
// the notes, as in "DOB: sometime", so renaming a column changes expected notes. With eight
// columns, a ninth filled cell is one too many.
const QStringList kHeader{"First", "Last", "Phone", "DOB", "National ID", "File", "Email", "Emergency"};
const PatientImportMapping kMapping{{F::firstName, 0},  {F::lastName, 1},   {F::phone, 2}, {F::dateOfBirth, 3},
                                    {F::nationalId, 4}, {F::fileNumber, 5}, {F::email, 6}, {F::emergencyPhone, 7}};

PatientImportPlan planOf(const QList<QStringList>& rows) {
  return buildPatientImportPlan(jobOf(kHeader, rows, kMapping));
}

// Stands for a row that was written and read back from the clinic. The row must have an id, which
// invalid rows and jobs without a clinic or file hash do not.
Patient patientFrom(const PatientImportDraft& row) {
  Patient p;
  p.id = *row.id;
  p.firstName = row.firstName;
  p.lastName = row.lastName;
  p.phoneNumber = row.phone;
  p.dateOfBirth = row.dateOfBirth;
  p.nationalId = row.nationalId;
  p.fileNumber = row.fileNumber;
  return p;
}

TEST(PatientImportPlanTest, RowsThatCannotBeWritten) {
  struct Case {
    QStringList row;
    std::optional<PatientImportProblem> problem;
  };
  using P = PatientImportProblem;
  // A name of digits is unreadable, while a dash or a word for "none" counts as missing, so the
  // two give different problems.
  const Case cases[] = {
      {{"Ali", ""}, P::missingLastName},
      {{"Ali"}, P::missingLastName},  // a short row reads its missing cells as empty
      {{"0", "Rezaei"}, P::nameUnreadable},
      {{"Ali", "123"}, P::nameUnreadable},
      {{"-", "Rezaei"}, P::missingFirstName},
      {{t(u"ندارد"), "Rezaei"}, P::missingFirstName},
      {{"Dr.", "Rezaei"}, std::nullopt},  // a title alone stays the name
      {{"Ali", "Rezaei", "1", "2", "3", "4", "5", "6", "x"}, P::tooManyCells},
      // Trailing empty cells do not count.
      {{"Ali", "Rezaei", "09121112233", "1990-05-06", "0010000003", "5", "a@b.co", "09121112234", " ", ""},
       std::nullopt},
  };
  for (const Case& c : cases) {
    // Each case is planned alone; together, the rows of the same name would become duplicates of
    // each other.
    const PatientImportDraft row = planOf({c.row}).rows.at(0);
    EXPECT_EQ(row.problem, c.problem) << c.row.join(u'|').toStdString();
    EXPECT_EQ(row.outcome, c.problem ? O::invalid : O::ready) << c.row.join(u'|').toStdString();
    // An invalid row keeps nothing that was derived from it: the row with too many cells has 4
    // under File, yet its draft carries no file number.
    if (c.problem) {
      EXPECT_EQ(row.id, std::nullopt);
      EXPECT_TRUE(row.warnings.isEmpty());
      EXPECT_EQ(row.fileNumber, std::nullopt);
    }
  }
  // An invalid row is never matched by a later one.
  const auto plan = planOf({{"Ali", "Rezaei", "1", "2", "3", "4", "5", "6", "x"}, {"Ali", "Rezaei"}});
  EXPECT_EQ(plan.rows[1].outcome, O::ready);
}

TEST(PatientImportPlanTest, PhonesOfOneCell) {
  const auto plan =
      planOf({{"Ali", "Rezaei", "0912 111 2233 / 9124445566"},
              {"Sara", "Ahmadi", "09121110000 / 09121110001 / 09121110002"},
              {"Reza", "Karimi", "09121110003 / 09121110004", "", "", "", "", "02188776655 - 02188776656"},
              {"Neda", "Nouri", "9.12111E+09"}});
  // The cell is split at the slash. Since the row's Emergency cell is empty, the second number
  // fills that field, with its missing zero added.
  EXPECT_EQ(plan.rows[0].phone, QStringLiteral("09121112233"));
  EXPECT_EQ(plan.rows[0].emergencyPhone, QStringLiteral("09124445566"));
  EXPECT_TRUE(plan.rows[0].warnings.isEmpty());
  EXPECT_EQ(plan.rows[0].notes, std::nullopt);

  // Two numbers find a place, so the third is warned about and kept in the notes under the header
  // of its column.
  EXPECT_EQ(plan.rows[1].phone, QStringLiteral("09121110000"));
  EXPECT_EQ(plan.rows[1].emergencyPhone, QStringLiteral("09121110001"));
  EXPECT_EQ(plan.rows[1].warnings, (QList<PatientImportWarning>{{K::extraPhoneDropped, "09121110002", {}, {}}}));
  EXPECT_EQ(plan.rows[1].notes, QStringLiteral("Phone: 09121110002"));

  // The row's own Emergency cell comes first, so the second number of the Phone cell goes to the
  // notes instead of that field. The second emergency number follows it there.
  EXPECT_EQ(plan.rows[2].emergencyPhone, QStringLiteral("02188776655"));
  EXPECT_EQ(plan.rows[2].notes, QStringLiteral("Phone: 09121110004\nEmergency: 02188776656"));
  // A number a spreadsheet shortened cannot be read back: warned about, not kept in the notes.
  EXPECT_EQ(plan.rows[3].warnings, (QList<PatientImportWarning>{{K::phoneShortenedByExcel, "9.12111E+09", {}, {}}}));
  EXPECT_EQ(plan.rows[3].phone, std::nullopt);
  EXPECT_EQ(plan.rows[3].notes, std::nullopt);
}

TEST(PatientImportPlanTest, DatesOfBirth) {
  // The rows are planned together because placeholder dates are found by counting over the whole
  // column.
  QList<QStringList> rows{
      {"A", "One", "", "1896-06-15"},  // 130 years ago: dropped without a word
      {"B", "Two", "", "2027-01-01"},  // next year
      {"C", "Three", "", "1/1/1990"},  // shared by three rows of the column
      {"D", "Four", "", "01/01/1990"}, {"E", "Five", "", "1990-01-01"}, {"F", "Six", "", "1365/02/03"},
      {"G", "Seven", "", "3/2/1990"},  {"H", "Eight", "", "sometime"},  {"I", "Nine", "", "1300/00/00"},
      {"J", "Ten", "", "1906-06-15"},  // exactly 120 years: kept
  };
  const auto plan = planOf(rows);
  // A birthday more than 120 years back is dropped with no warning and no note, unlike the future
  // date below, which leaves both.
  EXPECT_EQ(plan.rows[0].dateOfBirth, std::nullopt);
  EXPECT_TRUE(plan.rows[0].warnings.isEmpty());
  EXPECT_EQ(plan.rows[0].notes, std::nullopt);
  EXPECT_EQ(plan.rows[1].warnings, (QList<PatientImportWarning>{{K::dateInFuture, "2027-01-01", {}, {}}}));
  EXPECT_EQ(plan.rows[1].notes, QStringLiteral("DOB: 2027-01-01"));
  // The three cells are written differently but read as the same 1 January, three of the nine
  // filled cells, so that day is taken as a placeholder. The note keeps each cell as it was typed.
  for (int i : {2, 3, 4}) {
    EXPECT_EQ(plan.rows[i].dateOfBirth, std::nullopt);
    ASSERT_EQ(plan.rows[i].warnings.size(), 1);
    EXPECT_EQ(plan.rows[i].warnings[0].kind, K::dateLooksUnknown);
    EXPECT_EQ(plan.rows[i].notes, QStringLiteral("DOB: ") + rows[i][3]);
  }
  // A four-digit Jalali year is read as Jalali even in a column of mostly Gregorian dates.
  EXPECT_EQ(plan.rows[5].dateOfBirth, JalaliDate({1365, 2, 3}).toDateTime());
  EXPECT_EQ(plan.rows[6].dateOfBirth, DateTime::local(1990, 2, 3));
  EXPECT_EQ(plan.rows[7].warnings, (QList<PatientImportWarning>{{K::dateUnreadable, "sometime", {}, {}}}));
  EXPECT_TRUE(plan.rows[8].warnings.isEmpty());
  EXPECT_EQ(plan.rows[8].dateOfBirth, std::nullopt);
  // Today is 15 June 2026, so this birthday sits exactly on the limit.
  EXPECT_EQ(plan.rows[9].dateOfBirth, DateTime::local(1906, 6, 15));

  // The month-first order reads the ambiguous date the other way.
  auto job = jobOf(kHeader, rows, kMapping);
  // 3/2/1990 was 3 February under the default order and becomes 2 March.
  job.dateOrder = ImportDateOrder::monthFirst;
  EXPECT_EQ(buildPatientImportPlan(job).rows[6].dateOfBirth, DateTime::local(1990, 3, 2));
}

TEST(PatientImportPlanTest, DuplicatesAndImportAnyway) {
  Patient existing;
  existing.id = QStringLiteral("p-1");
  existing.firstName = QStringLiteral("Mina");
  existing.lastName = QStringLiteral("Sadeghi");
  existing.dateOfBirth = DateTime::local(1980, 5, 6);
  QList<QStringList> rows{
      {"Ali", "Rezaei", "", "", "0010000003"},
      {"Ali", "Rezaei", "", "", "10000003"},  // 3: the same national id as row 2
      {"MINA", "SADEGHI", "", "1980-05-06"},  // 4: the clinic's patient by name and birthday
      {"Mina", "Sadeghi", "", "1980-05-06"},  // 5: imported anyway above, so a repeat of row 4
      {"Sara", "Ahmadi", "09121112233"},
      {"Sara", "Moradi", "+98 912 111 2233"},  // 7: phone and first name of row 6
  };
  auto job = jobOf(kHeader, rows, kMapping);
  job.existing = {existing};
  // These are row numbers of the file: the national id repeat and the match with the clinic's
  // patient.
  job.importAnyway = {3, 4};
  const auto plan = buildPatientImportPlan(job);
  // 10000003 is filled up to 0010000003 before it is compared.
  EXPECT_EQ(plan.rows[1].outcome, O::duplicate);
  EXPECT_EQ(plan.rows[1].match, M::nationalId);
  EXPECT_EQ(plan.rows[1].matchedRow, 2);
  EXPECT_FALSE(plan.rows[1].importedAnyway);  // a national id match cannot be overridden
  // The row will be written, but its match stays on the draft so that the reason for the override
  // is not lost.
  EXPECT_EQ(plan.rows[2].outcome, O::ready);
  EXPECT_EQ(plan.rows[2].match, M::nameAndBirthday);
  EXPECT_EQ(plan.rows[2].matchedPatient->id, QStringLiteral("p-1"));
  EXPECT_TRUE(plan.rows[2].importedAnyway);
  // Row 5 matches the clinic's patient before the earlier row.
  EXPECT_EQ(plan.rows[3].outcome, O::duplicate);
  EXPECT_EQ(plan.rows[3].matchedPatient->id, QStringLiteral("p-1"));
  EXPECT_EQ(plan.rows[5].match, M::phoneAndFirstName);
  EXPECT_EQ(plan.rows[5].matchedRow, 6);
  // Rows 2, 4 and 6 are ready; rows 3, 5 and 7 are duplicates.
  EXPECT_EQ(plan.readyCount(), 3);
  EXPECT_EQ(plan.duplicateCount(), 3);

  // A row imported anyway can be matched by a later row of the file.
  job.existing.clear();
  job.rows = {{"Mina", "Sadeghi", "", "1980-05-06"},
              {"Mina", "Sadeghi", "", "1980-05-06", "", "", "mina@example.com"},
              {"Mina", "Sadeghi", "", "", "", "", "mina@example.com"}};
  // Runs parallel to the rows, so it has to be replaced together with them.
  job.rowNumbers = {2, 3, 4};
  job.importAnyway = {3};
  const auto repeated = buildPatientImportPlan(job);
  EXPECT_EQ(repeated.rows[1].outcome, O::ready);
  EXPECT_EQ(repeated.rows[1].matchedRow, 2);
  // Row 4 shares its e-mail only with row 3. Matching there shows that row 3 entered the index
  // although it repeats row 2 itself.
  EXPECT_EQ(repeated.rows[2].outcome, O::duplicate);
  EXPECT_EQ(repeated.rows[2].match, M::nameAndEmail);
  EXPECT_EQ(repeated.rows[2].matchedRow, 3);
}

TEST(PatientImportPlanTest, FileNumbersGivenAndInUse) {
  Patient a, b;
  a.id = QStringLiteral("p-a");
  a.firstName = QStringLiteral("Old");
  a.lastName = QStringLiteral("One");
  a.fileNumber = QStringLiteral("0099");
  b.id = QStringLiteral("p-b");
  b.firstName = QStringLiteral("Old");
  b.lastName = QStringLiteral("Two");
  b.fileNumber = QStringLiteral("120");
  b.phoneNumber = QStringLiteral("09121112233");
  auto job = jobOf(kHeader,
                   {{"Ali", "Rezaei"},
                    {"Old", "Person", "09121112233"},  // a duplicate of patient b: gets no number
                    {"Sara", "Ahmadi"},
                    {"Reza", "Karimi", "", "", "", "99"},  // patient a holds 99 under another name
                    {"Neda", "Nouri", "", "", "", "=\"0099\""},
                    {"Leila", "Sadeghi", "", "", "", "n/a"}},
                   kMapping);
  // Patient b's 120 is the highest number in use, so numbers are given from 121 on.
  job.existing = {a, b};
  job.giveFileNumbers = true;
  const auto plan = buildPatientImportPlan(job);
  // Row 2 gets 121, row 4 gets 122 and row 7 gets 123, as n/a counts as no number. The duplicate
  // in row 3 takes none, so it leaves no gap.
  EXPECT_EQ(plan.rows[0].fileNumber, QStringLiteral("121"));
  EXPECT_TRUE(plan.rows[0].fileNumberGiven);
  EXPECT_EQ(plan.rows[1].outcome, O::duplicate);
  EXPECT_EQ(plan.rows[1].fileNumber, std::nullopt);
  EXPECT_EQ(plan.rows[2].fileNumber, QStringLiteral("122"));
  // 99 and 0099 are the same number. The warning quotes the cell and names the holder, and the row
  // still keeps its number.
  const PatientImportWarning inUse{K::fileNumberInUse, "99", QStringLiteral("Old One"), std::nullopt};
  EXPECT_EQ(plan.rows[3].warnings, QList<PatientImportWarning>{inUse});
  EXPECT_EQ(plan.rows[3].fileNumber, QStringLiteral("99"));
  EXPECT_FALSE(plan.rows[3].fileNumberGiven);
  // Held by the clinic's patient first, not by the earlier row.
  EXPECT_EQ(plan.rows[4].warnings[0].otherName, QStringLiteral("Old One"));
  EXPECT_EQ(plan.rows[5].fileNumber, QStringLiteral("123"));
  EXPECT_EQ(plan.fileNumbersGiven(), 3);
  EXPECT_EQ(plan.firstFileNumberGiven(), QStringLiteral("121"));
  // Counts the ready rows that bring no number of their own, whether or not one is given to them.
  // It is therefore 3 here and again 3 with giving switched off; the duplicate in row 3 is left
  // out.
  EXPECT_EQ(plan.withoutFileNumberCount(), 3);

  job.giveFileNumbers = false;
  const auto without = buildPatientImportPlan(job);
  EXPECT_EQ(without.rows[0].fileNumber, std::nullopt);
  EXPECT_EQ(without.withoutFileNumberCount(), 3);
  // A number held by an earlier row of the file: named by its row.
  auto rowsOnly = jobOf(kHeader, {{"Ali", "Rezaei", "", "", "", "7"}, {"Sara", "Ahmadi", "", "", "", "007"}}, kMapping);
  // With no clinic patient to name, the warning carries the number of the earlier row instead. 007
  // equals 7.
  EXPECT_EQ(buildPatientImportPlan(rowsOnly).rows[1].warnings,
            (QList<PatientImportWarning>{{K::fileNumberInUse, "007", std::nullopt, 2}}));
}

// A phone another person has is named, as a new patient's form stops on it;
// the row is imported all the same (a household shares a mobile).
TEST(PatientImportPlanTest, PhonesSharedWithAPatientOrAnEarlierRow) {
  Patient b;
  b.id = QStringLiteral("p-b");
  b.firstName = QStringLiteral("Old");
  b.lastName = QStringLiteral("Two");
  b.phoneNumber = QStringLiteral("09121112233");
  auto job = jobOf(kHeader,
                   {{"Mina", "Rahimi", t(u"۰۹۱۲ ۱۱۱ ۲۲۳۳")},  // patient b's phone, in other digits and groups
                    {"Old", "Person", "09121112233"},         // patient b by phone and first name: no second word
                    {"Sara", "Ahmadi", "09351112233"},
                    {"Reza", "Ahmadi", "9351112233"},  // row 4's phone, written without its zero
                    {"Neda", "Nouri", "09111111111"},  // a stand-in number shared by many is no one's
                    {"Leila", "Nouri", "09111111111"},
                    {"Ali", "Karimi", "09127778899"}},
                   kMapping);
  job.existing = {b};
  const auto plan = buildPatientImportPlan(job);
  EXPECT_EQ(plan.rows[0].outcome, O::ready);
  // Phones are compared after normalizing, so Persian digits and spaces make no difference. The
  // first name differs from patient b's, which leaves a warning and no duplicate.
  EXPECT_EQ(plan.rows[0].warnings,
            (QList<PatientImportWarning>{{K::phoneInUse, "09121112233", QStringLiteral("Old Two"), std::nullopt}}));
  EXPECT_EQ(plan.rows[1].outcome, O::duplicate);
  EXPECT_EQ(plan.rows[1].match, M::phoneAndFirstName);
  // A duplicate is not written, and its match already points to the owner of the phone.
  EXPECT_TRUE(plan.rows[1].warnings.isEmpty());
  EXPECT_TRUE(plan.rows[2].warnings.isEmpty());
  EXPECT_EQ(plan.rows[3].outcome, O::ready);
  EXPECT_EQ(plan.rows[3].warnings, (QList<PatientImportWarning>{{K::phoneInUse, "09351112233", std::nullopt, 4}}));
  for (int i : {4, 5, 6}) EXPECT_TRUE(plan.rows[i].warnings.isEmpty()) << i;
  // Rows 2 and 5 carry one warning each.
  EXPECT_EQ(plan.warningCount(), 2);
}

TEST(PatientImportPlanTest, IdsFixedByClinicFileAndRow) {
  auto job = jobOf(kHeader, {{"Ali", "Rezaei"}, {"Sara", "Ahmadi"}, {"0", "x"}}, kMapping);
  const auto first = buildPatientImportPlan(job);
  // Computed apart from this code (uuid5 of the same namespace and name).
  EXPECT_EQ(first.rows[0].id, QStringLiteral("27d75b60-da3f-50ca-b390-2a6ae2dc55dc"));
  EXPECT_EQ(first.rows[1].id, QStringLiteral("a1cc7133-dcad-5c41-9e32-13db07d7f2f5"));
  // These literal ids pin how clinic, hash and row number are joined. If that changed, patients
  // imported earlier would no longer be recognized when their file is read again.
  EXPECT_EQ(importRowId(QStringLiteral("c2"), QString(64, u'0'), 120),
            QStringLiteral("13cc38a5-f9a3-5588-900f-3e20d9356df6"));
  EXPECT_EQ(first.rows[2].id, std::nullopt);
  EXPECT_EQ(buildPatientImportPlan(job), first);

  // Written, then planned again: already imported, whatever the user asks.
  job.existing = {patientFrom(first.rows[0]), patientFrom(first.rows[1])};
  // Both rows are asked for again, yet a row already written must not be written twice, so the
  // override has no effect on it.
  job.importAnyway = {2, 3};
  const auto again = buildPatientImportPlan(job);
  for (int i : {0, 1}) {
    EXPECT_EQ(again.rows[i].outcome, O::duplicate);
    EXPECT_EQ(again.rows[i].match, M::alreadyImported);
    EXPECT_EQ(again.rows[i].matchedPatient->id, *first.rows[i].id);
    EXPECT_FALSE(again.rows[i].importedAnyway);
  }

  // Without a clinic or a file hash there are no ids and nothing is already imported.
  for (auto off : {std::function<void(PatientImportPlanJob&)>([](auto& j) { j.clinicId.clear(); }),
                   std::function<void(PatientImportPlanJob&)>([](auto& j) { j.fileSha256.reset(); })}) {
    auto noIds = job;
    noIds.importAnyway.clear();
    off(noIds);
    const auto plan = buildPatientImportPlan(noIds);
    for (const auto& row : plan.rows) {
      // The existing patients still carry the ids of the first plan, but a row without an id has
      // nothing to compare with them.
      EXPECT_EQ(row.id, std::nullopt);
      EXPECT_NE(row.match, M::alreadyImported);
    }
  }
}

TEST(PatientImportPlanTest, WarningsAndNotesInTheOrderTheyArise) {
  const QStringList header{"Name", "DOB", "Phone", "Emergency", "Email", "Code", "File", "Notes", "Allergies", "Job"};
  const PatientImportMapping mapping{{F::fullName, 0}, {F::dateOfBirth, 1}, {F::phone, 2},      {F::emergencyPhone, 3},
                                     {F::email, 4},    {F::nationalId, 5},  {F::fileNumber, 6}, {F::notes, 7}};
  Patient holder;
  holder.id = QStringLiteral("p-h");
  holder.firstName = QStringLiteral("Old");
  holder.lastName = QStringLiteral("Holder");
  holder.fileNumber = QStringLiteral("5");
  auto job = jobOf(
      header,
      {{"Anna Maria Rossi", "tomorrowish", "09121110000 / 09121110001 / 09121110009 / call me",
        "09121110002 / 09121110003 / 0912", "anna@", "12345", "5", "  line one\nline two  ", "penicillin", "teacher"}},
      mapping);
  job.existing = {holder};
  // Listed out of order on purpose of no effect: the notes below follow the column order,
  // Allergies before Job. Column 0 is mapped to the full name and adds no line.
  job.noteColumns = {9, 8, 0};  // a mapped column is no note column
  const auto row = buildPatientImportPlan(job).rows.at(0);
  // The last word becomes the last name and the words before it the first name. With three words
  // that is a guess, hence the nameSplitCheck warning.
  EXPECT_EQ(row.firstName, QStringLiteral("Anna Maria"));
  EXPECT_EQ(row.lastName, QStringLiteral("Rossi"));
  // Unreadable numbers of both phone columns come before the dropped ones, and within each group
  // the Phone column comes before Emergency. The Emergency column has a readable number of its
  // own, so both extra numbers of the Phone cell are dropped.
  const QList<PatientImportWarning> expected{
      {K::nameSplitCheck, "Anna Maria Rossi", {}, {}}, {K::dateUnreadable, "tomorrowish", {}, {}},
      {K::phoneUnreadable, "call me", {}, {}},         {K::phoneUnreadable, "0912", {}, {}},
      {K::extraPhoneDropped, "09121110001", {}, {}},   {K::extraPhoneDropped, "09121110009", {}, {}},
      {K::extraPhoneDropped, "09121110003", {}, {}},   {K::emailUnreadable, "anna@", {}, {}},
      {K::nationalIdUnreadable, "12345", {}, {}},      {K::fileNumberInUse, "5", QStringLiteral("Old Holder"), {}},
  };
  EXPECT_EQ(row.warnings, expected);
  EXPECT_EQ(row.phone, QStringLiteral("09121110000"));
  EXPECT_EQ(row.emergencyPhone, QStringLiteral("09121110002"));
  // The trimmed Notes cell comes first, then the note columns, then the values that could not be
  // used, in the order of their warnings. The split name and the file number in use add no line,
  // because the draft itself still holds those values.
  EXPECT_EQ(row.notes, QStringLiteral("line one\nline two\nAllergies: penicillin\nJob: teacher\nDOB: tomorrowish\n"
                                      "Phone: call me\nEmergency: 0912\nPhone: 09121110001\nPhone: 09121110009\n"
                                      "Emergency: 09121110003\nEmail: anna@\nCode: 12345"));
}

// A list typed over years, as a new clinic brings it.
TEST(PatientImportPlanTest, AListTypedOverYears) {
  const QStringList header{t(u"Name"), t(u"Mobile"), t(u"Birthday"), t(u"کد ملی"), t(u"شماره پرونده")};
  const QList<QStringList> rows{
      {"DR. ALI REZAEI", "0912 111 2233 / 9124445566", "1365/02/03", "0010000003", t(u"۰۰۱۲۳")},
      {"Sara Ahmadi", "09351112233", "3/2/1990", "", ""},
      {"Ali Rezaei", "", "", "10000003", ""},
      {"Reza Karimi", "", "", "", ""},
  };
  // The mapping is guessed from the same header and rows, so this test runs the whole path from
  // raw cells to plan. Each Name cell has at least two words, which makes the column a full name.
  const PatientImportMapping mapping = guessColumnMapping(header, rows);
  auto job = jobOf(header, rows, mapping);
  job.giveFileNumbers = true;
  const auto plan = buildPatientImportPlan(job);
  // The title is cut off and a name typed in capitals is brought to normal case.
  EXPECT_EQ(plan.rows[0].firstName, QStringLiteral("Ali"));
  EXPECT_EQ(plan.rows[0].lastName, QStringLiteral("Rezaei"));
  EXPECT_EQ(plan.rows[0].phone, QStringLiteral("09121112233"));
  EXPECT_EQ(plan.rows[0].emergencyPhone, QStringLiteral("09124445566"));
  EXPECT_EQ(plan.rows[0].dateOfBirth, JalaliDate({1365, 2, 3}).toDateTime());
  // Persian digits become Latin ones and the leading zeros stay. The numbers given next keep that
  // width: 00123 is followed by 00124.
  EXPECT_EQ(plan.rows[0].fileNumber, QStringLiteral("00123"));
  EXPECT_EQ(plan.rows[1].dateOfBirth, DateTime::local(1990, 2, 3));
  EXPECT_EQ(plan.rows[1].fileNumber, QStringLiteral("00124"));
  // Row 4 lacks the phone and birthday of row 2, but its national id is the same once the lost
  // zeros are back.
  EXPECT_EQ(plan.rows[2].outcome, O::duplicate);
  EXPECT_EQ(plan.rows[2].match, M::nationalId);
  EXPECT_EQ(plan.rows[2].matchedRow, 2);
  // The duplicate above used up no number, so the count goes on from 00124.
  EXPECT_EQ(plan.rows[3].fileNumber, QStringLiteral("00125"));
  EXPECT_TRUE(std::all_of(plan.rows.begin(), plan.rows.end(), [](const auto& r) { return r.warnings.isEmpty(); }));
  EXPECT_EQ(buildPatientImportPlan(job), plan);
}

TEST(PatientImportPlanTest, WorkerPlansAsInline) {
  QList<QStringList> rows;
  // Names and phones repeat every 150 rows while the dates do not keep step. Row 150 of the loop
  // thus has the phone and first name of row 0, which gives the duplicates asked for below.
  for (int i = 0; i < 400; ++i)
    rows.append({QStringLiteral("Name%1").arg(i % 150), QStringLiteral("Family"),
                 QStringLiteral("0912%1").arg(1000000 + i % 150),
                 QStringLiteral("%1/%2/1990").arg(i % 28 + 1).arg(i % 12 + 1)});
  auto job = jobOf(kHeader, rows, kMapping);
  job.giveFileNumbers = true;
  // The worker's result must equal a direct call with the same job, field by field.
  const auto onWorker = test::runTask(planOnWorker(job));
  EXPECT_EQ(onWorker, runPatientImportPlanJob(job));
  EXPECT_GT(onWorker.duplicateCount(), 0);
}

// A file of every kind of row, read in one slice on this thread and in small
// slices over the cores: the same plan, row for row. Rows whose plan hangs on
// earlier rows (repeats, file numbers in use and given) sit across slices.
TEST(PatientImportPlanTest, RowsReadOnTheCoresPlanAsOneSlice) {
  QList<Patient> clinic;
  for (int i = 0; i < 40; ++i) {
    Patient p;
    p.id = QStringLiteral("p-%1").arg(i);
    p.firstName = QStringLiteral("Known%1").arg(i);
    p.lastName = QStringLiteral("Patient");
    p.fileNumber = QString::number(500 + i);
    p.phoneNumber = QStringLiteral("0912%1").arg(3000000 + i);
    clinic.append(p);
  }
  QList<QStringList> rows;
  // Kinds repeat every 9 rows and the number n every 170. As 170 is 18 times 9 plus 8, the rows i
  // and i + 170 share n but differ in kind: 1 gives "DR. NAME1" and 171 gives "Name1". Such pairs
  // lie further apart than the slices of 1, 7 and 64 rows.
  for (int i = 0; i < 900; ++i) {
    const QString n = QString::number(i % 170);
    switch (i % 9) {
      case 0: rows.append({"Name" + n, "Family", QStringLiteral("0912%1").arg(1000000 + i % 170), "1/1/1990"}); break;
      case 1: rows.append({"DR. NAME" + n, "FAMILY", "0912 111 22 / 0935" + n, "31/12/1985", "", "", "x@"}); break;
      case 2:
        // Same name and file number as one of the clinic's patients, so these rows are duplicates
        // of the clinic and not of the file.
        rows.append({"Known" + QString::number(i % 40), "Patient", "", "", "", QString::number(500 + i % 40)});
        break;
      // No first name, so the row cannot be written.
      case 3: rows.append({"", "Nameless", "09121112233"}); break;
      case 4: rows.append({"Name" + n, "Family", "", QStringLiteral("%1/3/1979").arg(i % 28 + 1), "", n}); break;
      case 5:
        // All rows of this kind share one national id, so the later ones repeat the first, and
        // importAnyway cannot lift that match. The shortened phone and the future date add
        // warnings.
        rows.append({"Other" + n, "Person", "1.2E+10", "2090-01-01", "0010000003", "", "o" + n + "@example.com"});
        break;
      case 6: rows.append({"Ali", "Rezaei", "", "13650203", "", QStringLiteral("=\"%1\"").arg(i)}); break;
      case 7:
        // The phone belongs to a clinic patient with another first name, so the match by phone and
        // first name does not apply.
        rows.append({"Neda", "Nouri" + n, QStringLiteral("0912%1").arg(3000000 + i % 40), "", "", "", "",
                     "09351112233 / 0936" + n});
        break;
      // Names made of digits cannot be written either.
      default: rows.append({"123", "456", "", "0/0/0", "", "", "", "", "too", "many"}); break;
    }
  }
  auto job = jobOf(kHeader, rows, kMapping);
  job.existing = clinic;
  job.giveFileNumbers = true;
  job.noteColumns = {8};
  // A step of 13 shares no factor with the 9 kinds, so the overrides fall on every kind of row.
  for (int row = 2; row < 900; row += 13) job.importAnyway.insert(row);
  // A slice as long as the list reads all rows in one go and gives the plan the others are held
  // against.
  const PatientImportPlan alone = buildPatientImportPlan(job, rows.size());
  // These floors keep the comparison meaningful: without many rows of each outcome, equal plans
  // would prove little.
  EXPECT_GT(alone.readyCount(), 100);
  EXPECT_GT(alone.duplicateCount(), 100);
  EXPECT_GT(alone.invalidCount(), 100);
  EXPECT_GT(alone.warningCount(), 100);
  EXPECT_GT(alone.fileNumbersGiven(), 100);
  // At least one row must be written in spite of an earlier row, since that depends on work across
  // slices.
  EXPECT_TRUE(std::any_of(alone.rows.begin(), alone.rows.end(),
                          [](const PatientImportDraft& r) { return r.importedAnyway && r.matchedRow; }));
  // A slice of 1 puts each row on its own, and 1000 is more than the 900 rows, so it covers a
  // slice that is never filled.
  for (const qsizetype slice : {1, 7, 64, 1000}) {
    SCOPED_TRACE(slice);
    const PatientImportPlan sliced = buildPatientImportPlan(job, slice);
    // Stops here when the sizes differ, as the loop below indexes both lists.
    ASSERT_EQ(sliced.rows.size(), alone.rows.size());
    for (qsizetype i = 0; i < alone.rows.size(); ++i) ASSERT_EQ(sliced.rows[i], alone.rows[i]) << "row " << i + 2;
  }
  EXPECT_EQ(buildPatientImportPlan(job), alone);
  // The counts taken with the plan are those of its rows counted afresh.
  ASSERT_TRUE(alone.tally);
  // The same rows without a tally, so counted() has to go through them.
  const PatientImportPlan byHand{alone.rows, std::nullopt};
  EXPECT_FALSE(byHand.tally);
  EXPECT_EQ(alone.counted(), byHand.counted());
  // Each row has exactly one outcome, so the three counts add up to the number of rows.
  EXPECT_EQ(alone.readyCount() + alone.duplicateCount() + alone.invalidCount(), 900);
}

// Has the signature of a planner, so it can take the place of the real one on the worker.
PatientImportPlan throwingPlanner(const PatientImportPlanJob&) { throw AppException(QStringLiteral("plan broke")); }

TEST(PatientImportPlanTest, AnErrorOnTheWorkerArrivesAsAnError) {
  // The exception is thrown on the worker and has to reach the waiting side with its type intact.
  EXPECT_THROW(test::runTask(planOnWorker(jobOf(kHeader, {{"Ali", "Rezaei"}}, kMapping), &throwingPlanner)),
               AppException);
}

TEST(PatientImportPlanTest, RowsToSave) {
  // One row of each sort: ready, a repeat by name alone, one without a last name, and one whose
  // phone 12 cannot be read.
  const auto plan = planOf({{"Ali", "Rezaei"}, {"Ali", "Rezaei"}, {"Sara"}, {"Reza", "Karimi", "12"}});
  // A ready row without warnings needs no second look, so it is not among the rows to save.
  EXPECT_FALSE(importRowToSave(plan.rows[0]));
  EXPECT_TRUE(importRowToSave(plan.rows[1]));  // a duplicate
  EXPECT_TRUE(importRowToSave(plan.rows[2]));  // invalid
  EXPECT_TRUE(importRowToSave(plan.rows[3]));  // ready with a warning
  EXPECT_TRUE(importHasRowsToSave(plan));
  EXPECT_FALSE(importHasRowsToSave(planOf({{"Ali", "Rezaei"}})));
  // No plan yet means no rows to save.
  EXPECT_FALSE(importHasRowsToSave(std::nullopt));
  EXPECT_TRUE(namesMapped({{F::fullName, 0}}));
  EXPECT_TRUE(namesMapped({{F::firstName, 0}, {F::lastName, 1}}));
  // A first name without a last name column is not enough, since every row would lack its last
  // name.
  EXPECT_FALSE(namesMapped({{F::firstName, 0}}));
}

TEST(PatientImportPlanTest, ReadyRowsBecomePatients) {
  const QStringList header{"First", "Last", "Sex", "Emergency", "Notes", "Known as", "Referred by"};
  const PatientImportMapping mapping{{F::firstName, 0},      {F::lastName, 1}, {F::sex, 2},
                                     {F::emergencyPhone, 3}, {F::notes, 4},    {F::preferredName, 5},
                                     {F::referralSource, 6}};
  auto job = jobOf(header, {{"Ali", "Rezaei", t(u"مرد"), "09121112233", "allergic", "Ali Jan", "Instagram"}}, mapping);
  const DateTime at = DateTime::local(2026, 6, 15, 9);
  // The creation time is passed in, so the patient's createdAt can be compared exactly.
  const Patient p = importedPatient(buildPatientImportPlan(job).rows[0], at);
  // The first row under the header is row 2, and the patient takes over the id fixed in the plan.
  EXPECT_EQ(p.id, importRowId(QStringLiteral("clinic-1"), kSha, 2));
  EXPECT_EQ(p.sex, PatientSex::male);
  EXPECT_EQ(p.emergencyContactPhone, QStringLiteral("09121112233"));
  EXPECT_EQ(p.medicalHistoryNotes, QStringLiteral("allergic"));
  EXPECT_EQ(p.preferredName, QStringLiteral("Ali Jan"));
  EXPECT_EQ(p.referralSource, QStringLiteral("Instagram"));
  EXPECT_EQ(p.status, PatientStatus::active);
  EXPECT_EQ(p.createdAt, at);
  // Without ids each written patient gets a new random one.
  job.clinicId.clear();
  const auto row = buildPatientImportPlan(job).rows[0];
  // The draft has no id here, so converting the same row twice gives two patients. With an id in
  // the draft, both would get the same one.
  const QString a = importedPatient(row, at).id, b = importedPatient(row, at).id;
  EXPECT_NE(a, b);
  EXPECT_FALSE(QUuid::fromString(a).isNull());
}

}  // namespace
}  // namespace qiv
