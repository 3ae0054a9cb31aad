/*
 * Pins how a stored medication line is prepared for a printed prescription. One step puts strength
 * and dose in their proper places, another translates what the catalog and presets recognise into
 * the document's language, and a third picks the date to print. Text that is not recognised has to
 * come through as typed, so that nothing the prescriber wrote is lost.
 */
#include "domain/prescriptions/rx_document_lines.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// Members not passed in keep their defaults, so the expected results have to follow from these six
// texts alone.
Medication med(const char* name, const char* dosage, const char* dose, const char* frequency, const char* duration,
               const char* quantity) {
  Medication m;
  m.name = QString::fromUtf8(name);
  m.dosage = QString::fromUtf8(dosage);
  m.dose = QString::fromUtf8(dose);
  m.frequency = QString::fromUtf8(frequency);
  m.duration = QString::fromUtf8(duration);
  m.quantity = QString::fromUtf8(quantity);
  return m;
}

TEST(RxDocumentLinesTest, StrengthAndDoseSeparatedForPrint) {
  struct Case {
    const char* dosage;
    const char* dose;
    const char* strength;
    const char* printedDose;
  };
  // A dose typed into the strength field moves to the dose when that is empty, as "1 capsule"
  // does. When both fields hold the same amount, as with " 2 " and "2", the strength is cleared so
  // that it does not print twice.
  const Case cases[] = {{"500 mg", "1 capsule", "500 mg", "1 capsule"},
                        {"1 capsule", "", "", "1 capsule"},
                        {"after meals", "2", "after meals", "2"},  // free text still prints
                        {" 2 ", "2", "", "2"}};
  for (const Case& c : cases) {
    const Medication m = med("Amoxicillin", c.dosage, c.dose, "TID", "", "21");
    const Medication printed = rxLineForDocument(m);
    EXPECT_EQ(printed.dosage, QString::fromUtf8(c.strength)) << c.dosage;
    EXPECT_EQ(printed.dose, QString::fromUtf8(c.printedDose)) << c.dosage;
    // Only strength and dose may be rearranged; name and frequency pass through unchanged.
    EXPECT_EQ(printed.name, m.name);
    EXPECT_EQ(printed.frequency, m.frequency);
  }
}

TEST(RxDocumentLinesTest, ALineWrittenInOneLanguagePrintsInTheOther) {
  struct Case {
    Medication line;
    bool fa;
    RxDocumentLine printed;
  };
  // The second, Latin name appears only on a Persian document and only for a drug that the catalog
  // knows. Each field is translated on its own, so an unknown strength such as "500mg", written
  // without a space, stays while the dose beside it changes. A quantity that is a plain number
  // takes the document's digits even for an unknown drug, but "10 ml" in free text keeps its own.
  const Case cases[] = {
      {med("Amoxicillin", "500 mg", "1 capsule", "Three times daily", "7 days", "21"),
       true,
       {"آموکسی‌سیلین", "Amoxicillin", "۵۰۰ میلی‌گرم", "۱ کپسول", "روزی سه بار", "۷ روز",
        "۲۱"}},
      {med("آموکسی‌سیلین", "۵۰۰ میلی‌گرم", "۱ کپسول", "روزی سه بار", "۷ روز", "۲۱"),
       false,
       {"Amoxicillin", std::nullopt, "500 mg", "1 capsule", "Three times daily", "7 days", "21"}},
      // Already in the document's language: kept.
      {med("amoxicillin", "500 mg", "1 capsule", "Every 6 hours", "7 days", " 21 "),
       false,
       {"Amoxicillin", std::nullopt, "500 mg", "1 capsule", "Every 6 hours", "7 days", "21"}},
      // Not in the catalog: the typed name, no second name; free text as written.
      {med(" Mystery rinse ", "10 ml", "2 puffs", "with food", "until better", "1"),
       true,
       {"Mystery rinse", std::nullopt, "10 ml", "2 puffs", "with food", "until better", "۱"}},
      {med("Mystery rinse", "10 ml", "2 puffs", "with food", "until better", "۱"),
       false,
       {"Mystery rinse", std::nullopt, "10 ml", "2 puffs", "with food", "until better", "1"}},
      // A strength outside the catalog's list is printed as written.
      {med("Ibuprofen", "500mg", "1 lozenge", "As needed", "Until finished", ""),
       true,
       {"ایبوپروفن", "Ibuprofen", "500mg", "۱ قرص مکیدنی", "در صورت نیاز", "تا اتمام دارو", ""}},
  };
  for (const Case& c : cases) {
    // The language is part of the trace because "Mystery rinse" is tested in both.
    SCOPED_TRACE(c.line.name.toStdString() + (c.fa ? " fa" : " en"));
    const RxDocumentLine got = medicationForDocument(c.line, c.fa);
    EXPECT_EQ(got.name, c.printed.name);
    // An absent Latin name is std::nullopt, which does not compare equal to an empty string.
    EXPECT_EQ(got.latinName, c.printed.latinName);
    EXPECT_EQ(got.dosage, c.printed.dosage);
    EXPECT_EQ(got.dose, c.printed.dose);
    EXPECT_EQ(got.frequency, c.printed.frequency);
    EXPECT_EQ(got.duration, c.printed.duration);
    EXPECT_EQ(got.quantity, c.printed.quantity);
  }
}

TEST(RxDocumentLinesTest, TheScriptDateIsTheSigningTimeOfASignedScriptOnly) {
  // The two times fall on different days, so a wrong choice cannot pass unnoticed.
  const DateTime written = DateTime::local(2026, 3, 1, 9, 0);
  const DateTime signedAt = DateTime::local(2026, 3, 2, 17, 30);
  struct Case {
    const char* status;
    std::optional<DateTime> signedAt;
    DateTime printed;
  };
  // The signing time is used only if the status is "signed", ignoring case and outer spaces, and a
  // time is present. If either is missing, the prescription's own date prints.
  const Case cases[] = {{"signed", signedAt, signedAt},
                        {" Signed ", signedAt, signedAt},
                        {"signed", std::nullopt, written},
                        // A draft that was signed once and taken back prints its own date.
                        {"draft", signedAt, written}};
  for (const Case& c : cases) {
    Prescription p;
    p.date = written;
    p.status = QString::fromLatin1(c.status);
    p.signedAt = c.signedAt;
    EXPECT_EQ(rxScriptDate(p), c.printed) << c.status;
  }
}

}  // namespace
}  // namespace qiv
