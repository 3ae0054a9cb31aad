/*
 * Checks how the headers of a spreadsheet are matched to patient fields. A header is cut into word
 * tokens, the tokens are scored against the aliases of one field, and the scores of the fields
 * over the columns are settled into one mapping. The tests climb that path step by step, so a
 * change in tokenizing can show up in the scores and mappings below it. Sample rows enter at the
 * last step, where they decide whether a Name column holds full names or first names.
 */
#include "domain/patients/import/import_columns.h"

#include "domain/patients/import/import_dates.h"
#include "domain/patients/import/import_vocabulary.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::patient_import {
namespace {

using F = PatientImportField;

// Tokenizes before scoring, so the tables can hold headers as typed. An empty result means the
// field does not claim the header, which differs from a low score such as 40 for Birthplace.
std::optional<int> scoreOf(F field, const QString& header) {
  const auto score = scoreHeader(field, headerTokens(header));
  return score ? std::optional(score->score) : std::nullopt;
}

TEST(ImportColumnsTest, HeaderTokens) {
  // Tokens are lower case and split at a change of case, an underscore or a space. The # sign
  // becomes the word number, while No. just loses its dot.
  EXPECT_EQ(headerTokens(u"FirstName"), (QStringList{"first", "name"}));
  EXPECT_EQ(headerTokens(u"first_name"), (QStringList{"first", "name"}));
  EXPECT_EQ(headerTokens(u"Chart #"), (QStringList{"chart", "number"}));
  EXPECT_EQ(headerTokens(u"Mobile No."), (QStringList{"mobile", "no"}));
  // The zero-width non-joiner splits words as a space would.
  EXPECT_EQ(headerTokens(QString::fromUtf16(u"نام\u200cخانوادگی")),
            (QStringList{QString::fromUtf16(u"نام"), QString::fromUtf16(u"خانوادگی")}));
  // Arabic kaf and yeh become their Persian forms, so either keyboard gives the same tokens.
  EXPECT_EQ(headerTokens(QString::fromUtf16(u"كد ملي")),
            (QStringList{QString::fromUtf16(u"کد"), QString::fromUtf16(u"ملی")}));
  // A longer word such as referr matches the start of a token, but no must be the whole token, or
  // Notes would pass for a number column.
  EXPECT_TRUE(hasWord({"referral", "source"}, std::array<QStringView, 1>{u"referr"}));
  EXPECT_TRUE(hasWord({"allergy"}, std::array<QStringView, 1>{u"allerg"}));
  EXPECT_FALSE(hasWord({"notes"}, std::array<QStringView, 1>{u"no"}));
  EXPECT_TRUE(hasWord({"no"}, std::array<QStringView, 1>{u"no"}));
  // The run has to be consecutive and in order. Other tokens may stand before and after it.
  EXPECT_TRUE(containsRun({"the", "first", "name", "x"}, {"first", "name"}));
  EXPECT_FALSE(containsRun({"name", "first"}, {"first", "name"}));
}

TEST(ImportColumnsTest, Scores) {
  struct Case {
    F field;
    const char16_t* header;
    std::optional<int> score;
  };
  // Scores rank columns against each other: Mobile at 115 beats Phone at 100, and Patient First
  // Name falls to 80 for its extra word. An empty score bars the field from the column altogether,
  // so Father Name goes to none of the three name fields even when no better header exists.
  const Case cases[] = {
      {F::phone, u"Mobile No.", 75},
      {F::phone, u"Home Phone", 45},
      {F::phone, u"Phone", 100},
      {F::phone, u"Mobile", 115},
      {F::emergencyPhone, u"Phone 2", 100},
      {F::phone, u"Phone 2", 60},
      {F::firstName, u"Father Name", std::nullopt},
      {F::lastName, u"Father Name", std::nullopt},
      {F::fullName, u"Father Name", std::nullopt},
      {F::nationalId, u"Patient ID", std::nullopt},
      {F::fileNumber, u"Patient ID", 100},
      {F::phone, u"شماره", 70},
      {F::phone, u"شماره بیمار", std::nullopt},
      {F::firstName, u"First Name", 100},
      {F::firstName, u"FirstName", 100},
      {F::firstName, u"first_name", 100},
      {F::firstName, u"First Name (Father)", std::nullopt},
      {F::lastName, u"First Name (Father)", std::nullopt},
      {F::firstName, u"Patient First Name", 80},
      {F::lastName, u"Family", 70},
      {F::firstName, u"fname", 100},
      {F::firstName, u"fname2", std::nullopt},
      {F::dateOfBirth, u"Place of Birth", std::nullopt},
      {F::dateOfBirth, u"Birthplace", 40},
      {F::dateOfBirth, u"DateOfBirth", 100},
      {F::dateOfBirth, u"تاریخ تولد", 100},
      {F::fileNumber, u"شماره پرونده", 100},
      {F::phone, u"شماره پرونده", std::nullopt},
      {F::email, u"E-mail", 100},
      {F::notes, u"Medical History", 100},
      {F::firstName, u"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scoreOf(c.field, QString::fromUtf16(c.header)), c.score)
        << enumName(c.field).toStdString() << " " << QString::fromUtf16(c.header).toStdString();
  // A generic alias gives way to a plain one of the same score.
  EXPECT_EQ(scoreHeader(F::firstName, headerTokens(u"Name")), (HeaderScore{true, 100}));
  EXPECT_EQ(scoreHeader(F::firstName, headerTokens(u"First")), (HeaderScore{false, 100}));
}

TEST(ImportColumnsTest, AliasTable) {
  // The counts follow the order of patientImportFieldAt. A new alias changes its field's count and
  // the total of 175 below.
  const int counts[kPatientImportFieldCount] = {16, 13, 11, 15, 10, 4, 23, 8, 13, 10, 12, 25, 15};
  int total = 0;
  for (int f = 0; f < kPatientImportFieldCount; ++f) {
    EXPECT_EQ(int(headerAliases(patientImportFieldAt(f)).size()), counts[f]) << f;
    total += int(headerAliases(patientImportFieldAt(f)).size());
    // A header that is exactly an alias scores for its field (no veto of its own field stops it).
    for (const HeaderAlias& a : headerAliases(patientImportFieldAt(f)))
      EXPECT_GE(scoreOf(patientImportFieldAt(f), a.text.toString()).value_or(0), 70) << a.text.toString().toStdString();
  }
  EXPECT_EQ(total, 175);
  EXPECT_EQ(commonNameVetoes().size(), 52u);
  EXPECT_EQ(noteWords().size(), 56u);
}

TEST(ImportColumnsTest, MappingGuessed) {
  // Two of three cells here have more than one word, but one of three in oneWord, so the same Name
  // header maps to the full name for the first list and to the first name for the second.
  const QList<QStringList> fullNames{{"Ali Rezaei"}, {"DR. SARA AHMADI"}, {"Cher"}};
  const QList<QStringList> oneWord{{"Ali"}, {"Sara"}, {"Reza Karimi"}};
  EXPECT_EQ(guessColumnMapping({"Name"}, fullNames), (PatientImportMapping{{F::fullName, 0}}));
  EXPECT_EQ(guessColumnMapping({"Name"}, oneWord), (PatientImportMapping{{F::firstName, 0}}));
  // A Last Name column settles it before the samples do: Name is then the first name, although the
  // cells look like full names.
  EXPECT_EQ(guessColumnMapping({"Name", "Last Name"}, fullNames),
            (PatientImportMapping{{F::firstName, 0}, {F::lastName, 1}}));
  EXPECT_EQ(guessColumnMapping({"Name"}, {}), (PatientImportMapping{{F::fullName, 0}}));

  const QStringList header{"Phone",   "Mobile", "First Name", "Surname", "DOB",
                           "File No", "Notes",  "Allergies",  "Chart No"};
  const PatientImportMapping mapping = guessColumnMapping(header, {});
  EXPECT_EQ(
      mapping,
      (PatientImportMapping{
          {F::phone, 1}, {F::firstName, 2}, {F::lastName, 3}, {F::dateOfBirth, 4}, {F::fileNumber, 5}, {F::notes, 6}}));
  // The Phone column is left over and is a note column; a second file-number column is not.
  EXPECT_EQ(guessNoteColumns(header, mapping), (QSet<int>{0, 7}));

  // Equal scores: the earlier field on one column, the leftmost column for one field.
  EXPECT_EQ(guessColumnMapping({"Tel", "Tel"}, {}), (PatientImportMapping{{F::phone, 0}}));
  const QStringList persian{QString::fromUtf16(u"نام"), QString::fromUtf16(u"نام خانوادگی"),
                            QString::fromUtf16(u"شماره"), QString::fromUtf16(u"کد ملی")};
  EXPECT_EQ(guessColumnMapping(persian, {}),
            (PatientImportMapping{{F::firstName, 0}, {F::lastName, 1}, {F::phone, 2}, {F::nationalId, 3}}));
}

}  // namespace
}  // namespace qiv::patient_import
