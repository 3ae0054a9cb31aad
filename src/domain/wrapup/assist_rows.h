#pragma once

#include "domain/entities/clinical_entry.h"
#include "domain/entities/visit_note.h"
#include "domain/entities/visit_record.h"
#include "domain/entities/visit_wrapup_run.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

// Whether a record's wrap-up runs with the assistant: once it has a round,
// or an answer was tapped from a request's own options.
enum class WrapupMode { plain, assisted };
WrapupMode wrapupMode(const QList<VisitWrapupRun>& runs, const QList<VisitNote>& notes);

// What the assistant's session proposes now: a row per chosen answer that
// names a finding, a diagnosis, a test, a decision or a procedure (decisions
// with their treatment step), then a diagnosis row per open or strengthened
// line of reasoning of the last round.
QList<ClinicalEntry> assistRows(const QList<VisitWrapupRun>& runs, const QList<VisitNote>& notes,
                                const VisitRecord& record, const QStringList& problemIds);
// The new problems the session introduces ("new:<title>"), one per title
// compared without case and with blanks folded.
QList<DraftProblem> assistProblems(const QList<VisitWrapupRun>& runs, const QList<VisitNote>& notes,
                                   const VisitRecord& record);
// The existing problems with the fresh ones that are new by id and title;
// none when no fresh one is new.
std::optional<QList<DraftProblem>> withAssistProblems(const QList<DraftProblem>& existing,
                                                      const QList<DraftProblem>& fresh);
// The proposed rows that differ from what is stored, never over a row the
// dentist edited or deleted; once the last round is complete, the stored
// assistant rows it no longer holds are withdrawn.
QList<ClinicalEntry> assistWrites(bool lastComplete, const QList<ClinicalEntry>& stored,
                                  const QList<ClinicalEntry>& proposed);

std::optional<QString> assistProblemOf(const QString& ref, const VisitRecord& record, const QStringList& problemIds);
QString assistProblemId(const QString& recordId, const QString& title);
QString assistAnswerRowId(const QString& recordId, const QString& key);

}  // namespace qiv
