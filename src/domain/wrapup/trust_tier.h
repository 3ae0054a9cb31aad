#pragma once

#include "domain/entities/clinical_entry.h"
#include "domain/entities/visit_note.h"

#include <QList>
#include <QString>

namespace qiv {

// How far a row of a visit record can be trusted, as its tile labels it.
enum class TrustTier { doctorConfirmed, doctorUnsigned, staff, ai, out };

// A deleted row is out; an AI proposal is ai; in a signed record a confirmed
// row is the dentist's and the rest is out; a row the dentist said stands as
// unsigned unless its quote is found only in a colleague's note.
TrustTier trustOfRow(const ClinicalEntry& row, const QList<VisitNote>& notes, bool recordSigned);
// The tile's label; none for a row out of the record.
QString trustLabel(TrustTier tier, bool fa);

}  // namespace qiv
