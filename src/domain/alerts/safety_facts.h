#pragma once

// What a patient's record says a clinician must not miss, as texts: shared
// by the profile's medical alerts card and the documents that print them.

#include "domain/entities/patient.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv::safety {

// A names B: the same clinical thing, and every word of B (two or more
// letters or digits) is a word of A.
bool says(const QString& a, const QString& b);
// The alerts' labels by severity rank (stable), blank ones left out.
QStringList alertLabels(const QList<PatientAlert>& alerts);
// The allergies of the sources not already said by an alert, a wider piece
// replacing a narrower one in its place, joined by the first separator found
// in the sources (else "; ", "؛ " for Persian text). None when nothing is left.
std::optional<QString> allergySummary(const QList<PatientAlert>& alerts, const QStringList& sources);
// Each allergy once, as one fact with its reaction: the patient's own
// wording (`own`, split only at list separators) where it says an allergy
// that `found` names, standing for the narrower pieces it says, then the
// pieces of `found` no wording says; a reaction after a spaced dash reads
// "Penicillin — hives and swelling". Blank and repeated pieces are left out.
QStringList allergyFacts(const QStringList& own, const QStringList& found);
// The label an alert raised for the condition code carries ("Blood thinner"
// for "anticoagulants"); none for a condition no alert is raised for.
std::optional<QString> conditionFlagLabel(const QString& code, bool fa);
// The labels of the condition codes ticked on the intake form that matter
// before treating or prescribing, in the form's order, unless an alert
// already flags one; latex and anaesthetic reactions count as allergies.
QStringList conditionLabels(const QStringList& boxes, const QList<PatientAlert>& alerts, bool fa);

}  // namespace qiv::safety
