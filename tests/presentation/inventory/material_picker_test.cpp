// The material picker sheet and the pick list over the real encrypted
// store: searching with either letter forms, items already listed left out,
// the empty and no-match messages, a pick of a row, an item made on the spot
// from Persian digits, a refused quantity, a second tap ignored, a failed
// read; the pick list's hints, bounds, delete and add. Shots in English and
// Persian, light and dark.

#include "presentation/features/inventory/material_pick_list.h"
#include "presentation/features/inventory/material_picker_sheet.h"

#include "core/utils/completer.h"
#include "data/stock/offline_inventory_repository.h"
#include "domain/stock/material_picks.h"
#include "presentation/treatment_plan/plan_sheets_fixture.h"
#include "support/chart_store_fixture.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"

#include <QLineEdit>
#include <QListWidget>

namespace qiv::test {
namespace {

// Sheets are built as children of page_ and answer into picked_ and closed_, which the tests read
// once the sheet is done.
class MaterialPickerTest : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    applyLook(&page_, false, false);
    items_ = std::make_unique<OfflineInventoryRepository>(*db_, *engine_, session_);
    page_.resize(800, 700);
    page_.show();
  }
  // The sheets hold a plain pointer to the repository, so they close before it is released. The
  // base comes last because the repository was built over its database and engine.
  void TearDown() override {
    closeSheets();
    items_.reset();
    ChartStoreFixture::TearDown();
  }
  QString item(const QString& name, qint64 qty, const QString& unit = QStringLiteral("pcs"), qint64 reorder = 0) {
    return runTask(items_->createItem(name, qty, unit, {}, reorder)).id;
  }
  // Takes the inventory as a pointer so that a test can pass a failing one in place of items_. The
  // callback stores the answer and marks the sheet closed; the caller owns the sheet and drops it
  // before page_ is destroyed.
  std::unique_ptr<MaterialPickerSheet> sheet(InventoryRepository* inventory, QSet<QString> leaveOut = {}) {
    auto s = std::make_unique<MaterialPickerSheet>(
        inventory, std::move(leaveOut),
        [this](std::optional<MaterialPick> p) { picked_ = std::move(p), closed_ = true; }, &page_);
    // Without the window flag a child widget would be drawn inside page_. Qt hides a widget when
    // its flags change, so this comes before show().
    s->setWindowFlag(Qt::Window);
    s->resize(560, 520);
    s->show();
    return s;
  }
  std::unique_ptr<OfflineInventoryRepository> items_;
  QWidget page_;
  std::optional<MaterialPick> picked_;
  // Tells a sheet closed without a pick from one that has not answered yet, since picked_ is empty
  // in both cases.
  bool closed_ = false;
};

TEST(MaterialPickerMatchTest, SearchFoldsLetterFormsAndLeavesOutListedItems) {
  // Item c has none on hand and is still expected in the results: stock does not decide what the
  // search offers.
  const QList<InventoryItem> items{{.id = "a", .name = "کامپوزیت A2", .quantity = 5},
                                   {.id = "b", .name = "Bonding agent", .quantity = 2},
                                   {.id = "c", .name = "کامپوزیت A3", .quantity = 0}};
  const auto ids = [](const QList<InventoryItem>& shown) {
    QStringList out;
    for (const auto& i : shown) out << i.id;
    return out;
  };
  // Arabic kaf and yeh find the Persian ones.
  EXPECT_EQ(ids(materialPickerMatches(items, {}, QStringLiteral(" كامپوزيت "))), (QStringList{"a", "c"}));
  // Both a and c match the text, so the missing a can be put down to the left-out set.
  EXPECT_EQ(ids(materialPickerMatches(items, {QStringLiteral("a")}, QStringLiteral("کامپوزیت"))), (QStringList{"c"}));
  EXPECT_EQ(ids(materialPickerMatches(items, {}, QString())), (QStringList{"a", "b", "c"}));
  EXPECT_EQ(ids(materialPickerMatches(items, {}, QStringLiteral("BOND"))), (QStringList{"b"}));
}

