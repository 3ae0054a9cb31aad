#pragma once

#include "domain/entities/clinical_entry.h"
#include "domain/entities/visit_record.h"
#include "domain/entities/visit_wrapup_run.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace qiv {

// What a stage run makes of the record: the rows to write (new, updated and
// retired ones, in the order made) and, for an analysis, the record's new
// draft problems (none: they stay as they are).
struct Materialized {
  QList<ClinicalEntry> rows;
  std::optional<QList<DraftProblem>> problems;
  friend bool operator==(const Materialized&, const Materialized&) = default;
};

// A cited reference to its full packet reference (resolvePacketRef over the
// facts' candidates), or none.
using PacketRefResolver = std::function<std::optional<QString>(const QString&)>;

// The newest usable analysis as rows and draft problems. A run never
// overrides the dentist: pinned rows are neither replaced nor retired; rows
// of an earlier analysis it no longer makes are retired; items the server's
// checks flagged become proposals. An older run than the newest usable one
// makes nothing. Throws JsonShapeError when a list of the output is
// something else.
Materialized materializeAnalyze(const QList<ClinicalEntry>& rows, const QStringList& problemIds,
                                const VisitRecord& record, const PacketRefResolver& resolve, const VisitWrapupRun& run,
                                const QList<VisitWrapupRun>& runs);
// The plan built on the newest usable analysis as rows of the later
// sections; a "said" item updates the analysis's own row of it in place.
Materialized materializePlan(const QList<ClinicalEntry>& rows, const VisitRecord& record,
                             const PacketRefResolver& resolve, const VisitWrapupRun& run,
                             const QList<VisitWrapupRun>& runs);

// Rows a run may not touch: the dentist's own, edited or confirmed.
bool isPinned(const ClinicalEntry& row);
// An output item's links: "proc:" and "tpl:" ones as they are, others
// resolved and each kept once, unresolved ones dropped.
QList<QString> outputLinks(const Json& value, const PacketRefResolver& resolve);
// Whether a stored row holds the same content as a row (ids, patient, record
// and addendum fields are not compared).
bool sameEntry(const std::optional<ClinicalEntry>& stored, const ClinicalEntry& row);
// The rows with the writes of the same id put in their place, the other
// writes after them.
QList<ClinicalEntry> withWrites(const QList<ClinicalEntry>& rows, const QList<ClinicalEntry>& writes);

}  // namespace qiv
