/*
 * Checks the wording of the patient import's messages in English and Persian: file errors, stop
 * reasons, row warnings, matches, problems and field labels. Each expected text is asked of a
 * function that takes the language as its first argument, so no window or stored data is needed.
 * The last test puts these pieces together: hand-built drafts become a plan, the plan's rows
 * become reasons, and the reasons end up in a CSV that is parsed again to compare its cells.
 */
#include "presentation/features/patients/import/import_texts.h"

#include "core/utils/csv_table.h"
#include "l10n/app_localizations.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

const AppLocalizations& en() { return lookupAppLocalizations(QLocale(QLocale::English)); }
const AppLocalizations& fa() { return lookupAppLocalizations(QLocale(QLocale::Persian)); }
// Takes UTF-16 literals so that Persian letters and invisible direction marks reach the comparison
// exactly as written. The marks are spelled as escapes because they would not be seen in the
// source.
QString s(const char16_t* text) { return QString::fromUtf16(text); }

TEST(ImportTextsTest, FileErrors) {
  // A name of bidi marks only falls back to "this file".
  EXPECT_TRUE(importFileErrorText(en(), PatientImportFileError::empty, s(u"\u2066\u202b\u2069"), {})
                  .startsWith(u"This file has"));
  EXPECT_TRUE(importFileErrorText(fa(), PatientImportFileError::empty, QString(), {}).startsWith(s(u"این فایل هیچ")));
  // A Persian name stays one left-to-right piece inside the English sentence.
  EXPECT_EQ(importFileErrorText(en(), PatientImportFileError::empty, s(u"بیماران.xlsx"), {}),
            s(u"\u2066بیماران.xlsx\u2069 has no rows in it."));
  EXPECT_TRUE(importFileErrorText(en(), PatientImportFileError::tooLarge, "a.csv", {}).contains(u"larger than 20 MB"));
  EXPECT_TRUE(importFileErrorText(fa(), PatientImportFileError::tooLarge, "a.csv", {})
                  .contains(s(u"بزرگ‌تر از ۲۰ مگابایت")));
  // A small workbook that unpacks past its limits and an OpenDocument sheet have their own words.
  const QString bomb = importFileErrorText(en(), PatientImportFileError::workbookTooLarge, "a.xlsx", {});
  EXPECT_TRUE(bomb.contains(u"unpacks to far more")) << bomb.toStdString();
  EXPECT_FALSE(bomb.contains(u"MB"));
  EXPECT_TRUE(importFileErrorText(en(), PatientImportFileError::openDocument, "a.ods", {})
                  .contains(u"is an OpenDocument spreadsheet (.ods)"));
  EXPECT_TRUE(importFileErrorText(en(), PatientImportFileError::openDocument, "a.ods", {}).contains(u".xlsx"));
  EXPECT_TRUE(importFileErrorText(fa(), PatientImportFileError::openDocument, "a.ods", {})
                  .contains(s(u"صفحه‌گستردهٔ OpenDocument")));
  // The last argument is the file row, and it is shown in the sentence's own digits: 34 becomes
  // ۳۴. The call without a row further down gets a sentence that starts with the file name
  // instead.
  EXPECT_TRUE(
      importFileErrorText(fa(), PatientImportFileError::unclosedQuote, "a.csv", 34).startsWith(s(u"در سطر ۳۴ از")));
  const QString noRow = importFileErrorText(en(), PatientImportFileError::unclosedQuote, "a.csv", {});
  EXPECT_TRUE(noRow.startsWith(s(u"\u2066a.csv\u2069 has a quotation mark (\") that never closes")));
  // Every error has its own text in both languages, and no placeholder is left.
  for (const auto& l10n : {&en(), &fa()}) {
    QSet<QString> seen;
    // Walks the enum's own list of entries, so a new error is tested here as soon as it is listed.
    for (const auto& entry : EnumCodes<PatientImportFileError>::entries) {
      const QString text = importFileErrorText(*l10n, entry.value, "x{n}.csv", 3);
      // The check looks for "{n}" followed by a space because the name "x{n}.csv" itself holds
      // "{n}" followed by a dot. A bare "{n}" would match the name and fail every text.
      EXPECT_FALSE(text.contains(u"{file}") || text.contains(u"{n} ")) << text.toStdString();
      EXPECT_TRUE(text.contains(u"x{n}.csv")) << text.toStdString();  // a brace in the name is no placeholder
      seen.insert(text);
    }
    // Two errors with the same words would fall together in the set and make it smaller. The
    // number has to be raised when an error is added to the enum.
    EXPECT_EQ(seen.size(), 9);
  }
}

