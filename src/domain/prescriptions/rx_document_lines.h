#pragma once

// A stored medication line made printable in the language of a document:
// lines keep the language they were written in, and a script written in
// English may be printed for a Persian-speaking patient and the other way round.

#include "domain/entities/prescription.h"

#include <qnamespace.h>
#include <QString>
#include <optional>

class QObject;

namespace qiv {

struct RxDocumentLine {
  QString name;                      // the catalog's name in the language, else the stored name
  std::optional<QString> latinName;  // Persian documents, catalog drugs: the English name
  QString dosage;                    // the strength
  QString dose;
  QString frequency;
  QString duration;
  QString quantity;

  friend bool operator==(const RxDocumentLine&, const RxDocumentLine&) = default;
};

// The date printed on a prescription: its signing time when it is signed
// and has one, else its date.
DateTime rxScriptDate(const Prescription& p);

// The line with strength and dose apart: "dosage" becomes the strength (or
// free text that is neither a strength nor the dose), "dose" the dose.
Medication rxLineForDocument(const Medication& m);

// The printable texts of a line: catalog names, catalog strengths, form doses
// and preset labels in the document's language; quantities in its digits;
// anything else as written.
RxDocumentLine medicationForDocument(const Medication& m, bool fa);
// The printable texts in the language of the screen the line is shown on.
RxDocumentLine rxLineFor(const QObject* screen, const Medication& m);

// The direction of the text's first strongly directed letter; none when it
// has none (only digits and punctuation).
std::optional<Qt::LayoutDirection> rxTextDirection(const QString& text);
// Each non-empty paragraph wrapped in FSI … PDI, breaks kept as they were, so
// it takes its own direction inside a line of the other.
QString rxIsolate(const QString& text);

// The detail line of a medication: strength, dose, frequency and course, each
// isolated, then "Qty " and the quantity, joined as the language joins parts.
QString rxMedicationDetail(const Medication& m, bool fa);

// The number printed on a script: the id's first 8 Latin letters and digits,
// upper case.
QString rxScriptNumber(const QString& prescriptionId);

}  // namespace qiv
