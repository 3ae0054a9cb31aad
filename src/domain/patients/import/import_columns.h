#pragma once

// The first guess of which column of a patient list fills which field, and
// which other columns go into the notes, from the header texts in English and
// Persian (and, for a lone generic name column, from its values). The user
// corrects it in the review.

#include "domain/patients/import/patient_import_types.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <optional>

namespace qiv {

// `rows`: the first data rows (the state holder passes 50).
PatientImportMapping guessColumnMapping(const QStringList& header, const QList<QStringList>& rows);
QSet<int> guessNoteColumns(const QStringList& header, const PatientImportMapping& mapping);

namespace patient_import {

struct HeaderScore {
  bool generic = false;  // the best alias was a generic name word
  int score = 0;

  friend bool operator==(const HeaderScore&, const HeaderScore&) = default;
};
// How well a header (as tokens) names the field; nothing when it does not.
std::optional<HeaderScore> scoreHeader(PatientImportField field, const QStringList& tokens);
// Whether `run` stands in `tokens` as consecutive tokens.
bool containsRun(const QStringList& tokens, const QStringList& run);
// Whether a name column holds full names: at least half its values (titles
// left out) hold a space or a comma, or none is left.
bool mostlyHaveASpace(const QList<QStringList>& rows, int column);

}  // namespace patient_import
}  // namespace qiv
