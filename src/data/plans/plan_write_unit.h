#pragma once

// The derivations of the plan store's writes: what a write reads (`Seen`,
// compared again inside the writing unit) and the rows it stores (`Derived`).
// Pure functions of what was read, apart from the stamps they are given.

#include "data/local/tables/clinical_records_table.h"
#include "data/local/tables/ledger_entries_table.h"
#include "data/local/tables/treatment_materials_table.h"
#include "data/local/tables/treatment_plan_items_table.h"
#include "data/local/tables/treatment_plans_table.h"
#include "data/stock/material_stock_steps.h"
#include "data/sync/sync_contract.h"
#include "domain/charting/plan_ports.h"

#include <QStringList>
#include <optional>
#include <vector>

namespace qiv {

class ClinicSession;
class Connection;

namespace planwrite {

struct Context {
  QString clinicId;
  std::optional<QString> userId;
};
Context contextOf(const ClinicSession& session);

struct Seen {
  std::optional<TreatmentPlanItemRow> line;     // the line written (deleted or not)
  std::optional<TreatmentPlanRow> plan;         // its plan, or the plan written (deleted or not)
  std::optional<TreatmentPlanRow> formerPlan;   // the stored line's plan when the write names another
  std::vector<TreatmentPlanItemRow> lines;      // the plan's live lines
  std::vector<TreatmentPlanItemRow> named;      // the stored rows of the lines a save names
  std::vector<TreatmentMaterialRow> materials;  // the stored rows of the materials a save names
  std::vector<LineStockView> stock;             // per line whose materials move
  std::vector<LedgerEntryRow> charges;          // the line's completion charges of every round, voided too
  std::vector<ClinicalRecordRow> findings;      // the live chart findings of the line's tooth, oldest first
  friend bool operator==(const Seen&, const Seen&) = default;
};

struct Derived {
  std::vector<QueuedUpsert> rows;
  std::vector<LocalWrite> writes;
  // The patients whose chart write right the unit checks.
  QStringList patients;
  // What a completion reports.
  std::optional<PlanLineCompleted> completed;

  void add(QueuedUpsert row, LocalWrite write);
  void add(StockStep step);
};

// The plan's live lines, in sequence order (then id).
std::vector<TreatmentPlanItemRow> liveLines(Connection& c, const QString& planId);

Seen readPlan(Connection& c, const QString& planId);
Seen readLine(Connection& c, const QString& lineId);
Seen readLines(Connection& c, const QString& planId, const QStringList& lineIds, const QStringList& materialIds);
// A line with its plan, its materials' stock (items `alsoItems` included), its
// charges and the chart findings of its tooth.
Seen readLineWithStock(Connection& c, const QString& lineId, const QStringList& alsoItems);
// A plan with its lines and every line's materials' stock.
Seen readPlanWithStock(Connection& c, const QString& planId);

Derived savePlan(const Seen& seen, const TreatmentPlan& plan, const Context& ctx);
// New or changed lines (and their planned materials) of one plan, with the
// plan itself when given; the plan settled from its lines as they end up.
Derived saveLines(const Seen& seen, const std::optional<TreatmentPlan>& plan,
                  const std::vector<TreatmentPlanItem>& items, const std::vector<TreatmentMaterial>& materials,
                  const Context& ctx);
// The line as changed, and its plan settled when `settles`.
Derived lineWrite(const Seen& seen, const TreatmentPlanItemRow& next, bool settles, const Context& ctx);
// A status write (`undo` false) or an undo of a completion: the line as the
// stamps allow it, or none when nothing would change.
std::optional<TreatmentPlanItemRow> completionMove(const TreatmentPlanItemRow& line, const QString& status, bool undo,
                                                   const DateTime& now, const std::optional<QString>& userId);
Derived planStatusWrite(const Seen& seen, const QString& status, const Context& ctx);

// The plan's status and estimate as its live lines call for; none when they stand.
std::optional<TreatmentPlanRow> settled(const TreatmentPlanRow& plan, const std::vector<TreatmentPlanItemRow>& lines,
                                        const DateTime& now);
// The settled plan, when it moves, added to the unit; `written` are the
// lines the unit writes over the plan's live `lines`.
void settleInto(Derived& d, const std::optional<TreatmentPlanRow>& plan, const std::vector<TreatmentPlanItemRow>& lines,
                const std::vector<TreatmentPlanItemRow>& written, const DateTime& now);
// The unit's writes of whole rows.
LocalWrite writePlanRow(const TreatmentPlanRow& row);
LocalWrite writeLineRow(const TreatmentPlanItemRow& row);
// A plan's or a line's upload over `stored` (the row as the write read it;
// none for a new row): another device may change other columns meanwhile.
QueuedUpsert planUpsert(const TreatmentPlanRow& row, const std::optional<TreatmentPlanRow>& stored);
QueuedUpsert lineUpsert(const TreatmentPlanItemRow& row, const std::optional<TreatmentPlanItemRow>& stored);

}  // namespace planwrite
}  // namespace qiv
