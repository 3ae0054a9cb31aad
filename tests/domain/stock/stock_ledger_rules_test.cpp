// The pure stock rules: balances, usage, take and return plans, remembered
// materials, notes and the inventory screens' rules.

#include "domain/procedures/procedure_catalog.h"
#include "domain/stock/inventory_rules.h"
#include "domain/stock/inventory_stock.h"
#include "domain/stock/material_consumption.h"
#include "domain/stock/material_picks.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

DateTime at(int minute) { return DateTime::fromMillisecondsSinceEpoch(1700000000000LL + minute * 60000LL, true); }

// Rows built without a minute share one instant, so a test that depends on time order must pass
// minutes. Tests of stock counts set resultingQty on the returned row themselves.
InventoryTransaction move(const QString& id, qint64 delta, const QString& reason, int minute = 0,
                          std::optional<QString> note = std::nullopt, const QString& item = QStringLiteral("i1")) {
  return InventoryTransaction{id, item, delta, 0, reason, std::move(note), at(minute), std::nullopt};
}

TreatmentMaterial material(const QString& id, int qty = 2) {
  TreatmentMaterial m;
  m.id = id;
  m.planItemId = QStringLiteral("line");
  m.itemId = QStringLiteral("i1");
  m.itemName = QStringLiteral("Resin");
  m.qty = qty;
  return m;
}

// A count sets the stock to what was counted (its resulting quantity), the
// moves after it add to it: two counts are never added up.
TEST(StockLedgerRules, RunningBalanceCountsOpeningRowsFirstSetsCountsAndNeverShowsBelowZero) {
  // Oldest first, the figures run: the baseline opens at 0 although it is dated last (minute 5), 5
  // received gives 5, the first count sets 1, the second sets 1 again (adding its delta would give
  // 2), and 3 used gives -2, shown as 0. The expected list reads the other way round, newest
  // first.
  InventoryTransaction counted = move("c", -4, "count", 2);
  counted.resultingQty = 1;
  InventoryTransaction recounted = move("c2", 1, "count", 3);
  recounted.resultingQty = 1;
  const std::vector<InventoryTransaction> newestFirst = {
      move("u", -3, "used", 4), recounted, counted, move("r", 5, "received", 1), move("baseline-i1", 0, "baseline", 5)};
  std::vector<qint64> balances;
  for (const auto& line : inventory_stock::withRunningBalance(newestFirst)) balances.push_back(line.balance);
  EXPECT_EQ(balances, (std::vector<qint64>{0, 1, 1, 5, 0}));
  // ledgerSum keeps the true -2, while onHand and the line balances stop at 0. Code that needs the
  // real shortfall has to use the sum.
  EXPECT_EQ(inventory_stock::ledgerSum(newestFirst), -2);
  EXPECT_EQ(inventory_stock::onHand(newestFirst), 0);
  EXPECT_TRUE(inventory_stock::hasBaseline("i1", newestFirst));
  EXPECT_FALSE(inventory_stock::hasBaseline("i2", newestFirst));
}

// The lines are the same whatever order the moves come in: the store's
// (newest first, a count of a second read before a use of that second whose
// id sorts after it), oldest first, or mixed.
TEST(StockLedgerRules, RunningBalanceIsTheSameInEveryOrderTheMovesComeIn) {
  // The count "a" and the use "z" share minute 1. The use must be applied first (5 - 2 = 3) and
  // the count then sets 4, so the later use ends at 3. With the count first, the result would be 4
  // - 2 - 1 = 1. Neither the input order nor the ids may decide this.
  InventoryTransaction counted = move("a", 0, "count", 1);
  counted.resultingQty = 4;
  const InventoryTransaction opening = move("baseline-i1", 0, "baseline", 3), received = move("r", 5, "received", 0),
                             used = move("z", -2, "used", 1), later = move("u", -1, "used", 2);
  const std::vector<std::vector<InventoryTransaction>> orders = {
      {later, counted, used, received, opening}, {later, used, counted, received, opening},
      {opening, later, used, counted, received}, {received, used, counted, later, opening},
      {counted, opening, later, received, used},
  };
  for (const auto& moves : orders) {
    // Ids are compared along with balances, so a result with the right figures on the wrong rows
    // still fails.
    std::vector<std::pair<QString, qint64>> lines;
    for (const auto& line : inventory_stock::withRunningBalance(moves)) lines.emplace_back(line.txn.id, line.balance);
    EXPECT_EQ(lines,
              (std::vector<std::pair<QString, qint64>>{{"u", 3}, {"a", 4}, {"z", 3}, {"r", 5}, {"baseline-i1", 0}}))
        << "first move given: " << moves.front().id.toStdString();
    EXPECT_EQ(inventory_stock::ledgerSum(moves), 3);
  }
}

