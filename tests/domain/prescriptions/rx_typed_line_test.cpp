#include "domain/prescriptions/rx_typed_line.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

QString typedU(const char* text) { return QString::fromUtf8(text); }

struct TypedCase {
  const char* text;
  const char* name;
  const char* strength;
  const char* dose;
  const char* frequency;
  const char* duration;
  const char* quantity;
  const char* instructions;
  const char* code;
};

// What a dentist types or dictates into one line, in either language.
const TypedCase kTyped[] = {
    {"Amoxicillin 500 mg, 1 capsule three times a day for 7 days, 21 capsules, take after meals", "Amoxicillin",
     "500 mg", "1 capsule", "Three times daily", "7 days", "21", "take after meals", "amoxicillin"},
    {"Ibuprofen 400 mg - 1 tablet every 8 hours as needed - Qty 10", "Ibuprofen", "400 mg", "1 tablet",
     "Every 8 hours, As needed", "", "10", "", "ibuprofen"},
    {"Take 1 tablet of ibuprofen 400mg twice daily x 5 days", "ibuprofen", "400mg", "1 tablet", "Twice daily", "5 days",
     "", "", "ibuprofen"},
    {"Metronidazole 250 mg/5 ml, 10 ml TID for 2 weeks, #1", "Metronidazole", "250 mg/5 ml", "10 ml",
     "Three times daily", "14 days", "1", "", "metronidazole"},
    {"Chlorhexidine 0.2% mouthwash, rinse 10 ml twice a day, do not swallow", "Chlorhexidine mouthwash", "0.2%",
     "10 ml", "Twice daily", "", "", "rinse, do not swallow", ""},
    {"Paracetamol 1 tablet a day until finished", "Paracetamol", "", "1 tablet", "Once daily", "Until finished", "", "",
     ""},
    {"Antibiotic: Amoxicillin 500 mg — Dose: 1 capsule · Frequency: TDS · Days: 5", "Amoxicillin", "500 mg",
     "1 capsule", "Three times daily", "5 days", "", "", "amoxicillin"},
    {"آموکسی‌سیلین ۵۰۰ میلی‌گرم، هر ۸ ساعت یک کپسول به مدت ۷ روز، ۲۱ عدد، بعد از غذا",
     "آموکسی‌سیلین", "۵۰۰ میلی‌گرم", "یک کپسول", "هر ۸ ساعت", "۷ روز", "۲۱", "بعد از غذا",
     "amoxicillin"},
    {"ایبوپروفن ۴۰۰ میلی‌گرم روزی سه بار ۱ قرص، تعداد ۱۵", "ایبوپروفن",
     "۴۰۰ میلی‌گرم", "۱ قرص", "روزی سه بار", "", "۱۵", "", "ibuprofen"},
    {"استامینوفن در صورت نیاز، دو هفته", "استامینوفن", "", "", "در صورت نیاز", "۱۴ روز", "", "", "acetaminophen"},
    {"Amoxicillin 500mg 1 cap TID x 7d", "Amoxicillin", "500mg", "1 cap", "Three times daily", "7 days", "", "",
     "amoxicillin"},
    // Nothing but a name, or a text none of whose parts reads: as written.
    {"Night guard cleaning tablets", "Night guard cleaning tablets", "", "", "", "", "", "", ""},
    {"Ibuprofen 400 mg", "Ibuprofen", "400 mg", "", "", "", "", "", "ibuprofen"},
    {"1 tablet twice daily", "1 tablet twice daily", "", "", "", "", "", "", ""},
};

TEST(RxTypedLineTest, ReadsEachPartOfATypedLine) {
  for (const TypedCase& c : kTyped) {
    const RxTypedLine line = readTypedRxLine(typedU(c.text));
    const Medication& m = line.medication;
    EXPECT_EQ(m.name, typedU(c.name)) << c.text;
    EXPECT_EQ(m.dosage, typedU(c.strength)) << c.text;
    EXPECT_EQ(m.dose, typedU(c.dose)) << c.text;
    EXPECT_EQ(m.frequency, typedU(c.frequency)) << c.text;
    EXPECT_EQ(m.duration, typedU(c.duration)) << c.text;
    EXPECT_EQ(m.quantity, typedU(c.quantity)) << c.text;
    EXPECT_EQ(line.instructions, typedU(c.instructions)) << c.text;
    EXPECT_EQ(m.code, typedU(c.code)) << c.text;
  }
}

TEST(RxTypedLineTest, AWrittenLineReadsBackIntoTheSameParts) {
  for (const TypedCase& c : kTyped) {
    const RxTypedLine line = readTypedRxLine(typedU(c.text));
    for (const bool fa : {false, true}) {
      const QString text = typedRxLineText(line, fa);
      EXPECT_EQ(readTypedRxLine(text), line) << c.text << " as " << text.toStdString();
    }
  }
}

}  // namespace
}  // namespace qiv
