#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/clinical_entry.h"
#include "domain/entities/visit_record.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

struct WrapupFacts;

// What a signed record stores for later features: the months to the next
// check-up, the next interview's mode, whether it was signed late; and the
// addenda a signed record grows by.

// The dentist's months, else a confirmed recall follow-up's days in months,
// else the clinic's setting where a recall means something; 1 to 120.
std::optional<int> recallMonthsToStore(const WrapupFacts& facts, const VisitRecord& record,
                                       const QList<ClinicalEntry>& rows);
bool recallIsMeaningful(const WrapupFacts& facts, const VisitRecord& record, const QList<ClinicalEntry>& rows);
// A confirmed ask left for the patient makes an automatic mode required.
NextInterviewMode effectiveNextInterviewMode(NextInterviewMode mode, const QList<ClinicalEntry>& rows);
// More than a day after the base; a day exactly is on time.
bool isLate(const DateTime& base, const DateTime& signedAt);
// Who handles a follow-up the signing files: the dentist chases results.
std::optional<QString> followUpHandlerRole(const QString& kind);
// Eight hex digits over the narrative and the interview an analysis ran on.
QString analysisBasis(const QString& narrative, const WrapupFacts& facts);
inline const QString kAnalysisBasisSlot = QStringLiteral("analysis:basis");

// A new row amending a signed record: a correction or voiding of `of`, or a
// late addition to the record (which ignores `of`).
ClinicalEntry addendumRow(AddendumKind kind, int ord, const QString& progress, const VisitRecord& record,
                          const QString& text, const std::optional<ClinicalEntry>& of = std::nullopt,
                          const std::optional<QString>& problemId = std::nullopt,
                          const QString& rowKind = QStringLiteral("finding"));

}  // namespace qiv