TEST(ImportTextsTest, StopsWarningsMatchesProblemsAndLabels) {
  // Without a stop reason there is no text, even though 3 of 5 looks like an unfinished run.
  EXPECT_EQ(importStopText(en(), std::nullopt, 3, 5), std::nullopt);
  EXPECT_EQ(importStopText(en(), PatientImportStopReason::cancelled, 400, 450), s(u"Stopped after 400 of 450 rows."));
  EXPECT_EQ(importStopText(fa(), PatientImportStopReason::cancelled, 3, 5), s(u"پس از ۳ سطر از ۵ سطر متوقف شد."));
  EXPECT_TRUE(importStopText(en(), PatientImportStopReason::clinicChanged, 0, 0)->contains(u"another clinic"));

  using K = PatientImportWarningKind;
  // The braces hold the kind, the value as read, the name of the stored patient it clashes with,
  // and the file row it clashes with. The last two stay empty when the warning concerns the value
  // alone.
  EXPECT_EQ(importWarningText(en(), {K::phoneUnreadable, "0912", {}, {}}),
            s(u"Couldn't read the phone number \u20680912\u2069 — kept in the notes"));
  EXPECT_EQ(importWarningText(en(), {K::fileNumberInUse, "12", QStringLiteral("Old One"), {}}),
            s(u"Same file number \u206812\u2069 as \u2068Old One\u2069, under another name — the number is kept"));
  EXPECT_EQ(
      importWarningText(fa(), {K::fileNumberInUse, "12", {}, 7}),
      s(u"شماره پرونده‌اش، \u206812\u2069، با سطر ۷ یکی است اما نامش فرق دارد؛ همین شماره ثبت می‌شود"));
  // With neither a name nor a row the sentence still takes its row form and shows 0, so a caller
  // has to fill in one of the two.
  EXPECT_TRUE(importWarningText(en(), {K::fileNumberInUse, "12", {}, {}}).contains(u"as row 0,"));
  // A shared phone reads grouped, in the sentence's digits.
  EXPECT_EQ(
      importWarningText(en(), {K::phoneInUse, "09121112233", QStringLiteral("Old One"), {}}),
      s(u"Same phone number \u20660912 111 2233\u2069 as \u2068Old One\u2069, under another name — both keep it"));
  EXPECT_EQ(importWarningText(fa(), {K::phoneInUse, "09121112233", {}, 4}),
            s(u"شماره تلفنش، \u2066۰۹۱۲ ۱۱۱ ۲۲۳۳\u2069، با سطر ۴ یکی است اما نامش فرق دارد؛ هر دو همین شماره را نگه "
              u"می‌دارند"));
  // Passes neither name nor row, the barest input a warning can have, to see that no kind leaves a
  // placeholder standing.
  for (const auto& entry : EnumCodes<PatientImportWarningKind>::entries)
    EXPECT_FALSE(importWarningText(fa(), {entry.value, "v", {}, {}}).contains(u'{'));

  // The third argument is the other party already worded by the caller, "row 12" here. Without a
  // match kind the text only says that the row looks like it.
  EXPECT_EQ(importMatchText(en(), PatientImportMatch::nationalId, "row 12"), s(u"Same national ID as row 12"));
  EXPECT_EQ(importMatchText(fa(), std::nullopt, s(u"سطر ۱۲")), s(u"شبیه سطر ۱۲ است"));
  EXPECT_EQ(importProblemText(fa(), PatientImportProblem::missingFirstName), s(u"نام ندارد"));
  QSet<QString> labels;
  for (int f = 0; f < kPatientImportFieldCount; ++f)
    labels.insert(patientImportFieldLabel(fa(), patientImportFieldAt(f)));
  // Two fields sharing a label could not be told apart in the column pickers; here they would make
  // the set smaller than the field count.
  EXPECT_EQ(labels.size(), kPatientImportFieldCount);
  EXPECT_EQ(patientImportFieldLabel(en(), PatientImportField::fullName), s(u"Full name (one column)"));
}