TEST_F(MaterialPickerTest, TheSheetListsTheInventoryAndAnswersThePickedRow) {
  {
    auto empty = sheet(items_.get());
    ASSERT_TRUE(settle([&] { return !empty->loading(); }));
    // shownRows() gives an item row as its id, a message with a leading "#", an error with a
    // leading "!", and the row that creates an item as "+new".
    EXPECT_EQ(empty->shownRows(), (QStringList{"#Inventory is empty — create your first item right here.", "+new"}));
  }
  const QString bond = item(QStringLiteral("Bonding agent"), 2, QStringLiteral("ml"), 3);
  const QString comp = item(QStringLiteral("Composite A2"), 9);
  auto s = sheet(items_.get(), {comp});
  ASSERT_TRUE(settle([&] { return !s->loading(); }));
  EXPECT_EQ(s->shownRows(), (QStringList{bond, "+new"})) << "listed items are left out";
  s->searchField()->setText(QStringLiteral("zzz"));
  EXPECT_EQ(s->shownRows(), (QStringList{"#No matching item.", "+new"}));
  s->searchField()->clear();
  shootEveryLook(QStringLiteral("plans"), QStringLiteral("material_picker"), s.get(),
                 [&](bool fa, bool dark) { applyLook(s.get(), fa, dark); });
  applyLook(s.get(), false, false);
  QListWidget* list = s->list();
  // A list widget takes its mouse events on the viewport, so the click goes there, at the middle
  // of the first row.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(0)).center());
  ASSERT_TRUE(closed_);
  ASSERT_TRUE(picked_);
  // A pick starts at a quantity of 1, whatever the stock; the 2 is what is on hand. Name and unit
  // are copied from the item.
  EXPECT_EQ(*picked_,
            (MaterialPick{bond, QStringLiteral("Bonding agent"), QStringLiteral("ml"), 1, 2, std::nullopt, false}));
}

TEST_F(MaterialPickerTest, AnItemMadeOnTheSpotIsStoredAndPicked) {
  item(QStringLiteral("Composite A2"), 9);
  auto s = sheet(items_.get());
  ASSERT_TRUE(settle([&] { return !s->loading(); }));
  s->searchField()->setText(QStringLiteral("  Etchant gel "));
  s->createNew();
  s->createNew();  // a second tap while the dialog is open
  ASSERT_TRUE(settle([] { return shownWindow<NewItemDialog>() != nullptr; }));
  NewItemDialog* dialog = shownWindow<NewItemDialog>();
  int dialogs = 0;
  // The cast gives null for other windows, which then add 0, so the sum counts visible new-item
  // dialogs. A sum of 1 shows that the second call opened no other.
  for (QWidget* w : QApplication::topLevelWidgets()) dialogs += qobject_cast<NewItemDialog*>(w) && w->isVisible();
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(dialog->name()->text(), u"Etchant gel") << "the search text, trimmed";
  // An empty quantity is refused with its message; Persian digits become Latin ones.
  QLineEdit* qty = dialog->quantityField()->lineEdit();
  qty->selectAll();
  QTest::keyClick(qty, Qt::Key_Backspace);
  QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
  EXPECT_EQ(dialog->quantityField()->shownError(), u"Enter a valid number");
  // The letter is dropped as well as the digits converted, so three typed characters leave "12".
  typeText(qty, QStringLiteral("۱۲x"));
  EXPECT_EQ(dialog->quantity()->text(), u"12");
  EXPECT_EQ(dialog->quantityField()->shownError(), u"") << "an edit clears the message";
  // The trailing space is typed on purpose: the pick below must carry "ml" without it.
  QTest::keyClicks(dialog->findChild<AppTextField*>(QStringLiteral("newItem:unit"))->lineEdit(), QStringLiteral("ml "));
  QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(settle([&] { return closed_; }));
  ASSERT_TRUE(picked_);
  EXPECT_EQ(picked_->name, u"Etchant gel");
  EXPECT_EQ(picked_->unit, u"ml");
  // The 12 typed in the dialog is the stock of the new item, not the amount picked, which still
  // starts at 1.
  EXPECT_EQ(picked_->qty, 1);
  EXPECT_EQ(picked_->onHand, 12);
  // Reads the store again and looks the item up by the pick's id, since another item is stored
  // beside it.
  const auto stored = runTask(items_->getAllItems());
  const auto made =
      std::find_if(stored.begin(), stored.end(), [&](const InventoryItem& i) { return i.id == picked_->itemId; });
  ASSERT_NE(made, stored.end());
  EXPECT_EQ(made->quantity, 12);
  EXPECT_EQ(made->name, u"Etchant gel");
}

TEST_F(MaterialPickerTest, AFailedReadShowsItsErrorAndNoNewItemRow) {
  HeldInventory failing(*items_);
  failing.fail = true;
  auto s = sheet(&failing);
  ASSERT_TRUE(settle([&] { return !s->loading(); }));
  ASSERT_EQ(s->shownRows().size(), 1);
  EXPECT_TRUE(s->shownRows()[0].startsWith(u"!")) << s->shownRows()[0].toStdString();
  EXPECT_FALSE(s->shownRows().contains(u"+new"));
  // Hiding the row is not enough: a direct call must not open the dialog either while the
  // inventory could not be read.
  s->createNew();
  EXPECT_EQ(shownWindow<NewItemDialog>(), nullptr);
}

