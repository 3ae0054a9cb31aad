#pragma once

// The sentences of the safety warnings on screens, in English or Persian:
// names isolated so they keep their own direction, a told warning marked as
// what the patient said and when; and the acknowledgements of a signed
// prescription read back as sentences.

#include "domain/prescriptions/rx_acknowledgements.h"
#include "domain/prescriptions/rx_safety_report.h"

#include <QStringList>

namespace qiv {

struct Medication;
struct RxPatientSafety;

// "Amoxicillin — recorded allergy: penicillin" and its cross-reaction twin.
QString rxAllergyLine(const QString& allergy, bool crossReactive, const QString& drug, bool fa);
// A told allergy: "… — allergy: sulfa (patient said, <day>)".
QString rxToldAllergyWords(const QString& allergy, bool crossReactive, bool fa, const QString& drug,
                           const RxTextMap& wrap, const std::optional<DateTime>& told);
QString rxInteractionReason(const QString& code, bool fa);
QString rxDoseLine(const QString& code, bool fa, const QString& ingredient, std::optional<double> limit,
                   const QString& name, std::optional<double> value);
QString rxPatientFactorLine(const QString& name, const QString& code, bool fa);

// One line per warning, as the warning cards list them.
QString rxAllergyWarningLine(const RxAllergyWarning& w, bool fa);
QString rxInteractionWarningLine(const RxInteractionWarning& w, bool fa);
QString rxDuplicateWarningLine(const RxInteractionWarning& w, bool fa);
QString rxDoseWarningLine(const RxDoseWarning& w, bool fa);
QString rxPatientFactorWarningLine(const RxPatientFactorWarning& w, bool fa);

// What one line meets in the patient alone, by the check signing runs, one
// sentence per warning: allergies on file or told, the patient's own
// medicines, conditions, pregnancy and age. The line's dose is its own
// matter, weighed once it is written.
QStringList rxPatientWarningLines(const RxPatientSafety& picture, const Medication& line, bool fa);

// The card titles, in the report's order.
QString rxAllergyCardTitle(bool fa);
QString rxInteractionCardTitle(bool fa);
QString rxDuplicateCardTitle(bool fa);
QString rxDoseCardTitle(bool fa);
QString rxPatientFactorCardTitle(bool fa);
QString rxSafetyUnavailableText(bool fa);

// The acknowledgements shown with a signed prescription: one line per
// distinct entry, then one "Reason: " line per distinct reason.
QStringList rxAcknowledgementLines(const QList<RxAcknowledgement>& acknowledgements, bool fa);

}  // namespace qiv
