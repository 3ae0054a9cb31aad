/*
 * Keeps the chart's outside dependencies in memory, so a test can set their answers, make some of
 * them fail and count some of the calls. Tests fill the public fields directly, and the overrides
 * hand out copies of them through QCoro tasks or plain returns. Switches make chosen reads and the
 * plan write throw, and the counters go up before such a throw, so failed attempts count too. Plan
 * operations outside the chart's use throw a logic error, while several ledger and material ones
 * quietly do nothing.
 */
#pragma once

// Stand-ins for what the chart reads of other features (plans, the ledger,
// the catalog, stock) and for the member's rights.

#include "domain/charting/chart_rights.h"
#include "domain/charting/plan_ports.h"

#include <QCoro/QCoroTimer>
#include <QTimer>
#include <chrono>
#include <deque>
#include <map>

namespace qiv::test {

class FakeRights : public ChartWriteRights {
 public:
  // Checked on each call, so a test can withdraw the right midway, for example after a sheet has
  // opened.
  bool can = true;
  bool narrowed = false;
  ChartScope scope = ChartScope::inScope;
  // Answers of the next scope questions with their delays; then `scope` at once.
  std::deque<std::pair<ChartScope, std::chrono::milliseconds>> answers;
  // Counts questions as they are asked, including those whose delayed answer is still pending.
  int questions = 0;

  bool canWriteCharts() const override { return can; }
  bool narrowedByDoctorScope() const override { return narrowed; }
  // Each question takes the next queued answer, and once the queue is empty gets the current scope
  // without waiting. Since each answer has its own delay, replies can arrive out of order: with 50
  // ms queued first and 5 ms second, the second question is answered first.
  QCoro::Task<ChartScope> scopeOf(QString) override {
    ++questions;
    if (answers.empty()) co_return scope;
    // The pair is copied, not referenced, because the next line removes it from the queue while
    // the coroutine still needs both values.
    const auto [answer, delay] = answers.front();
    // Removed before the wait, so a question asked in the meantime takes the following answer and
    // not this one again.
    answers.pop_front();
    // The timer lives in the coroutine's frame and so survives the suspension. It fires only while
    // an event loop runs, so a test has to keep one turning to get a delayed answer.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
    co_return answer;
  }
};

class FakePlans : public TreatmentPlanRepository {
 public:
  std::vector<TreatmentPlan> plans;
  // Lines by plan id, replaced as a whole when that plan is saved.
  std::map<QString, std::vector<TreatmentPlanItem>> items;
  std::map<QString, std::vector<TreatmentMaterial>> materials;  // by plan, as saved with it
  // Separate switches let the plan list load while its lines fail, or let both reads work while
  // the write fails.
  bool failReads = false;
  bool failItems = false;
  bool failSave = false;
  int saves = 0;