// Sets only the row, the outcome and a name. Each case adds the match, problem or warning it is
// about.
PatientImportDraft draftOf(int row, PatientImportOutcome outcome) {
  PatientImportDraft d;
  d.row = row;
  d.outcome = outcome;
  d.firstName = QStringLiteral("Ali");
  d.lastName = QStringLiteral("Rezaei");
  return d;
}

TEST(ImportTextsTest, ReasonsAndTheProblemRowsFile) {
  PatientImportDraft repeat = draftOf(13, PatientImportOutcome::duplicate);
  repeat.match = PatientImportMatch::nameAndBirthday;
  repeat.matchedRow = 12;
  repeat.warnings = {{PatientImportWarningKind::phoneUnreadable, "0912", {}, {}}};
  // One line for each finding, the match first and the warnings after it. The number stands here
  // without the direction marks that importWarningText puts around it.
  EXPECT_EQ(importRowReason(en(), repeat),
            s(u"Same name and date of birth as row 12\nCouldn't read the phone number 0912 — kept in the notes"));
  EXPECT_EQ(importRowReason(fa(), repeat).section(u'\n', 0, 0), s(u"نام و تاریخ تولدش با سطر ۱۲ یکی است"));

  // A duplicate of a stored patient carries matchedPatient instead of matchedRow, and the reason
  // then gives the patient's name where the other one gave a row.
  PatientImportDraft ofPatient = draftOf(3, PatientImportOutcome::duplicate);
  ofPatient.match = PatientImportMatch::nameOnly;
  Patient matched;
  matched.firstName = s(u"علی");
  matched.lastName = s(u"رضایی");
  ofPatient.matchedPatient = matched;
  EXPECT_EQ(importRowReason(en(), ofPatient), s(u"Same name as علی رضایی"));
  PatientImportDraft invalid = draftOf(4, PatientImportOutcome::invalid);
  invalid.problem = PatientImportProblem::missingLastName;

  PatientImportPlan plan;
  plan.rows = {draftOf(2, PatientImportOutcome::ready), ofPatient, invalid, repeat};
  const QStringList header{"First", "Last"};
  const QList<QStringList> rows{{"Ali", "Rezaei"}, {"Ali", "Rezaei", "extra"}, {"=1+1"}};
  // The list {2, 3, 4} gives the file row of each entry in rows by position, so the draft for row
  // 4 finds the cells {"=1+1"}.
  const QString csv = importProblemRowsCsv(en(), header, plan, {2, 3, 4}, rows);
  const auto table = parseCsvTable(csv, false);
  // The header and three rows: the draft for row 2 is ready and is left out.
  ASSERT_EQ(table.rows.size(), 4);
  EXPECT_EQ(table.rows[0], (QStringList{"First", "Last", "Reason"}));
  // The row is longer than the header and keeps its third cell, so the reason comes fourth.
  EXPECT_EQ(table.rows[1], (QStringList{"Ali", "Rezaei", "extra", s(u"Same name as علی رضایی")}));
  // The apostrophe makes a spreadsheet show =1+1 as text instead of working it out. The row had
  // one cell under two headings, so an empty one is added to bring the reason under its own
  // heading.
  EXPECT_EQ(table.rows[2], (QStringList{"'=1+1", "", "No last name"}));
  // Row 13 has no source row left: only empty cells and its reason.
  EXPECT_EQ(table.rows[3].mid(0, 2), (QStringList{"", ""}));
  EXPECT_TRUE(csv.endsWith(u"\r\n"));
  // Only the added heading follows the language; the file's own headings are copied as they were.
  EXPECT_TRUE(importProblemRowsCsv(fa(), header, plan, {}, {}).startsWith(s(u"First,Last,علت\r\n")));
}

}  // namespace
}  // namespace qiv
