#pragma once

#include "domain/entities/clinical_entry.h"
#include "domain/entities/visit_record.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

struct WrapupFacts;

enum class WarningLevel { red, yellow };
// Where a red warning's cause is put right.
enum class WarningFix { chart, intake, prescriptions };

struct WrapupWarning {
  QString id;  // the dentist's choice on it is kept under this key
  WarningLevel level = WarningLevel::yellow;
  QString text;
  QString source;
  QList<QString> refs;     // "rx:…" or "row:…"
  QList<QString> choices;  // actions offered on a yellow warning
  std::optional<QString> planLineId;
  std::optional<int> tooth;
  std::optional<QString> problemId;
  friend bool operator==(const WrapupWarning&, const WrapupWarning&) = default;
};

// A safety question of the analysis the dentist has not answered.
struct SafetyQuestion {
  QString ask;
  QString id;
};

// The checks run before signing: red for a drug, anaesthetic or latex
// against an allergy and for work on a missing tooth; yellow for gaps the
// dentist closes with a tap. Safety words are matched on folded text, so an
// allergy written with Arabic letters, half-spaces or Persian digits still
// raises its warning.
QList<WrapupWarning> codeChecks(bool fa, const WrapupFacts& facts, const QList<ClinicalEntry>& rows,
                                const QList<DraftProblem>& problems, const QList<SafetyQuestion>& questions);
// Continued knowingly, with a reason.
bool redSettled(const std::optional<WarningChoice>& choice);
// The medicines of the prescription draft a prescription row is signed into:
// the row's line, carrying each allergy warning of the row the dentist
// continued knowingly as acknowledged with her reason by `signerId`, so that
// the prescription's signing stands on it and does not ask it again.
QString wrapupRxDraftMedications(const WrapupFacts& facts, const ClinicalEntry& row, const WrapupAnswers& answers,
                                 const QString& signerId);
std::optional<WarningFix> warningFixTarget(const WrapupWarning& warning);

}  // namespace qiv
