/*
 * Stands in front of a real plan store and hands its calls on, so a test can see when reads begin
 * and end. The three coroutine reads raise one counter on entry and another when their frame is
 * destroyed, so equal counters mean that no read is under way. Writes go straight through
 * uncounted. Change notices come either from the real store or from a watch the test holds and can
 * fire itself.
 */
#pragma once

#include "domain/charting/plan_ports.h"

#include <QPointer>
#include <memory>

namespace qiv::test {

// The plan store with a count of the reads asked of it, of those that ended
// (answered, failed or dropped with their waiter), and of the patients' plans
// answered. Its change notices are the test's own (`watch`), or with
// `realNotices` the store's.
class NoticedPlans : public TreatmentPlanRepository {
 public:
  explicit NoticedPlans(TreatmentPlanRepository& real, bool realNotices = false)
      : real_(real), realNotices_(realNotices) {}
  // Set by watchPlanChanges and null while realNotices is on. The caller owns the watch, so this
  // turns null when the caller lets it go, and a second call points it at the newer one.
  QPointer<PlanChangeWatch> watch;
  int reads = 0;
  int readsEnded = 0;
  int plansAnswered = 0;

  QCoro::Task<std::vector<TreatmentPlan>> getPlansForPatient(QString p) override {
    ++reads;
    // Must be a named local: a temporary would count the read as ended before it had started. As a
    // local it lives across the co_await and also counts a read that throws.
    const Ended ended{readsEnded};
    std::vector<TreatmentPlan> plans = co_await real_.getPlansForPatient(p);
    // Reached only when the real store answered, so a failed read raises readsEnded but not this.
    ++plansAnswered;
    co_return plans;
  }
  QCoro::Task<std::vector<TreatmentPlanItem>> getItemsForPlan(QString p) override {
    ++reads;
    const Ended ended{readsEnded};
    co_return co_await real_.getItemsForPlan(p);
  }
  QCoro::Task<QHash<QString, std::vector<TreatmentPlanItem>>> getItemsForPlans(QStringList ids) override {
    ++reads;
    const Ended ended{readsEnded};
    co_return co_await real_.getItemsForPlans(ids);
  }
  QCoro::Task<> savePlanWithItems(TreatmentPlan p, std::vector<TreatmentPlanItem> i,
                                  std::vector<TreatmentMaterial> m) override {
    return real_.savePlanWithItems(p, i, m);
  }
  std::unique_ptr<ValueWatch<QList<TreatmentPlan>>> watchPlansForPatient(QString p) override {
    return real_.watchPlansForPatient(p);
  }
  std::unique_ptr<PlanChangeWatch> watchPlanChanges(QString p) override {
    if (realNotices_) return real_.watchPlanChanges(p);
    auto w = std::make_unique<PlanChangeWatch>();
    watch = w.get();
    return w;
  }
  QCoro::Task<> savePlan(TreatmentPlan p) override { return real_.savePlan(p); }
  QCoro::Task<> savePlanItems(QString p, std::vector<TreatmentPlanItem> i, std::vector<TreatmentMaterial> m) override {
    return real_.savePlanItems(p, i, m);
  }
  QCoro::Task<> savePlanItem(TreatmentPlanItem i) override { return real_.savePlanItem(i); }
  QCoro::Task<> startVisit(QString p, int v) override { return real_.startVisit(p, v); }
  QCoro::Task<> updateItemStatus(QString i, QString s) override { return real_.updateItemStatus(i, s); }
  QCoro::Task<> undoItemCompletion(QString i, QString s) override { return real_.undoItemCompletion(i, s); }
  QCoro::Task<> updateItemAcceptance(QString i, QString a) override { return real_.updateItemAcceptance(i, a); }
  QCoro::Task<> updateItemVisit(QString i, int v) override { return real_.updateItemVisit(i, v); }
  QCoro::Task<> updateItemFee(QString i, Money f, std::optional<Money> s) override {
    return real_.updateItemFee(i, f, s);
  }
  QCoro::Task<> updatePlanStatus(QString p, QString s) override { return real_.updatePlanStatus(p, s); }
  QCoro::Task<> deletePlan(QString p) override { return real_.deletePlan(p); }
  QCoro::Task<> deletePlanItem(QString i) override { return real_.deletePlanItem(i); }
  QCoro::Task<PlanLineCompleted> completeItem(PlanLineCompletion c) override { return real_.completeItem(c); }
  QCoro::Task<> undoCompletion(PlanLineUndo u) override { return real_.undoCompletion(u); }

 private:
  // Counts when the read's frame ends, however it ends.
  struct Ended {
    // Refers to the wrapper's own counter, so the wrapper has to outlive every read frame still
    // open.
    int& count;
    ~Ended() { ++count; }
  };
  // Borrowed, not owned: the real store must outlive this wrapper.
  TreatmentPlanRepository& real_;
  bool realNotices_;
};

}  // namespace qiv::test
