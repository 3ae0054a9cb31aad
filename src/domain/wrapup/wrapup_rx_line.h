#pragma once

// The prescription line a wrap-up row of kind "prescription" stands for:
// what signing writes into the prescription draft, part by part.

#include "domain/entities/clinical_entry.h"
#include "domain/prescriptions/rx_typed_line.h"

#include <QList>

namespace qiv {

// The line of the row: the parts a row picked from the drug list keeps in
// attributes of their own; else its text read into parts (with the "dose"
// and "duration_days" attributes older rows carry as the strength and the
// course where the text says none).
RxTypedLine wrapupRxLine(const ClinicalEntry& row);

// The medicine the row prescribes, as the safety checks name it: the line's
// name and strength, without how it is taken.
QString rxRowDrug(const ClinicalEntry& row);

// The attributes that keep each part of a picked line on its row.
QList<EntryAttr> rxLineAttrs(const RxTypedLine& line);
// The row's attributes without those parts: its text, once changed, is the line.
QList<EntryAttr> withoutRxLineAttrs(const QList<EntryAttr>& attrs);

}  // namespace qiv
