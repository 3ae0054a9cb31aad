#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/clinical_entry.h"
#include "domain/entities/visit_record.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace qiv {

class VisitNarrative;
struct WrapupFacts;

// The four texts of the clinical note a signed visit writes.
struct SoapTexts {
  QString subjective;
  QString objective;
  QString assessment;
  QString plan;
  friend bool operator==(const SoapTexts&, const SoapTexts&) = default;
};

// A signed visit that touched a problem, as the handover card lists it.
struct HandoverVisit {
  DateTime date;
  QString digest;
  std::optional<VisitOutcome> outcome;
  std::optional<QString> signedBy;
  QString summary;
  friend bool operator==(const HandoverVisit&, const HandoverVisit&) = default;
};

// What the next visit needs to know of one clinical problem.
struct HandoverProblem {
  ClinicalProblem problem;
  QList<HandoverVisit> visits;  // newest first
  QString nextStep;
  QList<QString> stillOpen;  // the follow-ups of the newest visit that has any
  QList<QString> decisions;  // decisions and incidents, newest visit first
  friend bool operator==(const HandoverProblem&, const HandoverProblem&) = default;
};

inline constexpr qsizetype kSummaryLength = 300;  // UTF-16 units

// Who wrote the narrative's lines, for the signed note: the signer, whose
// lines are the dentist's narrative, and the names of the other authors by
// their ids. Without a signer, the lines of any member who may sign count as
// the dentist's (a note written before authors were kept).
struct NarrativeAuthors {
  std::optional<QString> signerId;
  QHash<QString, QString> names;
};

// A row as the signed note and the sign page read it: its teeth, its text,
// whether it is absent and how certain it is ("36: Caries (absent)").
QString signedRowPhrase(const ClinicalEntry& row, bool fa);

// The SOAP note of a record from its kept rows, the visit's interview facts
// and what people wrote about the visit; `rows` are all the record's rows.
SoapTexts buildSoap(bool fa, const WrapupFacts& facts, const VisitNarrative& narrative, const VisitRecord& record,
                    const QList<ClinicalEntry>& rows, const NarrativeAuthors& authors = {});
// One line standing for the visit: the work and diagnoses per problem, then
// per tooth, else the first narrative line; at most 300 units. `rows` are
// the kept rows.
QString buildSummary(bool fa, const QString& narrativeText, const QList<DraftProblem>& problems,
                     const QList<ClinicalEntry>& rows);
// One element per problem, active first, then monitoring, then resolved.
QList<HandoverProblem> buildHandover(const QList<ClinicalProblem>& problems, const QList<VisitRecord>& records,
                                     const QHash<QString, QList<ClinicalEntry>>& entriesByRecord);
// Kept care rows of what to expect and when to call, in row order.
QList<ClinicalEntry> visitCare(const QList<ClinicalEntry>& rows);
// Kept care rows of every kind, in row order.
QList<ClinicalEntry> sheetLines(const QList<ClinicalEntry>& rows);

}  // namespace qiv
