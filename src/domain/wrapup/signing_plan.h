#pragma once

#include "core/utils/money.h"
#include "domain/entities/clinical_entry.h"
#include "domain/entities/visit_record.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace qiv {

class ProcedureCatalog;
struct WrapupCatalog;
struct WrapupFacts;
struct WrapupPlanLine;

enum class SyncTarget { plan, problems, prescription, lab, history, consent, chart };
enum class SyncOp {
  complete,
  start,
  revert,
  cancel,
  accept,
  decline,
  addCompleted,
  addStarted,
  chart,
  filing,
  rxDraft,
  consent,
  labCase,
  problem
};

// One write signing makes into another feature, shown ticked or not before
// signing so the dentist sees and may skip it.
struct SyncItem {
  QString id;
  SyncTarget target = SyncTarget::plan;
  SyncOp op = SyncOp::complete;
  QString text;
  bool ticked = true;
  QString note;
  bool attention = false;
  std::optional<QString> rowId;
  std::optional<QString> planLineId;
  std::optional<QString> code;  // empty for a new completed line still without its procedure
  std::optional<int> tooth;
  std::optional<Money> fee;
  std::optional<QString> chartCode;
  friend bool operator==(const SyncItem&, const SyncItem&) = default;
};

// Every write signing would make, in order: per entry row, then the consent
// request, then the problems. `earlierStarted` are the plan lines earlier
// signed visits left started; `visitDone` whether the visit counts as
// completed at signing.
QList<SyncItem> planRecordSync(const WrapupCatalog& catalog, const QSet<QString>& earlierStarted, bool fa,
                               const WrapupFacts& facts, const QList<ClinicalEntry>& rows,
                               const QList<DraftProblem>& problems, const ProcedureCatalog& procedures, bool visitDone);
// The status the line has once the visit is signed.
QString statusAfterVisit(const WrapupPlanLine& line, const WrapupFacts& facts, bool visitDone);
QString syncSlot(const QString& itemId);
// The attribute of a work row that keeps the fee typed with it.
inline constexpr char16_t kWorkFeeAttr[] = u"fee";
// The fee typed on a work row or a treatment step, 0 included; none when the
// picker's price was left as the price list's.
std::optional<Money> typedWorkFee(const ClinicalEntry& row);
// The attribute of a work row on a plan line that keeps the line's fee as the
// wrap-up showed it when the dentist typed hers: the base her fee is set over,
// so that a fee another desk set since is refused, never written over.
inline constexpr char16_t kWorkFeeOverAttr[] = u"fee_over";
// That fee; none on a row without one (nothing typed, or written before it was kept).
std::optional<Money> workFeeOver(const ClinicalEntry& row);
// The fee of the plan line a work row or a step adds: the fee typed with it,
// else the catalog's clinic fee of the code; none when that is not above 0.
std::optional<Money> workRowFee(const ClinicalEntry& row, const QString& code, const ProcedureCatalog& procedures);
// The treatment steps of the kept rows that signing adds to the plan as lines.
QList<ClinicalEntry> stepsPlannedAtSigning(const QList<ClinicalEntry>& kept);
bool syncTicked(const SyncItem& item, const WrapupAnswers& answers);

}  // namespace qiv
