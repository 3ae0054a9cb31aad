#pragma once

// A medication line written as one text, the way a dentist types or dictates
// it ("Amoxicillin 500 mg, 1 capsule three times daily for 7 days, 21
// capsules, after meals", "آموکسی‌سیلین ۵۰۰ میلی‌گرم، هر ۸ ساعت یک کپسول به
// مدت ۷ روز"), read into the parts a prescription keeps apart, and written
// back as one text.

#include "domain/entities/prescription.h"

#include <QString>

namespace qiv {

struct RxTypedLine {
  // The name; the strength in `dosage`, the amount per intake in `dose`, the
  // frequency and the course (as the presets label them when they say the
  // same), the quantity; the catalog's code and form when the name is a
  // catalog drug's.
  Medication medication;
  // What is left once every part is read ("after meals").
  QString instructions;

  friend bool operator==(const RxTypedLine&, const RxTypedLine&) = default;
};

// The parts of the text; a text none of whose parts can be read is the name
// alone, as written.
RxTypedLine readTypedRxLine(const QString& text);

// The line as one text in the language: the name and strength, then the
// dose, frequency, course, quantity and instructions that are set, joined as
// the language joins parts. It reads back into the same parts.
QString typedRxLineText(const RxTypedLine& line, bool fa);

}  // namespace qiv