TEST(MaterialPickHintTest, TheFirstRuleThatApplies) {
  const auto pick = [](int qty, qint64 onHand, bool missing, const char* unit) {
    return MaterialPick{
        QStringLiteral("i"), QStringLiteral("Gauze"), QString::fromLatin1(unit), qty, onHand, {}, missing};
  };
  using Tone = MaterialPickHint::Tone;
  // The order of the rules shows in the rows. Missing wins even with 4 on hand for 1 asked. 5
  // asked of 3 warns with what is left, while 2 asked of 0 says out of stock instead of "only 0
  // left". 3 of 3 is enough, so the unit shows, and without a unit there is no hint. The marks
  // around the unit are Unicode direction isolates, which keep it from reordering text beside it.
  const struct {
    MaterialPick pick;
    bool fa;
    std::optional<MaterialPickHint> hint;
  } cases[] = {
      {pick(1, 4, true, "pcs"), false, MaterialPickHint{"Not in inventory: nothing will be taken", Tone::danger}},
      {pick(5, 3, false, "pcs"), false, MaterialPickHint{"Only 3 left in stock", Tone::warning}},
      {pick(5, 3, false, "pcs"), true, MaterialPickHint{"فقط ۳ در انبار مانده", Tone::warning}},
      {pick(2, 0, false, "pcs"), false, MaterialPickHint{"Out of stock", Tone::warning}},
      {pick(3, 3, false, "pcs"), false, MaterialPickHint{"\u2068pcs\u2069", Tone::secondary}},
      {pick(3, 3, false, ""), false, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(materialPickHint(c.fa, c.pick), c.hint);
}

TEST_F(MaterialPickerTest, ThePickListChangesThePicksInPlace) {
  // The list works on this vector through a pointer, so the vector is declared first and outlives
  // it. The second pick starts one below the limit: the first click reaches the limit and the next
  // must leave it there.
  std::vector<MaterialPick> picks{
      {QStringLiteral("a"), QStringLiteral("Composite A2"), QStringLiteral("pcs"), 1, 9, {}, false},
      {QStringLiteral("b"), QStringLiteral("Bonding agent"), QString(), kMaxMaterialQty - 1, 2, {}, false}};
  int changes = 0;
  MaterialPickList list(
      &picks, [&] { ++changes; }, items_.get());
  QSet<QString> leftOut;
  // Stands in for the real sheet: it notes which ids the list asks to leave out and answers at
  // once with a fixed pick.
  list.openPicker = [&](QWidget*, QSet<QString> leaveOut) -> QCoro::Task<std::optional<MaterialPick>> {
    leftOut = leaveOut;
    co_return MaterialPick{QStringLiteral("c"), QStringLiteral("Etchant"), QStringLiteral("ml"), 1, 0, {}, false};
  };
  list.resize(480, 300);
  list.show();
  ASSERT_EQ(list.rowCount(), 2);
  EXPECT_FALSE(list.lessButton(0)->isEnabled()) << "one less needs 2 or more";
  QTest::mouseClick(list.moreButton(0), Qt::LeftButton);
  EXPECT_EQ(picks[0].qty, 2);
  EXPECT_TRUE(list.lessButton(0)->isEnabled());
  QTest::mouseClick(list.moreButton(1), Qt::LeftButton);
  QTest::mouseClick(list.moreButton(1), Qt::LeftButton);
  EXPECT_EQ(picks[1].qty, kMaxMaterialQty) << "one more stops at 1048576";
  EXPECT_EQ(list.rowText(1), u"Bonding agent\nOnly 2 left in stock");
  QTest::mouseClick(list.addButton(), Qt::LeftButton);
  // The pick comes back through a coroutine, so the third row is waited for instead of expected
  // right after the click.
  ASSERT_TRUE(settle([&] { return picks.size() == 3; }));
  EXPECT_EQ(leftOut, (QSet<QString>{"a", "b"}));
  EXPECT_EQ(list.rowText(2), u"Etchant\nOut of stock");
  QTest::mouseClick(list.deleteButton(0), Qt::LeftButton);
  ASSERT_EQ(picks.size(), 2u);
  EXPECT_EQ(picks[0].itemId, u"b");
  // Five clicks were made and five calls are expected, though the second click on row 1 left its
  // quantity unchanged.
  EXPECT_EQ(changes, 5);
  // The vector is emptied behind the list's back here, so rebuild() is what brings the rows in
  // line with it.
  picks.clear();
  list.rebuild();
  EXPECT_EQ(list.rowCount(), 0);
}

}  // namespace
}  // namespace qiv::test