// Used and returned rows alone give 3 - 1 = 2 for i1, so the expected 3 needs the other reasons
// too: the negative adjust adds 2 and the correction that carries a note takes 1 off. For i2, 1
// used less 2 returned is below zero, and the item is left out of the result.
TEST(StockLedgerRules, ConsumptionCountsUsesMinusReturns) {
  const std::vector<InventoryTransaction> moves = {move("a", -3, "used"),
                                                   move("b", 1, "returned"),
                                                   move("c", -2, "adjust"),
                                                   move("d", 4, "adjust"),
                                                   move("e", 1, "correction", 0, QStringLiteral("x")),
                                                   move("f", 1, "correction"),
                                                   move("g", -1, "used", 0, {}, "i2"),
                                                   move("h", 2, "returned", 0, {}, "i2")};
  const auto consumed = inventory_stock::consumedByItem(moves);
  ASSERT_EQ(consumed.size(), 1u);
  EXPECT_EQ(consumed[0].first, QStringLiteral("i1"));
  EXPECT_EQ(consumed[0].second, 3);
}

TEST(StockLedgerRules, CyclesTakesAndReturns) {
  // Row ids are built from the material id and a cycle number, use:m1:0 for the first take and
  // ret:m1:0 for its return. Planning against the rows already there gives the same id again, so a
  // repeated take is recognised instead of being booked twice.
  const auto m = material("m1");
  std::vector<InventoryTransaction> rows;
  EXPECT_EQ(planTake(m, rows).id, QStringLiteral("use:m1:0"));
  EXPECT_FALSE(planTake(m, rows).taken);
  rows.push_back(move("use:m1:0", -2, "used", 1, QStringLiteral("Filling #36")));
  // With the take's row present, the plan keeps its id and reports the 2 already taken, as a
  // positive number although the row holds -2.
  EXPECT_EQ(planTake(m, rows).taken, 2);
  const auto back = planReturn(m, rows);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->id, QStringLiteral("ret:m1:0"));
  EXPECT_EQ(back->quantity, 2);
  rows.push_back(move("ret:m1:0", 2, "returned", 2, QStringLiteral("Filling #36")));
  // The return closes cycle 0. The next take therefore gets the fresh id use:m1:1, and there is
  // nothing to give back until that take has its own row.
  EXPECT_EQ(materialCycle("m1", rows), 1);
  EXPECT_EQ(planTake(m, rows).id, QStringLiteral("use:m1:1"));
  EXPECT_FALSE(planReturn(m, rows));
}

// Returns of the older form: a positive correction with the take's note, not
// before it, of the same item; each pairs with one take.
struct CorrectionCase {
  const char* name;
  int minute;
  const char* note;
  const char* item;
  qint64 cycle;
};

class OlderReturns : public ::testing::TestWithParam<CorrectionCase> {};

// The take sits at minute 5, so the minutes 4, 5 and 6 in the cases mean before, together with and
// after it. Cycle 1 says the correction was accepted as the return, cycle 0 that the take is still
// open. The note is compared trimmed, as the padded one in the first case shows.
TEST_P(OlderReturns, ACorrectionCountsAsTheReturnOfOneTake) {
  const auto& k = GetParam();
  std::vector<InventoryTransaction> rows = {
      move("use:m1:0", -2, "used", 5, QStringLiteral("Filling #36")),
      move("x", 2, "correction", k.minute, QString::fromUtf8(k.note), QString::fromUtf8(k.item))};
  EXPECT_EQ(materialCycle("m1", rows), k.cycle);
}

