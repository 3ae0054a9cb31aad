#pragma once

#include "core/utils/json.h"
#include "domain/entities/visit_wrapup_run.h"

#include <QList>

namespace qiv {

class ProcedureCatalog;
struct ClinicalEntry;
struct VisitNote;
struct VisitRecord;
struct WrapupCatalog;
struct WrapupFacts;
struct WrapupWarning;

// The packet of the prepare and assist stages: the stage packet with the
// interview's report (urgency, red flags, hypotheses), the chart and films of
// the teeth in play, and the assist session (its round, reasoning, requests
// with their answers, the notes), the name scrub done: ready to send. Pure.
Json buildAssistPacket(const WrapupCatalog& catalog, const WrapupFacts& facts, const QList<VisitNote>& notes,
                       const ProcedureCatalog& procedures, const VisitRecord& record, const QList<ClinicalEntry>& rows,
                       const QList<VisitWrapupRun>& runs, const QList<WrapupWarning>& warnings,
                       WrapupStage stage = WrapupStage::assist);

// The teeth the visit is about, in the order first named: two-digit tooth
// numbers in the interview's facts (checks included), the teeth of today's
// plan lines, the notes' teeth and the numbers in their texts (any digits),
// and the teeth of the open problems.
QList<int> teethInPlay(const WrapupFacts& facts, const QList<VisitNote>& notes);

}  // namespace qiv
