// The stock screen through the app's own wiring: the rail opens it, an
// assistant adds an item with 12, records usage of 5, counts, prints the
// reorder list (read back from the saved PDF), a plan line's materials are
// taken once by the registered material service, and a link naming an item
// brings it into view. The screen is photographed in English and Persian,
// light and dark.

#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/utils/app_date.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "domain/stock/inventory_repository.h"
#include "domain/stock/material_stock_service.h"
#include "domain/stock/treatment_material_repository.h"
#include "presentation/features/inventory/inventory_history_sheet.h"
#include "presentation/features/inventory/inventory_item_dialog.h"
#include "presentation/features/inventory/inventory_page.h"
#include "presentation/features/inventory/reorder_list_pdf.h"
#include "presentation/features/navigation/nav_rail.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/pdf_read_back.h"
#include "support/qstring_printer.h"
#include "support/store_unit.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/async_icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/theme/orvane_theme_x.h"
#include "uikit/theme/theme_cubit.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPointer>
#include <QTest>

namespace qiv::test {
namespace {

template <typename Dialog>
Dialog* openDialog() {
  Dialog* found = nullptr;
  AppHarness::waitUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<Dialog*>(w); d && d->isVisible()) found = d;
    return found != nullptr;
  });
  return found;
}

qint64 shownQuantity(InventoryPage* page, const QString& name) {
  if (!page->items()) return -1;
  for (const auto& item : *page->items())
    if (item.name == name) return item.quantity;
  return -1;
}

// Without the direction marks pdftotext sets around each word of a
// right-to-left page.
QString pdfText(const QString& path) { return test::pdfTextOfFile(path); }

QStringList savedLists(const QString& home) {
  QStringList out;
  for (const QString& folder : {QStringLiteral("/Downloads"), QStringLiteral("/Documents")}) {
    QDir dir(home + folder);
    for (const QString& name : dir.entryList({QStringLiteral("reorder-list-*.pdf")}, QDir::Files, QDir::Name))
      out << dir.filePath(name);
  }
  return out;
}

