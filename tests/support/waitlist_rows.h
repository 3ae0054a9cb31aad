#pragma once

// Drives the waitlist's painted cards as a person does: a tap on a card, a
// click on its menu's button and on an item of the menu that pops up.

#include "presentation/features/waitlist/waitlist_page.h"
#include "presentation/features/waitlist/waitlist_tile.h"
#include "support/backend/run_task.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"

#include <QAction>
#include <QMenu>
#include <QTest>

namespace qiv::test {

// A click in the middle of the request's card; false when it is not shown.
inline bool tapWaitlistCard(WaitlistPage* page, const QString& id) {
  const QRect card = page->cardRect(id);
  if (card.isEmpty()) return false;
  QTest::mouseClick(page->cardList()->viewport(), Qt::LeftButton, Qt::NoModifier, card.center());
  return true;
}

// The card's menu, popped up by a click on its button; null when the card shows none.
inline QMenu* openWaitlistMenu(WaitlistPage* page, const QString& id) {
  const QRect button = page->menuRect(id);
  if (button.isEmpty()) return nullptr;
  QTest::mouseClick(page->cardList()->viewport(), Qt::LeftButton, Qt::NoModifier, button.center());
  const bool shown =
      waitUntil([&] { return page->shownMenu() && page->shownMenu()->isVisible(); }, std::chrono::seconds(10));
  return shown ? page->shownMenu() : nullptr;
}

// Chooses "choice:<choice>" from the card's menu with a click; false when the menu does not offer it.
inline bool chooseWaitlistAction(WaitlistPage* page, const QString& id, const QString& choice) {
  QMenu* menu = openWaitlistMenu(page, id);
  if (!menu) return false;
  QAction* item = menu->findChild<QAction*>(QStringLiteral("choice:") + choice);
  if (!item) {
    menu->close();
    return false;
  }
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
  return waitUntil([&] { return page->shownMenu() == nullptr; }, std::chrono::seconds(10));
}

}  // namespace qiv::test