// The case names become part of the test names, where GoogleTest accepts letters, digits and
// underscores but no spaces.
INSTANTIATE_TEST_SUITE_P(Stock, OlderReturns,
                         ::testing::Values(CorrectionCase{"laterSameNote", 6, " Filling #36 ", "i1", 1},
                                           CorrectionCase{"sameTime", 5, "Filling #36", "i1", 1},
                                           CorrectionCase{"before", 4, "Filling #36", "i1", 0},
                                           CorrectionCase{"otherNote", 6, "Crown #11", "i1", 0},
                                           CorrectionCase{"otherItem", 6, "Filling #36", "i2", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StockLedgerRules, OneCorrectionPairsWithOneTakeOnly) {
  // Both takes carry the note n and come before the one correction. It closes the take of m1 and
  // leaves that of m2 open; if it counted for both, m2 would look returned although no stock had
  // come back for it.
  const std::vector<InventoryTransaction> rows = {move("use:m1:0", -2, "used", 1, QStringLiteral("n")),
                                                  move("use:m2:0", -1, "used", 2, QStringLiteral("n")),
                                                  move("x", 2, "correction", 3, QStringLiteral("n"))};
  EXPECT_EQ(materialCycle("m1", rows), 1);
  EXPECT_EQ(materialCycle("m2", rows), 0);
}

TEST(StockLedgerRules, AConsumptionWithoutItsTakeRowReturnsItsMarkOnce) {
  // The material says 2 were consumed at minute 10, but no use row backs it. The plan then falls
  // back on that mark for the quantity and still uses the id of cycle 0.
  auto m = material("m1");
  m.consumedQty = 2;
  m.consumedAt = at(10);
  auto plan = planReturn(m, {});
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->id, QStringLiteral("ret:m1:0"));
  EXPECT_EQ(plan->quantity, 2);
  // A return at the very minute of the mark settles it, so nothing is left to plan. One from
  // minute 9 is older than the mark, belongs to an earlier consumption and doesn't block the
  // return.
  EXPECT_FALSE(planReturn(m, {move("ret:m1:0", 2, "returned", 10)}));
  EXPECT_TRUE(planReturn(m, {move("ret:m1:0", 2, "returned", 9)}));
}

TEST(StockLedgerRules, RememberedMaterialsAreReadForgivingly) {
  // Text of the wrong shape, broken JSON, empty text and no value at all must give an empty list,
  // not an error.
  for (const auto* text : {"[]", "{}", "not json", ""})
    EXPECT_TRUE(decodeLastMaterials(QString::fromUtf8(text)).empty());
  EXPECT_TRUE(decodeLastMaterials(std::nullopt).empty());
  // Bad parts are dropped one by one: the quantity 2.7 is cut to 2, the entry whose itemId is a
  // number goes, and X disappears because it has no entries. D2391 survives with its one good
  // entry.
  const auto map =
      decodeLastMaterials(QStringLiteral(R"({"D2391":[{"itemId":"a","qty":2.7},{"itemId":5,"qty":1}],"X":[]})"));
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map[0].first, QStringLiteral("D2391"));
  EXPECT_EQ(map[0].second, (std::vector<RememberedMaterial>{{"a", 2}}));
  // Two calls that must change nothing: the code CUSTOM is not remembered, and an empty material
  // list doesn't wipe or add a code.
  EXPECT_EQ(rememberMaterials(map, QStringLiteral("CUSTOM"), {material("m")}), map);
  EXPECT_EQ(rememberMaterials(map, QStringLiteral("D1"), {}), map);
  const auto more = rememberMaterials(map, QStringLiteral("D1"), {material("m", 3)});
  // The encoded text keeps the order in which the codes were added, D2391 before D1. A container
  // sorted by key would put D1 first and break this comparison.
  EXPECT_EQ(encodeLastMaterials(more),
            QStringLiteral(R"({"D2391":[{"itemId":"a","qty":2}],"D1":[{"itemId":"i1","qty":3}]})"));
  EXPECT_TRUE(rememberedFor(more, QStringLiteral("CUSTOM")).empty());
}

