// The ledger page's state holder over the real store: what each write
// reports, which list object a state carries, and one live watch.

#include "presentation/features/ledger/ledger_bloc.h"
#include "domain/ledger/ledger_entry_check.h"
#include "presentation/ledger/ledger_screen_fixture.h"

#include <QSignalSpy>

namespace qiv::test {
namespace {

// Collects the states a bloc emits so that a test can check both the final state and what was
// reported on the way. Writes finish through waitFor, while the new list comes from the store's
// watch, so tests wait for the list separately with waitLoaded.
class LedgerBlocTest : public LedgerScreenTest {
 protected:
  // The states delivered from now on.
  void record(LedgerBloc& bloc) {
    // The bloc is also the context object, so the connection ends with it. States are copied into
    // the fixture, and those emitted before this call are not recorded.
    QObject::connect(&bloc, &LedgerBloc::stateChanged, &bloc, [this](const LedgerState& s) { states_.append(s); });
  }
  void waitLoaded(LedgerBloc& bloc, qsizetype entries) {
    // The phase is checked first, so the entries are read only once a list is loaded. Waiting for
    // an exact count tells the list after a write from the one before it.
    ASSERT_TRUE(waitUntil(
        [&] { return bloc.state().phase == LedgerState::Phase::loaded && bloc.state().entries->size() == entries; }));
  }
  // Cleared by the tests just before the step whose states they count.
  QList<LedgerState> states_;
};

TEST_F(LedgerBlocTest, EachWriteIsToldOnceAndOnlyPaymentsOfAnAddAreTold) {
  signInAs(UserRole::owner);
  put(entry("c1", "Charge", 100_money, clinicAt(2026, 3, 1)));
  LedgerBloc bloc(*ledger_, [] { return clinicAt(2026, 3, 10); });
  record(bloc);
  bloc.load(QStringLiteral("p1"));
  waitLoaded(bloc, 1);

  struct Case {
    const char* what;
    LedgerEntry entry;
    // Empty when the write must succeed without any outcome being told.
    std::optional<LedgerOutcome::Kind> told;
  };
  const Case cases[] = {
      {"a payment", entry("pay", "Payment", 30_money, clinicAt(2026, 3, 2)), LedgerOutcome::Kind::paymentAdded},
      {"a payment of nothing", entry("pay0", "Payment", 0_money, clinicAt(2026, 3, 2)),
       LedgerOutcome::Kind::paymentAdded},
      {"a refund", entry("ref", "Payment", -5_money, clinicAt(2026, 3, 2), "back"), std::nullopt},
      {"a discount", entry("disc", "Adjustment", 5_money, clinicAt(2026, 3, 2), "kind"), std::nullopt},
      {"a charge", entry("c2", "Charge", 7_money, clinicAt(2026, 3, 2)), std::nullopt},
  };
  for (const Case& c : cases) {
    // Drops the states of the row before, so that its outcome isn't counted for this one.
    states_.clear();
    waitFor(bloc.addEntry(c.entry));
    QList<LedgerOutcome> told;
    // States that only bring a new list carry no outcome and are passed over.
    for (const LedgerState& s : states_)
      if (s.outcome) told.append(*s.outcome);
    if (c.told) {
      ASSERT_EQ(told.size(), 1) << c.what;
      EXPECT_EQ(told.first().kind, *c.told) << c.what;
      ASSERT_TRUE(told.first().entry) << c.what;
      EXPECT_EQ(told.first().entry->id, c.entry.id) << c.what;
    } else {
      EXPECT_TRUE(told.isEmpty()) << c.what;
    }
  }
  // 100 - 30 - 0 + 5 - 5 + 7
  waitLoaded(bloc, 6);
  // Charges add and payments subtract, so the refund, a payment of -5, adds 5, while the positive
  // adjustment takes 5 off. The six entries are the first charge and the five rows.
  EXPECT_EQ(bloc.state().balance, 77_money);
}

TEST_F(LedgerBlocTest, VoidReverseAndRestoreTellTheirOutcomeAndRefusalsKeepTheirErrors) {
  put(entry("c1", "Charge", 100_money, clinicAt(2026, 3, 1)));
  put(entry("pay", "Payment", 40_money, clinicAt(2026, 3, 2)));
  LedgerBloc bloc(*ledger_, [] { return clinicAt(2026, 3, 10, 9); });
  bloc.load(QStringLiteral("p1"));
  waitLoaded(bloc, 2);
  // The newest entry comes first: the payment of 2 March stands before the charge of 1 March.
  const LedgerEntry payment = bloc.state().entries->first();
  ASSERT_EQ(payment.id, QStringLiteral("pay"));

  // A receptionist may not void: the refusal arrives as the error itself.
  waitFor(bloc.voidEntry(payment));
  ASSERT_TRUE(bloc.state().outcome);
  EXPECT_EQ(bloc.state().outcome->kind, LedgerOutcome::Kind::writeFailed);
  // Rethrowing the stored exception shows that its type survives the trip through the state, so a
  // caller can tell this refusal from other failures.
  EXPECT_THROW(std::rethrow_exception(bloc.state().outcome->error), LedgerVoidNeedsAdmin);

  // The reversal is dated by the holder's clock.
  waitFor(bloc.reverseEntry(payment));
  EXPECT_EQ(bloc.state().outcome->kind, LedgerOutcome::Kind::reversed);
  waitLoaded(bloc, 3);
  // 100 - 40 + 40: the reversal is a third entry beside the payment, which stays in the list.
  EXPECT_EQ(bloc.state().balance, 100_money);
  const auto stored = runTask(ledger_->getLedgerForPatient(QStringLiteral("p1")));
  // The reversal's id is the payment's id behind "rev-", which lets the test find it in the store.
  const auto reversal =
      std::find_if(stored.begin(), stored.end(), [](const LedgerEntry& e) { return e.id == "rev-pay"; });
  ASSERT_NE(reversal, stored.end());
  // Nine o'clock on 10 March is what the clock given to the bloc returns; the payment's own date,
  // 2 March, is not carried over.
  EXPECT_EQ(reversal->date, clinicAt(2026, 3, 10, 9));

  // The same bloc goes on under the new role, so the right to void is judged at the write and not
  // when the bloc was made.
  signInAs(UserRole::owner);
  // Copied out of the list, because the charge leaves the list when voided and the same copy is
  // needed to restore it.
  const LedgerEntry charge = [&] {
    for (const LedgerEntry& e : *bloc.state().entries)
      if (e.id == u"c1") return e;
    return LedgerEntry{};
  }();
  waitFor(bloc.voidEntry(charge));
  EXPECT_EQ(bloc.state().outcome->kind, LedgerOutcome::Kind::voided);
  EXPECT_EQ(bloc.state().outcome->entry->id, QStringLiteral("c1"));
  waitLoaded(bloc, 2);
  // Without the charge only the payment and its reversal count: -40 + 40.
  EXPECT_EQ(bloc.state().balance, 0_money);
  waitFor(bloc.restoreEntry(charge));
  EXPECT_EQ(bloc.state().outcome->kind, LedgerOutcome::Kind::restored);
  waitLoaded(bloc, 3);
  EXPECT_EQ(bloc.state().balance, 100_money);

  // An older debit adjustment that reverses nothing cannot be written back.
  LedgerEntry older = entry("old-adj", "Adjustment", -12_money, clinicAt(2026, 1, 5), "old");
  // Restoring passes the entry checks too, so it can be refused even for an owner.
  waitFor(bloc.restoreEntry(older));
  ASSERT_EQ(bloc.state().outcome->kind, LedgerOutcome::Kind::writeFailed);
  // Caught by hand because the reason inside the exception is checked as well as its type.
  try {
    std::rethrow_exception(bloc.state().outcome->error);
    FAIL() << "no refusal";
  } catch (const InvalidLedgerEntry& e) {
    EXPECT_EQ(e.problem(), LedgerEntryProblem::negativeAdjustment);
  }
}

// Compares the list objects themselves, not their contents: a state that only reports an outcome
// must carry the same object as the state before it.
TEST_F(LedgerBlocTest, OutcomesKeepTheListObjectAndOnlyTheWatchMakesANewOne) {
  signInAs(UserRole::owner);
  put(entry("c1", "Charge", 10_money, clinicAt(2026, 3, 1)));
  LedgerBloc bloc(*ledger_);
  record(bloc);
  bloc.load(QStringLiteral("p1"));
  waitLoaded(bloc, 1);
  const auto shown = bloc.state().entries;
  states_.clear();
  // Two refusals in a row write nothing: both carry the list shown.
  waitFor(bloc.addEntry(entry("bad", "Charge", -1_money, clinicAt(2026, 3, 1))));
  waitFor(bloc.addEntry(entry("bad2", "Bonus", 1_money, clinicAt(2026, 3, 1))));
  // One state for each refusal, even though the second follows the first with no change to the
  // list between them.
  ASSERT_EQ(states_.size(), 2);
  EXPECT_EQ(states_[0].entries, shown);
  EXPECT_EQ(states_[1].entries, shown);
  waitFor(bloc.addEntry(entry("c2", "Charge", 5_money, clinicAt(2026, 3, 2))));
  waitLoaded(bloc, 2);
  // The accepted charge is the contrast: the list with two entries is another object.
  EXPECT_NE(bloc.state().entries, shown);
}

TEST_F(LedgerBlocTest, ASecondLoadLeavesOneLiveWatchOnTheNewPatient) {
  put(entry("a1", "Charge", 10_money, clinicAt(2026, 3, 1)));
  put(entry("b1", "Charge", 20_money, clinicAt(2026, 3, 1), {}, QStringLiteral("p2")));
  LedgerBloc bloc(*ledger_);
  record(bloc);
  bloc.load(QStringLiteral("p1"));
  // Called without waiting for the first load, so the first watch is replaced before its list has
  // been waited for.
  bloc.load(QStringLiteral("p2"));
  waitLoaded(bloc, 1);
  // Both patients have one entry at this point, so the count alone would not show whose list
  // arrived.
  EXPECT_EQ(bloc.state().entries->first().id, QStringLiteral("b1"));
  states_.clear();
  // A write to the first patient's account wakes only the live watch, which shows the second.
  put(entry("a2", "Charge", 1_money, clinicAt(2026, 3, 2)));
  put(entry("b2", "Charge", 2_money, clinicAt(2026, 3, 2), {}, QStringLiteral("p2")));
  waitLoaded(bloc, 2);
  // Looks at each state since the clear, not just the last, so a brief return of the first
  // patient's list would be noticed.
  for (const LedgerState& s : states_)
    for (const LedgerEntry& e : *s.entries) EXPECT_EQ(e.patientId, QStringLiteral("p2"));
  // 20 + 2 from the second patient; the 10 and the 1 of the first stay out.
  EXPECT_EQ(bloc.state().balance, 22_money);
  bloc.close();
  EXPECT_FALSE(bloc.watching());
  states_.clear();
  put(entry("b3", "Charge", 2_money, clinicAt(2026, 3, 3), {}, QStringLiteral("p2")));
  // Lets events already queued be delivered before the test concludes that nothing was emitted.
  QApplication::processEvents();
  EXPECT_TRUE(states_.isEmpty());
}

}  // namespace
}  // namespace qiv::test
