/*
 * Shows a host window, lets the caller's coroutine open a sheet over it, and compares where the
 * sheet's named parts stand before and after the body is scrolled to its end. The coroutine takes
 * turns with the check through the event loop and reports its end in a local flag, so the sheet is
 * closed and the flag awaited before the locals go. Positions are compared in screen coordinates,
 * because the host and the sheet are separate top-level widgets.
 */
#include "support/sheet_pin_check.h"

#include "support/ui_test_helpers.h"
#include "uikit/theme/glass_sheet.h"

#include <gtest/gtest.h>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QScopeGuard>
#include <QScrollBar>
#include <vector>

namespace qiv::test {
namespace {

// A sheet over the host or over a page laid in it.
GlassSheet* shownSheetOver(QWidget* host) {
  // The list holds the windows of the whole application, so the parent decides whether a sheet
  // belongs to this host.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* sheet = qobject_cast<GlassSheet*>(top);
        sheet && sheet->isVisible() && (sheet->parentWidget() == host || host->isAncestorOf(sheet->parentWidget())))
      return sheet;
  return nullptr;
}

QRect onScreen(const QWidget* w) { return {w->mapToGlobal(QPoint(0, 0)), w->size()}; }

// Scrolls every scrolling part of the sheet to its end; says whether any had
// somewhere to go.
bool scrollSheetToEnd(GlassSheet* sheet) {
  bool moved = false;
  for (QAbstractScrollArea* area : sheet->findChildren<QAbstractScrollArea*>()) {
    QScrollBar* bar = area->verticalScrollBar();
    // A maximum of 0 means the content fits its area; scrolling it would show nothing, so it does
    // not count as moved.
    if (!area->isVisible() || bar->maximum() <= 0) continue;
    bar->setValue(bar->maximum());
    moved = true;
  }
  return moved;
}

}  // namespace

void expectSheetPartsStayInView(const std::function<QCoro::Task<>(QWidget* host)>& open, const char* title,
                                const char* actions, QSize window, bool fa, const QString& shot) {
  // Widgets made without a parent take the default language, as in the app.
  const QLocale language =
      fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English, QLocale::UnitedStates);
  // A default-made QLocale copies the current default, so this must come before setDefault(); the
  // guard puts it back even when an ASSERT returns early.
  const QLocale formerDefault;
  QLocale::setDefault(language);
  const auto restore = qScopeGuard([&] { QLocale::setDefault(formerDefault); });
  QWidget host;
  host.setLocale(language);
  host.setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
  host.resize(window);
  host.show();
  bool ended = false;
  // The lambda captures nothing: its parameters are copied into the coroutine's frame, while
  // captures would die with the temporary closure at the end of this statement, with the coroutine
  // still suspended.
  auto flow = [](std::function<QCoro::Task<>(QWidget*)> opening, QWidget* on, bool* done) -> QCoro::Task<> {
    co_await opening(on);
    *done = true;
  }(open, &host, &ended);
  GlassSheet* sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (sheet = shownSheetOver(&host)) != nullptr; }));
  settleEvents();

  std::vector<QWidget*> pinned;
  for (const char* name : {title, actions}) {
    if (!name) continue;
    auto* part = sheet->findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_TRUE(part) << name << " is not in the sheet";
    pinned.push_back(part);
  }
  std::vector<QRect> before;
  for (QWidget* part : pinned) {
    EXPECT_TRUE(part->isVisible()) << part->objectName().toStdString();
    EXPECT_TRUE(onScreen(&host).contains(onScreen(part)))
        << part->objectName().toStdString() << " stands outside the window";
    before.push_back(onScreen(part));
  }
  EXPECT_TRUE(scrollSheetToEnd(sheet)) << "the body fits the window: the case shows nothing";
  settleEvents();
  for (size_t i = 0; i < pinned.size(); ++i) {
    EXPECT_EQ(onScreen(pinned[i]), before[i]) << pinned[i]->objectName().toStdString() << " moved with the body";
    EXPECT_TRUE(onScreen(&host).contains(onScreen(pinned[i])));
  }
  if (!shot.isEmpty()) saveScreenshot(sheet, shot);
  sheet->reject();
  EXPECT_TRUE(waitUntil([&] { return ended; })) << "the sheet's flow did not end";
}

}  // namespace qiv::test