TEST(StockLedgerRules, MaterialNotesShowTheProcedureInTheReadersLanguage) {
  const ProcedureCatalog& catalog = ProcedureCatalog::builtIn();
  ASSERT_FALSE(catalog.procedures().isEmpty());
  const DentalProcedure p = catalog.procedures().first();
  // The T in front of the number proves that the tooth goes through the caller's label function: a
  // plain #36 in the result would mean the stored note was copied.
  const auto label = [](int tooth) { return QStringLiteral("T") + QString::number(tooth); };
  // The stored note holds the English procedure name and the tooth number. For display it is taken
  // apart, the name is looked up in the catalog and the parts are joined again with the separator
  // of the reader's language.
  const auto ret = move("ret:m1:0", 2, "returned", 0, p.nameEn + QStringLiteral(" #36"));
  EXPECT_EQ(displayMaterialNote(ret, catalog, true, label), p.nameFa + QStringLiteral("، #T36"));
  EXPECT_EQ(displayMaterialNote(ret, catalog, false, label), p.nameEn + QStringLiteral(" · #T36"));
  // A received row has free text as its note. It is only trimmed, so the #3 in it must not be
  // taken for a tooth.
  const auto received = move("r", 2, "received", 0, QStringLiteral("  Box of 50 #3 "));
  EXPECT_EQ(displayMaterialNote(received, catalog, true, label), QStringLiteral("Box of 50 #3"));
}

TEST(StockLedgerRules, LowItemsSuggestedOrderAndFilter) {
  const auto item = [](const char* id, int qty, int level, const char* name = "Gauze") {
    return InventoryItem{id, name, qty, level, {}, std::nullopt};
  };
  // Stock equal to the level already counts as low, but a level of 0 turns the warning off, even
  // with nothing in stock.
  EXPECT_TRUE(inventoryIsLow(item("a", 5, 5)));
  EXPECT_FALSE(inventoryIsLow(item("a", 6, 5)));
  EXPECT_FALSE(inventoryIsLow(item("a", 0, 0)));
  // The order fills the stock up to twice the level: 2 * 5 - 2 = 8, and 2 * 1 - 1 = 1.
  EXPECT_EQ(inventorySuggestedOrder(item("a", 2, 5)), 8);
  EXPECT_EQ(inventorySuggestedOrder(item("a", 1, 1)), 1);
  const QList<InventoryItem> items = {item("a", 50, 5), item("b", 1, 5, "Composite")};
  // Item a stays a member although its 50 pieces are well above the level, because it was in the
  // set passed in; b joins since 1 is below 5. Members are added here, not removed.
  EXPECT_EQ(inventoryLowMembers({"a"}, items), (QSet<QString>{"a", "b"}));
  // An empty set and no set differ: the empty one shows nothing, while nullopt means no
  // restriction. A blank query doesn't filter, and a match ignores case.
  EXPECT_TRUE(inventoryVisible(items, QSet<QString>{}, {}).isEmpty());
  EXPECT_EQ(inventoryVisible(items, std::nullopt, QStringLiteral("  ")).size(), 2);
  EXPECT_EQ(inventoryVisible(items, std::nullopt, QStringLiteral("COMPO")).value(0).id, QStringLiteral("b"));
}

