#pragma once

// What a prescriber acknowledged at signing, written into the signed
// prescription itself: every medication line gains an "ack" list naming the
// warnings that concern it, the reason, the signer and when the patient told
// the fact behind a warning, so the entries sync and print with the script.

#include "domain/prescriptions/rx_safety_report.h"

#include <QString>

namespace qiv {

// Any warning, or records not all read, asks for an acknowledgement.
bool rxSignNeedsAcknowledgement(const QList<RxAllergyWarning>& allergies, const QList<RxDoseWarning>& doses,
                                const QList<RxInteractionWarning>& duplicates,
                                const QList<RxInteractionWarning>& interactions,
                                const QList<RxPatientFactorWarning>& factors, bool recordsRead);
bool rxReportNeedsAcknowledgement(const RxSafetyReport& report, bool recordsRead);

// The medications JSON with the entries added to the lines they concern (a
// warning naming no line goes on the first). Other keys keep their values
// and order; an entry equal to one already there is not added again. With
// nothing to acknowledge, or JSON that is not a non-empty array, the text
// comes back as it was given.
QString stampRxAcknowledgements(const QString& medicationsJson, const QList<RxAllergyWarning>& allergies,
                                const QString& signerId, const QList<RxDoseWarning>& doses,
                                const QList<RxInteractionWarning>& duplicates,
                                const QList<RxInteractionWarning>& interactions,
                                const QList<RxPatientFactorWarning>& factors, const QString& reason, bool recordsRead);
QString stampRxReport(const QString& medicationsJson, const RxSafetyReport& report, const QString& signerId,
                      const QString& reason, bool recordsRead);

// The report without the warnings its lines acknowledge already, with a
// reason (given before the signing, in the visit's wrap-up that wrote the
// draft): what the signing is left to ask. Stamped again, an entry said
// before keeps its reason and gains when the patient told its fact.
RxSafetyReport rxReportLeftToAcknowledge(const RxSafetyReport& report, const QString& medicationsJson);
// The lines of `medicationsJson` (an editor's, written afresh) with the
// entries the line of the same medicine held in `before`, the draft as it
// opened. JSON that is not an array comes back as it was given.
QString rxWithAcknowledgementsOf(const QString& medicationsJson, const QString& before);

}  // namespace qiv
