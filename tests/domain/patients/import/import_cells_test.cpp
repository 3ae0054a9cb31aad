/*
 * Checks how raw spreadsheet cells become names, phone numbers, national ids and emails during a
 * patient import. Text is first cleaned of marks and tested for "no value", and then the reader
 * for its kind takes over. Readers return a value, a warning that quotes the cell, or neither when
 * the cell is effectively blank. The last test guards the word lists those readers compare
 * against.
 */
#include "domain/patients/import/import_cells.h"

#include "core/utils/search_text.h"
#include "domain/patients/import/import_vocabulary.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::patient_import {
namespace {

QString s(const char16_t* text) { return QString::fromUtf16(text); }

TEST(ImportCellsTest, CleaningAndNoValue) {
  // Tab, control character and line break between the words collapse into one space, and the
  // direction marks and the byte order mark disappear.
  EXPECT_EQ(cleanCell(u"\u200e\u2067  Ali\t\u0007 \n Reza \u2069\ufeff"), s(u"Ali Reza"));
  EXPECT_EQ(cleanCell(u"\u200e\u200f\u2066\u202b"), QString());
  EXPECT_EQ(cleanCell(u"نیم\u200cفاصله"), s(u"نیم\u200cفاصله"));  // the non-joiner is no mark
  struct Case {
    const char16_t* text;
    bool noValue;
  };
  // The whole cell must amount to nothing: punctuation alone does, and so does a single zero in
  // either script. "00" and "-5" are kept as content, as is a longer phrase like "none yet".
  const Case cases[] = {{u"", true},        {u"---", true},  {u"_ . –", true}, {u"N/A", true},
                        {u"نامعلوم", true}, {u"NULL", true}, {u"۰", true},     {u"0", true},
                        {u"00", false},     {u"Ali", false}, {u"-5", false},   {u"none yet", false}};
  for (const Case& c : cases) EXPECT_EQ(isNoValue(c.text), c.noValue) << s(c.text).toStdString();
  // A name of "0" stays "0" (the plan calls it unreadable); other no-value names are empty.
  EXPECT_EQ(cleanName(u"0"), s(u"0"));
  EXPECT_EQ(cleanName(u" N/A "), QString());
  EXPECT_EQ(cleanName(u"\u200f\u200e"), QString());
}

TEST(ImportCellsTest, NumbersUnwrapped) {
  // Spreadsheets keep leading zeros by holding a number as text, as a quoted formula or after an
  // apostrophe. These wrappers come off and the zeros stay.
  const std::pair<const char16_t*, const char16_t*> cases[] = {{u"=\"09121112233\"", u"09121112233"},
                                                               {u"'0012", u"0012"},
                                                               {u" \"12\" ", u"12"},
                                                               {u"= '5'", u"5"},
                                                               {u"12", u"12"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(unwrapNumber(in), s(out)) << s(in).toStdString();
  // A decimal comma, a small "e" and signs are accepted. The second list shows what is required: a
  // digit before the exponent, one after the decimal mark, digits in the exponent and no space
  // inside.
  for (const char16_t* sci : {u"9.12E+09", u"9,12e9", u"-1E-3", u"12e5"}) EXPECT_TRUE(isScientificNumber(sci));
  for (const char16_t* plain : {u"912", u"e9", u"1.E5", u"9.12E", u"0912 E5"}) EXPECT_FALSE(isScientificNumber(plain));
}

TEST(ImportCellsTest, ShoutingUndoneAndTitlesStripped) {
  // Roman numerals such as III and IV stay in capitals, and a new capital follows an apostrophe,
  // hyphen or dot. One small letter anywhere leaves the whole text alone.
  const std::pair<const char16_t*, const char16_t*> unshouted[] = {
      {u"ALI REZAEI", u"Ali Rezaei"},
      {u"AB'CD-EF III", u"Ab'Cd-Ef III"},
      {u"O’NEIL.JR", u"O’Neil.Jr"},
      {u"JOHN SMITH IV", u"John Smith IV"},
      {u"McDONALD", u"McDONALD"},  // a lower-case letter: typed on purpose
      {u"A", u"A"},                // a single capital
      {u"علی رضایی", u"علی رضایی"},
  };
  for (const auto& [in, out] : unshouted) EXPECT_EQ(unshout(s(in)), s(out)) << s(in).toStdString();

  // Titles come off one after another, but the last word is never taken, so "Dr" alone survives.
  // They match as whole words, which is why "Drake" is untouched.
  const std::pair<const char16_t*, const char16_t*> stripped[] = {
      {u"Dr. Ali", u"Ali"},          {u"Mr Mrs Sara", u"Sara"}, {u"Dr", u"Dr"},
      {u"آقای علی", u"علی"},         {u"دکتر", u"دکتر"},        {u"Drake Bell", u"Drake Bell"},
      {u"سرکار خانم مریم", u"مریم"},
  };
  for (const auto& [in, out] : stripped) EXPECT_EQ(stripTitles(s(in)), s(out)) << s(in).toStdString();
}

TEST(ImportCellsTest, FullNamesSplit) {
  struct Case {
    const char16_t* text;
    SplitName split;
  };
  // Text before a comma is the family name, unless a suffix like "JR" follows the comma. The flag
  // is true where three plain words leave the split open and the last one is taken as the family
  // name. Known particles, surname endings and lineage prefixes settle it: "van Dijk" stays
  // together and the flag stays false.
  const Case cases[] = {
      {u"Ali Rezaei", {s(u"Ali"), s(u"Rezaei"), false}},
      {u"DR. ALI REZAEI", {s(u"Ali"), s(u"Rezaei"), false}},
      {u"Rezaei, Ali", {s(u"Ali"), s(u"Rezaei"), false}},
      {u"رضایی، علی", {s(u"علی"), s(u"رضایی"), false}},
      {u"Smith, Mr John", {s(u"John"), s(u"Smith"), false}},
      {u"John Smith, JR", {s(u"John"), s(u"Smith"), false}},
      {u"John Paul Smith, Jr.", {s(u"John Paul"), s(u"Smith"), true}},
      {u"علی حسین زاده", {s(u"علی"), s(u"حسین زاده"), false}},
      {u"Jan van Dijk", {s(u"Jan"), s(u"van Dijk"), false}},
      {u"Anna Maria Rossi", {s(u"Anna Maria"), s(u"Rossi"), true}},
      {u"سید علی رضایی", {s(u"سید علی"), s(u"رضایی"), false}},
      {u"محمد علی ملک پور", {s(u"محمد علی"), s(u"ملک پور"), false}},
      {u"Cher", {s(u"Cher"), QString(), false}},
      {u"n/a", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitName(c.text), c.split) << s(c.text).toStdString();
}

TEST(ImportCellsTest, PhonesSplitAndRead) {
  struct Case {
    const char16_t* cell;
    bool persianFirst;
    QStringList numbers;
    QList<PatientImportWarning> warnings;
  };
  using K = PatientImportWarningKind;
  // With persianFirst, ten digits starting with 9 get their zero back, and a bracketed mobile is
  // put in the stored form. Without it both stay as typed, but a +98 prefix still marks an Iranian
  // mobile. An unreadable part gets its own warning, whereas a "no value" part is dropped
  // silently.
  const Case cases[] = {
      {u"0912 111 2233 / 9124445566", true, {s(u"09121112233"), s(u"09124445566")}, {}},
      // Mobiles are stored in the app's one form; landlines and other countries' numbers as typed.
      {u"00989216833387", true, {s(u"09216833387")}, {}},
      {u"(0921) 683-3387", true, {s(u"09216833387")}, {}},
      {u"+98 (921) 683-3387", false, {s(u"09216833387")}, {}},
      {u"(0921) 683-3387", false, {s(u"(0921) 683-3387")}, {}},
      {u"+1 415 555 0100", true, {s(u"+1 415 555 0100")}, {}},
      {u"9124445566", true, {s(u"09124445566")}, {}},
      {u"9124445566", false, {s(u"9124445566")}, {}},
      {u"۰۹۱۲۱۱۱۲۲۳۳ و 021-88776655", true, {s(u"09121112233"), s(u"021-88776655")}, {}},
      {u"021 / 88776655", false, {s(u"021 88776655")}, {}},
      {u"09121112233 09124445566", true, {s(u"09121112233"), s(u"09124445566")}, {}},
      {u"=\"09121112233\"", true, {s(u"09121112233")}, {}},
      {u"9.12111E+09", true, {}, {{K::phoneShortenedByExcel, s(u"9.12111E+09"), {}, {}}}},
      {u"0912111223 ; call after 5",
       true,
       {},
       {{K::phoneUnreadable, s(u"0912111223"), {}, {}}, {K::phoneUnreadable, s(u"call after 5"), {}, {}}}},
      {u"09121112233 | ندارد", true, {s(u"09121112233")}, {}},
      {u"  --  ", true, {}, {}},
  };
  // Short parts join the next until they hold a number's seven digits.
  EXPECT_EQ(splitPhones(u"021 / 88 / 776655 / 12"), (QStringList{"021 88 776655", "12"}));
  for (const Case& c : cases) {
    const PhoneCell read = readPhones(c.cell, c.persianFirst);
    EXPECT_EQ(read.numbers, c.numbers) << s(c.cell).toStdString();
    EXPECT_EQ(read.warnings, c.warnings) << s(c.cell).toStdString();
  }
}

TEST(ImportCellsTest, NationalIdsAndCheckDigit) {
  // The first nine digits are weighted 10 down to 2 and summed modulo 11. Here the sum is 8 and 11
  // - 8 gives the final 3. For 1234567008 the sum is 168, the remainder 3 and the check digit 8.
  EXPECT_TRUE(vozeNationalIdValid(u"0010000003"));
  EXPECT_TRUE(vozeNationalIdValid(u"1234567008"));
  EXPECT_FALSE(vozeNationalIdValid(u"1234567009"));
  EXPECT_FALSE(vozeNationalIdValid(u"123456700"));
  EXPECT_FALSE(vozeNationalIdValid(u"12345670a8"));
  struct Case {
    const char16_t* cell;
    bool persianFirst;
    std::optional<QString> id;
    bool warned;
  };
  // Padding is accepted only when the check digit confirms it. 10000003 becomes 0010000003, which
  // passes, but 0012345678 would need a 9 at the end, so the eight digits stay. Without
  // persianFirst, hyphens are removed and letters may remain, but a text without digits gives a
  // warning.
  const Case cases[] = {
      {u"10000003", true, s(u"0010000003"), false},    // zeros lost by the spreadsheet, put back
      {u"12345678", true, s(u"12345678"), false},      // the padded form fails its check: kept as read
      {u"۱۲۳۴۵۶۷۰۰۹", true, s(u"1234567009"), false},  // ten digits need no check digit here
      {u"12345678901", true, std::nullopt, true},     {u"1.23E+09", true, std::nullopt, true},
      {u"ندارد", true, std::nullopt, false},          {u"123-45-6789", false, s(u"123456789"), false},
      {u"P1234567", false, s(u"P1234567"), false},    {u"none known", false, std::nullopt, true},
  };
  for (const Case& c : cases) {
    const ReadValue read = readNationalId(c.cell, c.persianFirst);
    EXPECT_EQ(read.value, c.id) << s(c.cell).toStdString();
    EXPECT_EQ(read.warning.has_value(), c.warned) << s(c.cell).toStdString();
    if (read.warning) EXPECT_EQ(read.warning->kind, PatientImportWarningKind::nationalIdUnreadable);
  }
}

TEST(ImportCellsTest, EmailsRead) {
  // The mail prefix is recognised in capitals too, and the address is stored in small letters.
  EXPECT_EQ(readEmail(u" MAILTO:Sara.Ahmadi@Example.COM ").value, s(u"sara.ahmadi@example.com"));
  EXPECT_EQ(readEmail(u"-").value, std::nullopt);
  EXPECT_FALSE(readEmail(u"-").warning);
  // One fault per address: no dot in the domain, a doubled @, a space, and nothing before the @.
  for (const char16_t* bad : {u"Sara@Example", u"sara@@example.com", u"sara ahmadi@example.com", u"@example.com"}) {
    const ReadValue read = readEmail(bad);
    EXPECT_FALSE(read.value) << s(bad).toStdString();
    ASSERT_TRUE(read.warning) << s(bad).toStdString();
    EXPECT_EQ(read.warning->value, s(bad));  // as typed, case kept
  }
}

// The lists are compared in their folded form: a change of the folding that
// no longer gives a listed word back shows here.
TEST(ImportCellsTest, VocabulariesAreFolded) {
  // Input is folded before the lookup, so a listed word that folding would alter could never
  // match.
  for (Words words :
       {courtesyTitles(), surnameEndings(), surnameParticles(), lineagePrefixes(), generationalSuffixes(),
        jalaliHeaderWords(), gregorianHeaderWords(), commonNameVetoes(), mobileWords(), landlineWords(), noteWords()})
    for (QStringView w : words) EXPECT_EQ(normalizeSearchText(w), w.toString());
  // Going by index brings the veto words of a newly added field into the check without a change
  // here.
  for (int f = 0; f < kPatientImportFieldCount; ++f)
    for (QStringView w : vetoWords(patientImportFieldAt(f))) EXPECT_EQ(normalizeSearchText(w), w.toString());
  for (const auto& months : {persianMonthNames(), englishMonthNames()})
    for (const MonthName& m : months) EXPECT_EQ(normalizeSearchText(m.word), m.word.toString());
  // No-value words are compared in lower case, not folded.
  for (QStringView w : noValueWords()) EXPECT_EQ(w.toString().toLower(), w.toString());
}

}  // namespace
}  // namespace qiv::patient_import