TEST(WholeAppInventory, AnAssistantsStockDayThroughTheAppsOwnWiring) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("assistant"))) << app.location().toStdString();
  ASSERT_TRUE(app.waitForSplashDone());

  // The rail opens the page.
  ShellFrame* frame = app.frame();
  ASSERT_TRUE(frame);
  QAbstractButton* rail = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    rail = frame->rail()->findChild<QAbstractButton*>(QStringLiteral("rail:/inventory"));
    return rail != nullptr;
  }));
  ASSERT_TRUE(app.click(rail));
  InventoryPage* page = app.pageAs<InventoryPage>();
  ASSERT_TRUE(page) << app.location().toStdString();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->items().has_value(); }));

  // Add an item with 12 (from the empty state when the clinic has none yet).
  if (page->items()->isEmpty()) {
    ASSERT_TRUE(page->emptyState()->primaryButton());
    QTest::mouseClick(page->emptyState()->primaryButton(), Qt::LeftButton);
  } else {
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
  }
  auto* add = openDialog<InventoryItemDialog>();
  ASSERT_TRUE(add);
  add->name()->setText(QStringLiteral("Sterile gauze"));
  add->quantity()->setText(QStringLiteral("۱۲"));  // Persian digits, as typed
  add->reorder()->setText(QStringLiteral("10"));
  add->unit()->setText(QStringLiteral("pcs"));
  QTest::mouseClick(add->findChild<QWidget*>(QStringLiteral("inventoryDialog:save")), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return shownQuantity(page, QStringLiteral("Sterile gauze")) == 12; }));
  QString id;
  for (const auto& item : *page->items())
    if (item.name == QStringLiteral("Sterile gauze")) id = item.id;
  InventoryItemCard* card = page->card(id);
  ASSERT_TRUE(card);

  // Record usage of 5 from the card's menu.
  QMenu* menu = card->openMenu();
  ASSERT_TRUE(menu);
  QAction* usage = menu->findChild<QAction*>(QStringLiteral("inventoryMenu:recordUsage"));
  ASSERT_TRUE(usage);
  usage->trigger();
  menu->close();
  auto* used = openDialog<InventoryUsageDialog>();
  ASSERT_TRUE(used);
  used->quantity()->setText(QStringLiteral("5"));
  QTest::mouseClick(used->findChild<QWidget*>(QStringLiteral("inventoryUsage:save")), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return shownQuantity(page, QStringLiteral("Sterile gauze")) == 7; }));

  // Count 7: the stock already stands there, and the count is recorded all
  // the same, with no change; then 9.
  auto& db = app.registry().get<AppDatabase>();
  const auto moves = [&] {
    return onStore(db, [id](Connection& c) {
      return c.scalar(QStringLiteral("SELECT COUNT(*) FROM inventory_transactions WHERE item_id = ?"), {id})
          .toInteger();
    });
  };
  const qint64 before = moves();
  for (const char* counted : {"7", "9"}) {
    QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, QPoint(card->width() / 2, 20));
    // The page deletes the dialog once it closes, within the same wait.
    QPointer<InventoryItemDialog> edit = openDialog<InventoryItemDialog>();
    ASSERT_TRUE(edit);
    edit->quantity()->setText(QString::fromLatin1(counted));
    QTest::mouseClick(edit->findChild<QWidget*>(QStringLiteral("inventoryDialog:save")), Qt::LeftButton);
    ASSERT_TRUE(AppHarness::waitUntil([&] { return !edit || !edit->isVisible(); }));
  }
  ASSERT_TRUE(AppHarness::waitUntil([&] { return shownQuantity(page, QStringLiteral("Sterile gauze")) == 9; }));
  EXPECT_EQ(moves(), before + 2);
  EXPECT_TRUE(card->chip()->isVisible());  // 9 at or below 10

  // The reorder list, saved under the device's HOME and read back.
  QTest::mouseClick(page->reorderButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !savedLists(app.home()).isEmpty(); }));
  const QString text = pdfText(savedLists(app.home()).first());
  const bool fa = AppDate::isFa(page);
  EXPECT_TRUE(text.contains(ReorderListPdf::title(fa))) << text.toStdString();
  const QStringList gauzeLine = text.split(u'\n').filter(QStringLiteral("Sterile gauze"));
  ASSERT_EQ(gauzeLine.size(), 1) << text.toStdString();
  // In Persian the name column stands at the right, mirrored once.
  const QStringList persianOrder{"pcs", "۱۱", "۱۰", "۹", "Sterile", "gauze"};
  const QStringList englishOrder{"Sterile", "gauze", "9", "10", "11", "pcs"};
  EXPECT_EQ(gauzeLine[0].split(u' ', Qt::SkipEmptyParts), fa ? persianOrder : englishOrder);

  // A plan line completed with two materials takes them once, however often it runs.
  auto& items = app.registry().get<InventoryRepository>();
  const auto resin = runTask(items.createItem(QStringLiteral("Resin A2"), 4, QStringLiteral("g")));
  TreatmentPlanItem line;
  line.id = QStringLiteral("line-inventory-test");
  line.procedureCode = QStringLiteral("D2391");
  line.toothNumber = 36;
  const auto material = [&](const QString& mid, const QString& itemId, const QString& name, int qty) {
    TreatmentMaterial m;
    m.id = mid;
    m.planItemId = line.id;
    m.itemId = itemId;
    m.itemName = name;
    m.qty = qty;
    return m;
  };
  auto& service = app.registry().get<MaterialStockService>();
  const std::vector<TreatmentMaterial> planned = {material("m-gauze", id, "Sterile gauze", 2),
                                                  material("m-resin", resin.id, "Resin A2", 1)};
  EXPECT_TRUE(runTask(service.completeItem(line, planned)).isComplete());
  EXPECT_TRUE(runTask(service.completeItem(line, std::nullopt)).isComplete());
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return shownQuantity(page, QStringLiteral("Sterile gauze")) == 7 &&
           shownQuantity(page, QStringLiteral("Resin A2")) == 3;
  }));
  runTask(service.restoreForItem(line));
  runTask(service.restoreForItem(line));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return shownQuantity(page, QStringLiteral("Sterile gauze")) == 9; }));
  EXPECT_EQ(shownQuantity(page, QStringLiteral("Resin A2")), 4);

  // The history of the item: newest first with the balance after each move,
  // the opening row left out, and the member's own moves "by you".
  {
    QMenu* historyMenu = card->openMenu();
    ASSERT_TRUE(historyMenu);
    historyMenu->findChild<QAction*>(QStringLiteral("inventoryMenu:history"))->trigger();
    historyMenu->close();
    InventoryHistorySheet* sheet = nullptr;
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* s = w->findChild<InventoryHistorySheet*>(); s && s->isVisible()) sheet = s;
      return sheet && sheet->lines().size() == 6;
    }));
    // Received 12, used 5, counted 7 (no change) and 9, used 2 and returned 2 by the plan line: now 9.
    const bool faSheet = AppDate::isFa(page);
    EXPECT_TRUE(sheet->lines().first().title.contains(faSheet ? QStringLiteral("۹") : QStringLiteral("9")));
    EXPECT_TRUE(AppHarness::waitUntil([&] {
      return sheet->lines().last().subtitle.contains(faSheet ? QStringLiteral("توسط شما") : QStringLiteral("by you"));
    }));
    sheet->window()->close();
  }

  // A link naming the item clears the search and marks its card.
  page->search()->setText(QStringLiteral("resin"));
  ASSERT_TRUE(app.go(QStringLiteral("/inventory?item=") + id));
  EXPECT_EQ(app.pageAs<InventoryPage>(), page);
  EXPECT_EQ(page->focusId(), id);
  EXPECT_TRUE(page->search()->text().isEmpty());
  ASSERT_TRUE(page->card(id));
  EXPECT_TRUE(page->card(id)->focused());

  // The screen in every look.
  app.shootEveryLook(QStringLiteral("inventory"), QStringLiteral("inventory_page"));
}

}  // namespace
}  // namespace qiv::test