TEST(StockLedgerRules, LabelsSignsDirectionsAndCountInput) {
  EXPECT_EQ(inventorySignedDelta(3, false), QStringLiteral("+3"));
  EXPECT_EQ(inventorySignedDelta(0, false), QStringLiteral("0"));
  EXPECT_EQ(inventorySignedDelta(1200, true), QStringLiteral("+۱٬۲۰۰"));
  EXPECT_EQ(inventoryReasonLabel(false, QStringLiteral("count")), QStringLiteral("Stock count"));
  // An unknown reason still gets a label, the general Persian word for an adjustment, so a new
  // reason doesn't leave a blank on the screen.
  EXPECT_EQ(inventoryReasonLabel(true, QStringLiteral("whatever")), QStringLiteral("تعدیل"));
  // The first letter decides the direction and digits before it are skipped. A name without
  // letters has no direction, which leaves the choice to the caller.
  EXPECT_EQ(inventoryNameDirection(QStringLiteral("12 گاز")), Qt::RightToLeft);
  EXPECT_EQ(inventoryNameDirection(QStringLiteral("Gauze گاز")), Qt::LeftToRight);
  EXPECT_FALSE(inventoryNameDirection(QStringLiteral("123")));
  // Persian and Arabic digits become Latin ones, other characters are dropped, and the result is
  // cut to six digits: 12345678 ends as 123456.
  EXPECT_EQ(inventoryCountInput(QStringLiteral("۱۲a-3٤5678")), QStringLiteral("123456"));
}

TEST(StockLedgerRules, AnEditLaysOnlyTheChangesOverTheCurrentItem) {
  const InventoryItem opened{"a", "Gauze", 10, 2, "box", QStringLiteral("old note")};
  // An edit pairs the item as it was opened with the values in the form. Comparing the two, not
  // the form with the current item, is what tells a user's change from one made elsewhere.
  InventoryEdit onlyCount{opened, {"Gauze", 7, 2, "box", QStringLiteral("old note")}};
  EXPECT_FALSE(onlyCount.changesDetails());
  EXPECT_TRUE(onlyCount.countsStock());
  InventoryEdit clearNote{opened, {"Gauze", 10, 2, "box", std::nullopt}};
  EXPECT_TRUE(clearNote.changesDetails());
  EXPECT_FALSE(clearNote.countsStock()) << "a detail edit leaves the figure it showed uncounted";
  InventoryItem current = opened;
  current.name = QStringLiteral("Sterile gauze");  // changed on another device meanwhile
  current.note = QStringLiteral("newer note");
  // The user cleared the note, so the cleared value wins over the newer note. The name was not
  // touched in the form, so the current name stays. Writing back the whole form would undo the
  // rename.
  const InventoryItem merged = clearNote.detailsOn(current);
  EXPECT_EQ(merged.name, QStringLiteral("Sterile gauze"));
  EXPECT_FALSE(merged.note);
  // A Save over the figure shown, nothing else changed, is a count that finds the stock as shown.
  const InventoryEdit asShown{opened, {"Gauze", 10, 2, "box", QStringLiteral("old note")}};
  EXPECT_FALSE(asShown.changesDetails());
  EXPECT_TRUE(asShown.countsStock());
}

TEST(StockLedgerRules, PrefilledPicksPreferSavedMaterials) {
  const QList<InventoryItem> items = {{"i1", "Resin A2", 3, 0, "g", std::nullopt}};
  auto gone = material("m2");
  gone.itemId = QStringLiteral("gone");
  gone.itemName = QStringLiteral("Old bond");
  // Saved materials win, so the remembered quantity of 1 for i1 is ignored. The pick takes its
  // name from the inventory (Resin A2, not the stored Resin), while the item that is gone keeps
  // its stored name and is flagged.
  const auto saved = prefillPicks(items, {material("m1", 5), gone}, {{"i1", 1}});
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].name, QStringLiteral("Resin A2"));
  EXPECT_EQ(saved[0].onHand, 3);
  EXPECT_EQ(saved[0].materialId, QStringLiteral("m1"));
  EXPECT_TRUE(saved[1].notInInventory);
  EXPECT_EQ(saved[1].name, QStringLiteral("Old bond"));
  // Without saved materials, the remembered ones are used, but only those still in the inventory:
  // gone is dropped and i1 comes with 2. These picks have no materialId, as no saved row stands
  // behind them.
  const auto remembered = prefillPicks(items, {}, {{"gone", 1}, {"i1", 2}});
  ASSERT_EQ(remembered.size(), 1u);
  EXPECT_EQ(remembered[0].qty, 2);
  EXPECT_FALSE(remembered[0].materialId);
}

}  // namespace
}  // namespace qiv
