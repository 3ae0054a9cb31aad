#pragma once

#include "core/utils/json.h"
#include "domain/entities/visit_wrapup_run.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace qiv {

class ProcedureCatalog;
struct ClinicalEntry;
struct VisitRecord;
struct WrapupCatalog;
struct WrapupFacts;
struct WrapupWarning;

// The packet's version, sent as "v".
inline constexpr char kStagePacketVersion[] = "wrapup.packet/2";

// A packet line: "id", the scrubbed "text", then "date", "source" and "label"
// when given. "SAYABLE" lines may be repeated in what a stage writes,
// "THINK-ONLY" lines only reasoned with.
Json packetLine(const QString& id, const QString& text, const std::optional<QString>& date = std::nullopt,
                const std::optional<QString>& source = std::nullopt,
                const std::optional<QString>& label = std::nullopt);

// What a care template row stands for in the packet: its text and the id of
// the template it came from.
using PacketTemplate = std::pair<QString, QString>;

// Everything an AI stage of the wrap-up may know about the visit, as lines
// citing short references; pure. Every text passes the text scrub; the name
// scrub (`scrubPacketNames`) is the sender's last step. Deleted rows are left
// out; `assistSession` goes into the analyze packet only.
Json buildStagePacket(const WrapupCatalog& catalog, const WrapupFacts& facts, const QString& narrative,
                      const ProcedureCatalog& procedures, const VisitRecord& record, const QList<ClinicalEntry>& rows,
                      const QList<VisitWrapupRun>& runs, WrapupStage stage, const QList<PacketTemplate>& templates,
                      const QList<WrapupWarning>& warnings, const QList<Json>& assistSession = {});

// The narrative without its bare headings (a line of at most six words
// ending in ":"), trimmed.
QString narrativeForPacket(const QString& text);

// The objects a stage's answer may cite, as full references ("plan:<id>",
// "rx:<id>", consult ids, "iv:<id>", "rec:<id>", "appt:next"), in order,
// each once.
QStringList packetRefCandidates(const WrapupFacts& facts);

// The full reference among the candidates that a cited short reference
// stands for; none when no candidate or two different ones match.
std::optional<QString> resolvePacketRef(const QString& ref, const QStringList& candidates);
// The id among the ids whose short reference (with the ref's own prefix) is
// the ref; none when none or two different ones match.
std::optional<QString> resolveRef(const QString& ref, const QStringList& ids);

}  // namespace qiv