  QCoro::Task<std::vector<TreatmentPlan>> getPlansForPatient(QString) override {
    // Thrown inside a coroutine, so the error is kept in the task and reaches the caller when it
    // awaits the result.
    if (failReads) throw std::runtime_error("plans unreadable");
    auto copy = plans;  // a member in co_return would be moved from
    co_return copy;
  }
  QCoro::Task<std::vector<TreatmentPlanItem>> getItemsForPlan(QString planId) override {
    if (failItems) throw std::runtime_error("plan lines unreadable");
    // Indexing the map adds an empty entry for an unknown plan, so such a plan reads as having no
    // lines instead of failing.
    auto copy = items[planId];
    co_return copy;
  }
  // This body has no co_return, so it is an ordinary function: the error leaves the call itself
  // and not a later await. The same holds for the other overrides here that only throw.
  QCoro::Task<QHash<QString, std::vector<TreatmentPlanItem>>> getItemsForPlans(QStringList) override {
    throw std::logic_error("not the chart's");
  }
  QCoro::Task<> savePlanWithItems(TreatmentPlan plan, std::vector<TreatmentPlanItem> lines,
                                  std::vector<TreatmentMaterial> withMaterials) override {
    // Counted before the failure check, so a refused write still shows as an attempt. The throw
    // comes before any field changes, so a failed save leaves plans, lines and materials as they
    // were.
    ++saves;
    if (failSave) throw std::runtime_error("plan write failed");
    // Goes in at the front, so the latest saved plan is read back first.
    plans.insert(plans.begin(), plan);
    items[plan.id] = lines;
    materials[plan.id] = withMaterials;
    co_return;
  }
  // The chart reads plans and writes a generated one; the rest belongs to the plan screens.
  std::unique_ptr<ValueWatch<QList<TreatmentPlan>>> watchPlansForPatient(QString) override { return {}; }
  std::unique_ptr<PlanChangeWatch> watchPlanChanges(QString) override { return {}; }
  QCoro::Task<> savePlan(TreatmentPlan) override { throw std::logic_error("not the chart's"); }
  QCoro::Task<> savePlanItems(QString, std::vector<TreatmentPlanItem>, std::vector<TreatmentMaterial>) override {
    throw std::logic_error("not the chart's");
  }
  QCoro::Task<> savePlanItem(TreatmentPlanItem) override { throw std::logic_error("not the chart's"); }
  QCoro::Task<> startVisit(QString, int) override { throw std::logic_error("not the chart's"); }
  QCoro::Task<> updateItemStatus(QString, QString) override { throw std::logic_error("not the chart's"); }
  QCoro::Task<> undoItemCompletion(QString, QString) override { throw std::logic_error("not the chart's"); }
  QCoro::Task<> updateItemAcceptance(QString, QString) override { throw std::logic_error("not the chart's"); }
  QCoro::Task<> updateItemVisit(QString, int) override { throw std::logic_error("not the chart's"); }
  QCoro::Task<> updateItemFee(QString, Money, std::optional<Money>) override {
    throw std::logic_error("not the chart's");
  }
  QCoro::Task<> updatePlanStatus(QString, QString) override { throw std::logic_error("not the chart's"); }
  QCoro::Task<> deletePlan(QString) override { throw std::logic_error("not the chart's"); }
  QCoro::Task<> deletePlanItem(QString) override { throw std::logic_error("not the chart's"); }
  QCoro::Task<PlanLineCompleted> completeItem(PlanLineCompletion) override {
    throw std::logic_error("not the chart's");
  }
  QCoro::Task<> undoCompletion(PlanLineUndo) override { throw std::logic_error("not the chart's"); }
};

class FakeLedger : public LedgerRepository {
 public:
  std::vector<LedgerEntry> entries;
  QCoro::Task<std::vector<LedgerEntry>> getLedgerForPatient(QString) override {
    auto copy = entries;
    co_return copy;
  }
  std::unique_ptr<ValueWatch<QList<LedgerEntry>>> watchLedgerForPatient(QString) override { return {}; }
  // Stays at the default amount whatever the entries hold; nothing is summed.
  QCoro::Task<Money> getPatientBalance(QString) override { co_return Money(); }
  QCoro::Task<> addLedgerEntry(LedgerEntry entry) override {
    entries.push_back(std::move(entry));
    co_return;
  }
  // Deleting and restoring leave the entries untouched, so a deleted entry still appears in reads.
  QCoro::Task<> deleteLedgerEntry(QString) override { co_return; }
  QCoro::Task<> restoreLedgerEntry(QString) override { co_return; }
  QCoro::Task<QSet<QString>> entryIdsInUse() override {
    // A set, so entries sharing an id count once.
    QSet<QString> ids;
    for (const LedgerEntry& e : entries) ids.insert(e.id);
    co_return ids;
  }
};

class FakeCatalog : public ProcedureCatalogSource {
 public:
  std::map<QString, CatalogProcedure> entries;
  std::optional<CatalogProcedure> byCode(const QString& code) const override {
    // Uses find because the method is const and a missing code must not create an entry. Unknown
    // codes give nullopt, which a caller can tell apart from a procedure with empty fields.
    const auto it = entries.find(code);
    if (it == entries.end()) return std::nullopt;
    return it->second;
  }
};

class FakeMaterials : public TreatmentMaterialRepository {
 public:
  std::map<QString, std::vector<MaterialPick>> picks;
  bool failLookup = false;
  int lookups = 0;
  QCoro::Task<std::vector<MaterialPick>> rememberedPicksFor(QString code) override {
    // Counted before the failure switch, so a test can check that a lookup was tried even when it
    // threw.
    ++lookups;
    if (failLookup) throw std::runtime_error("picks unreadable");
    auto copy = picks[code];
    co_return copy;
  }
  // The chart's materials go with its plan's one write, never on their own.
  QCoro::Task<> save(TreatmentMaterial) override { throw std::logic_error("a material saved apart from its plan"); }
  // The chart only remembers; the rest belongs to the plan screens.
  QCoro::Task<> markConsumed(QString, DateTime, qint64) override { co_return; }
  QCoro::Task<> clearConsumed(QString) override { co_return; }
  QCoro::Task<> deleteMaterial(QString) override { co_return; }
  QCoro::Task<std::vector<TreatmentMaterial>> getForPlanItem(QString) override { co_return {}; }
  QCoro::Task<std::vector<std::pair<QString, std::vector<TreatmentMaterial>>>> getForPlanItems(QStringList) override {
    co_return {};
  }
};

}  // namespace qiv::test
