#pragma once

// Drives the team page's painted rows as a person does: a click on a member's
// menu button, a click on an item of the menu that pops up, a click on an
// invitation's "Revoke".

#include "presentation/features/team/admin_team_view.h"
#include "presentation/features/team/team_member_tile.h"
#include "presentation/features/team/team_pending_tile.h"
#include "support/backend/run_task.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"

#include <QAction>
#include <QMenu>
#include <QTest>

namespace qiv::test {

// The member's menu, popped up by a click on its button; null when the row shows none.
inline QMenu* openTeamMenu(AdminTeamView* view, const QString& memberId) {
  const QRect button = view->memberMenuRect(memberId);
  const TeamMemberTile* tile = view->memberTile(memberId);
  if (button.isEmpty() || !tile || !tile->showsMenu()) return nullptr;
  QTest::mouseClick(view->memberList()->viewport(), Qt::LeftButton, Qt::NoModifier, button.center());
  const bool shown =
      waitUntil([&] { return view->shownMenu() && view->shownMenu()->isVisible(); }, std::chrono::seconds(10));
  return shown ? view->shownMenu() : nullptr;
}

// Chooses the action from the member's menu with a click; false when the menu does not offer it.
inline bool chooseTeamAction(AdminTeamView* view, const QString& memberId, TeamAction action) {
  QMenu* menu = openTeamMenu(view, memberId);
  if (!menu) return false;
  QAction* item = menu->findChild<QAction*>(QStringLiteral("action:%1").arg(int(action)));
  if (!item) {
    menu->close();
    return false;
  }
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
  return true;
}

// A click on the invitation's "Revoke"; false when the row shows none.
inline bool clickTeamRevoke(AdminTeamView* view, const QString& invitationId) {
  const TeamPendingTile* tile = view->pendingTile(invitationId);
  if (!tile || !tile->showsRevoke()) return false;
  QTest::mouseClick(view->pendingList()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    view->revokeRect(invitationId).center());
  return true;
}

}  // namespace qiv::test
