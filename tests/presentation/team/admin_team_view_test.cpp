// The team page's body over a roster the test holds: rows in roster order
// with their tags and menus, the shield where there is nothing to do, the
// invitations with their revoke rule, the rows reached by mouse and keys and
// mirrored in Persian, the invite flow opened by the route, and the page and
// the wizard in English and Persian, light and dark.

#include "presentation/features/team/admin_team_view.h"
#include "core/utils/text_helpers.h"
#include "presentation/features/audit/audit_page.h"
#include "presentation/features/team/invite_wizard.h"
#include "presentation/features/team/share_code_dialog.h"
#include "presentation/features/team/team_confirm_dialog.h"
#include "presentation/features/team/team_member_tile.h"
#include "presentation/features/team/team_pending_tile.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/team_fakes.h"
#include "support/team_rows.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/lists/record_list_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace qiv::test {
namespace {

// The window is declared after the fakes and owns the view as its Qt child, so the view goes
// before the fakes its cubit points to. The services' lambdas capture this rig, so it must stay
// where it is while the view lives.
struct ViewRig {
  TeamFakeMembers members;
  TeamFakeProviders providers;
  TeamViewer viewer{QStringLiteral("user-own"), true, true};
  QStringList pushed;
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  AdminTeamView* view = nullptr;

  // The roster is shuffled against the order the page should show, so a view that kept the
  // incoming order would fail. Among the members are a nameless dentist who takes the name of
  // provider p2, a provider with no link to the schedule, and a disabled manager.
  ViewRig() {
    ClinicMember owner = teamMember(QStringLiteral("own"), UserRole::owner, QStringLiteral("Parisa Kamali"),
                                    MemberStatus::active, true, QStringLiteral("p1"));
    owner.isOwner = true;
    ClinicMember assistant = teamMember(QStringLiteral("as"), UserRole::assistant, QStringLiteral("Roya Farahani"));
    // The id "left" belongs to no one in the roster. It gives the assistant one doctor who
    // resolves to a name and one who does not.
    assistant.assignedDoctorMemberIds = {QStringLiteral("doc"), QStringLiteral("left")};
    members.roster = {
        teamMember(QStringLiteral("rec"), UserRole::receptionist, QStringLiteral("Sima Rad")),
        teamMember(QStringLiteral("doc"), UserRole::dentist, QString(), MemberStatus::active, true,
                   QStringLiteral("p2")),
        owner,
        assistant,
        teamMember(QStringLiteral("mgr"), UserRole::manager, QStringLiteral("Kian Moradi"), MemberStatus::disabled),
        teamMember(QStringLiteral("new"), UserRole::dentist, QStringLiteral("Omid Saberi"), MemberStatus::active, true),
    };
    providers.providers = {
        Provider{QStringLiteral("p1"), QStringLiteral("Parisa Kamali"), QStringLiteral("DDS"), std::nullopt, true},
        Provider{QStringLiteral("p2"), QStringLiteral("Ali Tehrani"), QString(), std::nullopt, true},
        Provider{QStringLiteral("p3"), QStringLiteral("Bahar Nouri"), QString(), std::nullopt, true}};
    // One invitation ends 72 hours after the rig is made, so it is open whenever the test runs;
    // the other ended in 2020 and is expired on any later day.
    members.pending = {
        PendingInvitation{QStringLiteral("i-rec"),
                          UserRole::receptionist,
                          false,
                          QStringLiteral("Mina"),
                          QStringLiteral("09121234567"),
                          {},
                          DateTime::now().add(std::chrono::hours(72))},
        PendingInvitation{QStringLiteral("i-mgr"), UserRole::manager, false, {}, {}, {}, DateTime::utc(2020, 1, 1)}};
  }

  // Shows the view in the window and waits for both the roster and the invitations, so tests start
  // from a filled page. With openInvite set, the view behaves as if the route had asked for the
  // invite flow.
  void build(bool openInvite = false) {
    AdminTeamViewServices s;
    // The view gets a factory and makes its own cubit; tests reach that one through view->cubit().
    s.makeCubit = [this] {
      AdminTeamServices services;
      services.members = &members;
      services.providers = &providers;
      return std::make_unique<AdminTeamCubit>(std::move(services));
    };
    s.viewer = [this] { return viewer; };
    s.canSee = [](const QString&) { return true; };
    s.push = [this](const QString& location) { pushed.append(location); };
    // Both kinds of navigation land in the same list. The "go " prefix keeps a replaced route
    // apart from a pushed one.
    s.go = [this](const QString& location) { pushed.append(QStringLiteral("go ") + location); };
    s.clinicName = [] { return QStringLiteral("Nika Dental"); };
    view = new AdminTeamView(std::move(s), openInvite, window.get());
    window->resize(760, 980);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    window->show();
    waitUntil([&] { return !view->showsLoading() && view->cubit()->state().pendingLoaded; });
    QApplication::processEvents();
  }
};

// What the pointer resting at `at` in the widget shows.
QString teamTipAt(QWidget* w, const QPoint& at) {
  // The help event is sent straight to the widget, so no hover delay has to pass. The tip belongs
  // to the whole application, so it is dismissed after reading and does not stand in for the next
  // widget's answer.
  QHelpEvent help(QEvent::ToolTip, at, w->mapToGlobal(at));
  QApplication::sendEvent(w, &help);
  const QString shown = QToolTip::isVisible() ? QToolTip::text() : QString();
  QToolTip::hideText();
  return shown;
}

// Waits for a confirm dialog that is on screen, and answers null when none comes. Visibility is
// checked again after the wait, since a wait that ran out may leave a pointer to a hidden dialog.
TeamConfirmDialog* shownTeamConfirm(QWidget* window) {
  TeamConfirmDialog* ask = nullptr;
  waitUntil([&] {
    ask = window->findChild<TeamConfirmDialog*>();
    return ask && ask->isVisible();
  });
  return ask && ask->isVisible() ? ask : nullptr;
}

TEST(TeamView, RowsFollowRosterOrderWithTheirTagsShieldsAndMenus) {
  ViewRig rig;
  rig.build();
  EXPECT_EQ(rig.view->memberOrder(), (QStringList{QStringLiteral("own"), QStringLiteral("doc"), QStringLiteral("new"),
                                                  QStringLiteral("as"), QStringLiteral("rec"), QStringLiteral("mgr")}));
  // Looks the tile up afresh at each use, so a check made after a refresh or a publish reads the
  // present tile.
  const auto tile = [&](const char* id) { return rig.view->memberTile(QString::fromLatin1(id)); };
  const TeamMemberTile* doc = tile("doc");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->label, u"Ali Tehrani") << "nameless: the provider's name";
  EXPECT_EQ(doc->tagTexts(),
            (QStringList{QStringLiteral("Provider"), QStringLiteral("Schedule: ") + isolatedText(u"Ali Tehrani")}));
  EXPECT_TRUE(tile("new")->tagTexts().contains(QStringLiteral("Not linked to the schedule")));
  // value(0) gives an empty string when there are no tags, so a missing tag fails the expectation
  // instead of reading past the list.
  const QStringList assistantTags = tile("as")->tagTexts();
  EXPECT_TRUE(assistantTags.value(0).startsWith(u"Assists "));
  EXPECT_TRUE(assistantTags.value(0).contains(u"No longer on the team"));
  EXPECT_TRUE(assistantTags.contains(QStringLiteral("A linked provider has left or isn't on the schedule")));
  EXPECT_TRUE(tile("mgr")->tagTexts().contains(QStringLiteral("Disabled")));
  EXPECT_TRUE(tile("rec")->lastCheckIn.isEmpty()) << "no device check-in";
  // The viewer is user-own at this point. The owner's row still has its actions, and the same row
  // turns into a shield once another viewer looks at it below.
  EXPECT_EQ(tile("own")->actions, (QList<TeamAction>{TeamAction::treatPatients, TeamAction::toggleProvider,
                                                     TeamAction::linkProvider, TeamAction::myPermissions}));
  // A screen reader hears the label with its role and tags.
  const QModelIndex docRow = rig.view->memberList()->recordModel()->indexOf(QStringLiteral("doc"));
  EXPECT_EQ(docRow.data(Qt::AccessibleTextRole).toString(),
            QStringLiteral("Ali Tehrani, Dentist, Provider, Schedule: ") + isolatedText(u"Ali Tehrani"));
  QWidget* members = rig.view->memberList()->viewport();
  EXPECT_EQ(teamTipAt(members, rig.view->memberMenuRect(QStringLiteral("rec")).center()),
            QStringLiteral("Actions for ") + isolatedText(u"Sima Rad"));

  // A manager looking: the owner's row and a disabled manager show the shield.
  rig.viewer = TeamViewer{QStringLiteral("user-x"), false, false};
  // The view learns who is looking through the viewer callback, so changing the rig's field shows
  // on the rows only after a refresh.
  rig.view->refresh();
  EXPECT_TRUE(tile("own")->showsShield());
  EXPECT_EQ(teamTipAt(members, rig.view->memberMenuRect(QStringLiteral("own")).center()),
            u"The owner's role and permissions can't be changed here.");
  EXPECT_TRUE(tile("mgr")->showsShield());
  EXPECT_EQ(teamTipAt(members, rig.view->memberMenuRect(QStringLiteral("mgr")).center()),
            u"Only the owner can make someone a manager or change a manager.");
  // A click on a shield opens nothing.
  QTest::mouseClick(members, Qt::LeftButton, Qt::NoModifier, rig.view->memberMenuRect(QStringLiteral("own")).center());
  // Lets a menu that would open from the event loop appear before the check that there is none.
  QApplication::processEvents();
  EXPECT_EQ(rig.view->shownMenu(), nullptr);
  // A manager's invitation has no Revoke for a viewer who is not the owner.
  EXPECT_FALSE(rig.view->pendingTile(QStringLiteral("i-mgr"))->showsRevoke());
  // Same viewer, other role: the receptionist's invitation keeps its Revoke, so the rule follows
  // the invited role and does not hide the button altogether.
  EXPECT_TRUE(rig.view->pendingTile(QStringLiteral("i-rec"))->showsRevoke());
  EXPECT_TRUE(rig.view->pendingTile(QStringLiteral("i-mgr"))->subtitle.contains(u"Expired "));
  EXPECT_TRUE(rig.view->pendingTile(QStringLiteral("i-mgr"))->expired);

  // Permissions push the member's permissions page; a menu item runs its flow.
  QMenu* menu = openTeamMenu(rig.view, QStringLiteral("rec"));
  ASSERT_NE(menu, nullptr);
  QStringList items;
  // Separators are actions of the menu too, and are left out so that the list holds the items a
  // person can choose.
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) items.append(a->text());
  EXPECT_EQ(items,
            (QStringList{QStringLiteral("Change role"), QStringLiteral("Make a provider"),
                         QStringLiteral("Permissions"), QStringLiteral("Reset password"), QStringLiteral("Disable")}));
  // The menu must be gone before the next step opens one on the same row, or that step could meet
  // the old menu.
  QTest::keyClick(menu, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return rig.view->shownMenu() == nullptr; }));
  ASSERT_TRUE(chooseTeamAction(rig.view, QStringLiteral("rec"), TeamAction::permissions));
  ASSERT_TRUE(waitUntil([&] { return !rig.pushed.isEmpty(); }));
  EXPECT_EQ(rig.pushed.value(0), u"/admin/team/rec/permissions");
}

TEST(TeamView, AChangeOfOneMemberShowsOnItsRowAndTheRowsThatNameItAndTheOthersKeepTheirs) {
  ViewRig rig;
  rig.build();
  const auto tile = [&](const char* id) { return rig.view->memberTile(QString::fromLatin1(id)); };
  // Tiles are copied by value here. A pointer would show the tile as it is after the publish and
  // the comparison would prove nothing.
  const TeamMemberTile owner = *tile("own");
  const TeamMemberTile receptionist = *tile("rec");
  // The longer name is looked for, because "Ali Tehrani" is the start of "Ali Tehrani-Moghadam"
  // and would match both before and after the change.
  ASSERT_FALSE(tile("as")->tagTexts().value(0).contains(u"Ali Tehrani-Moghadam"));
  // The doctor gets a name of its own, as a pulled change of its row brings.
  QList<ClinicMember> next = rig.members.roster;
  for (ClinicMember& m : next)
    if (m.id == u"doc") m.displayName = QStringLiteral("Ali Tehrani-Moghadam");
  rig.members.publish(next);
  // The publish reaches the rows through the event loop, so the test waits for the doctor's own
  // row first and then checks the rows that depend on it.
  ASSERT_TRUE(waitUntil([&] { return tile("doc")->label == u"Ali Tehrani-Moghadam"; }));
  EXPECT_TRUE(tile("as")->tagTexts().value(0).contains(u"Ali Tehrani-Moghadam")) << "the assistant names its doctor";
  // Whole tiles are compared, so a change in any field that takes part in their equality would
  // show, not just in the label.
  EXPECT_EQ(*tile("own"), owner);
  EXPECT_EQ(*tile("rec"), receptionist);
  const QModelIndex row = rig.view->memberList()->recordModel()->indexOf(QStringLiteral("doc"));
  EXPECT_EQ(row.data(Qt::DisplayRole).toString(), u"Ali Tehrani-Moghadam");
}

TEST(TeamView, KeysReachEveryMembersMenuAndAnInvitationsRevoke) {
  ViewRig rig;
  rig.build();
  RecordListView* members = rig.view->memberList();
  members->setFocus();
  // Enter, Space and the menu key each open the current member's menu.
  struct Case {
    // Qt::Key_unknown stands for no move: the first case opens the menu of the row that is already
    // current.
    Qt::Key move;
    Qt::Key open;
    const char* member;
  };
  // The cases depend on each other from here. The first stays on own, a Down leads to doc and
  // another Down to new, so closing a menu must leave the current row as it was.
  members->setCurrentId(QStringLiteral("own"));
  for (const Case& c : {Case{Qt::Key_unknown, Qt::Key_Return, "own"}, Case{Qt::Key_Down, Qt::Key_Space, "doc"},
                        Case{Qt::Key_Down, Qt::Key_Menu, "new"}}) {
    SCOPED_TRACE(c.member);
    if (c.move != Qt::Key_unknown) QTest::keyClick(members, c.move);
    EXPECT_EQ(members->currentId(), QString::fromLatin1(c.member));
    QTest::keyClick(members, c.open);
    ASSERT_TRUE(waitUntil([&] { return rig.view->shownMenu() && rig.view->shownMenu()->isVisible(); }));
    // The menu's accessible name carries the member's label, which ties the open menu to the
    // current row and not just to some row.
    EXPECT_TRUE(rig.view->shownMenu()->accessibleName().contains(rig.view->memberTile(members->currentId())->label));
    QTest::keyClick(rig.view->shownMenu(), Qt::Key_Escape);
    // Without this wait the next round could take the menu that is still closing for the one its
    // own key should open.
    ASSERT_TRUE(waitUntil([&] { return rig.view->shownMenu() == nullptr; }));
  }

  // Enter on an invitation asks before revoking it; "Cancel" sends nothing.
  RecordListView* pending = rig.view->pendingList();
  pending->setFocus();
  pending->setCurrentId(QStringLiteral("i-rec"));
  QTest::keyClick(pending, Qt::Key_Return);
  // The dialog is searched for under the window, where the view puts it.
  TeamConfirmDialog* ask = shownTeamConfirm(rig.window.get());
  ASSERT_NE(ask, nullptr);
  // The question names the role the invitation is for.
  EXPECT_EQ(ask->windowTitle().isEmpty() ? ask->findChild<ThemedLabel*>()->text() : ask->windowTitle(),
            QStringLiteral("Revoke \u2068Mina\u2069's invitation as Receptionist?"));
  QTest::mouseClick(ask->cancelButton(), Qt::LeftButton);
  // The first dialog has to be gone before Revoke is clicked, since the search below would
  // otherwise find it again.
  ASSERT_TRUE(waitUntil([&] { return !rig.window->findChild<TeamConfirmDialog*>(); }));
  // A click on "Revoke" asks too, and revokes on confirmation.
  ASSERT_TRUE(clickTeamRevoke(rig.view, QStringLiteral("i-rec")));
  ask = shownTeamConfirm(rig.window.get());
  ASSERT_NE(ask, nullptr);
  QTest::mouseClick(ask->confirmButton(), Qt::LeftButton);
  // The call goes out after the dialog has closed its part of the flow, so it is waited for. On
  // failure the recorded calls are printed.
  ASSERT_TRUE(waitUntil([&] { return rig.members.calls.contains(QStringLiteral("revoke i-rec")); }))
      << rig.members.calls.join(u',').toStdString();
}

TEST(TeamView, RowsMirrorInPersianAndTheListsTakeTheirRowsHeight) {
  ViewRig rig;
  rig.build();
  RecordListView* members = rig.view->memberList();
  RecordListView* pending = rig.view->pendingList();
  // Adds up the rows as they are laid out, so the sum follows the width and the look in force when
  // it is called.
  const auto rowsHeight = [](RecordListView* list) {
    int sum = 0;
    for (int r = 0; r < list->model()->rowCount(); ++r) sum += list->visualRect(list->model()->index(r, 0)).height();
    return sum;
  };
  // Two widths by two languages give four rounds. At each of them the lists must have taken the
  // new height of their rows.
  for (const int width : {760, 420}) {
    for (const bool fa : {false, true}) {
      SCOPED_TRACE(QStringLiteral("%1 px, %2").arg(width).arg(fa ? u"fa" : u"en").toStdString());
      applyLook(rig.window.get(), fa, false);
      rig.window->resize(width, 980);
      QApplication::processEvents();
      // A second pass, for layout work that the first one has queued.
      QApplication::processEvents();
      // Both lists stand one under the other in the page's scroll, each as tall as its rows.
      EXPECT_EQ(members->height(), rowsHeight(members));
      EXPECT_EQ(pending->height(), rowsHeight(pending));
      EXPECT_GE(pending->geometry().top(), members->geometry().bottom());
      // The menu's button at the row's end: the right in English, the left in Persian.
      const QRect button = rig.view->memberMenuRect(QStringLiteral("rec"));
      const QRect row = members->visualRect(members->recordModel()->indexOf(QStringLiteral("rec")));
      // Both sides are booleans. In English the button lies right of the middle, true == !false;
      // in Persian it lies left of it, false == !true.
      EXPECT_EQ(button.center().x() > row.center().x(), !fa);
      const QRect revoke = rig.view->revokeRect(QStringLiteral("i-rec"));
      // The middle of a member's row serves for the invitation too, as both lists span the same
      // column.
      EXPECT_EQ(revoke.center().x() > row.center().x(), !fa);
      EXPECT_TRUE(row.contains(button));
    }
  }
  // A row out of sight is brought into it as the keys reach it.
  rig.window->resize(420, 300);
  // Back to English at a height of 300, where the six rows no longer fit and the page has to
  // scroll.
  applyLook(rig.window.get(), false, false);
  QApplication::processEvents();
  members->setFocus();
  members->setCurrentId(QStringLiteral("own"));
  // Five steps down from own pass doc, new, as and rec and end at mgr, the last of the six rows.
  for (int i = 0; i < 5; ++i) QTest::keyClick(members, Qt::Key_Down);
  ASSERT_EQ(members->currentId(), u"mgr");
  auto* scroll = rig.view->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  const QRect shown = members->visualRect(members->currentIndex());
  // The list is as tall as its rows, so a place within it says nothing about being in sight. The
  // row is mapped into the scroll area's viewport, and its top and bottom are held against that.
  const QPoint top = members->viewport()->mapTo(scroll->viewport(), shown.topLeft());
  EXPECT_GE(top.y(), 0);
  EXPECT_LE(top.y() + shown.height(), scroll->viewport()->height());
  // A wheel over the rows scrolls the page they stand in.
  const int before = scroll->verticalScrollBar()->value();
  // The page must stand below its top already, or a wheel turn upwards could not lower the value.
  ASSERT_GT(before, 0);
  const QPoint at = members->visualRect(members->currentIndex()).center();
  // An angle of 120 is one notch of a common wheel, and a positive one scrolls towards the top.
  // The event goes to the list's viewport, yet it is the page's scroll bar that has to move.
  QWheelEvent wheel(at, members->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(members->viewport(), &wheel);
  EXPECT_LT(scroll->verticalScrollBar()->value(), before);
  rig.window->resize(760, 980);
}

TEST(TeamView, ActivateRunsGuardedAndTheRowsSpinnerGivesWayToItsMenuAgain) {
  ViewRig rig;
  rig.build();
  // The call is held at its gate and will be refused, so the test sees the spinner first and then
  // how the row comes back from a failure.
  rig.members.callsGated = true;
  rig.members.refuse = QStringLiteral("owner_only");
  auto flow = rig.view->runAction(QStringLiteral("mgr"), TeamAction::activate);
  ASSERT_TRUE(waitUntil([&] { return rig.view->memberTile(QStringLiteral("mgr"))->busy; }));
  QTest::mouseClick(rig.view->memberList()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    rig.view->memberMenuRect(QStringLiteral("mgr")).center());
  QApplication::processEvents();
  EXPECT_EQ(rig.view->shownMenu(), nullptr) << "no menu while the call runs";
  rig.members.callGate.open();
  // The flow ends normally although the call is refused: runAction deals with the refusal itself,
  // where the cubit's own methods pass it on. An exception that got out here would fail the test.
  runTask(std::move(flow));
  EXPECT_FALSE(rig.view->memberTile(QStringLiteral("mgr"))->busy);
  EXPECT_TRUE(rig.view->memberTile(QStringLiteral("mgr"))->showsMenu());
  // One entry: the click made while the row was busy sent no second call.
  EXPECT_EQ(rig.members.calls, QStringList{QStringLiteral("activate mgr")});
}

TEST(TeamView, TheRouteOpensTheWizardOnceAndAMintedCodeShowsTheShareDialog) {
  ViewRig rig;
  rig.build(true);
  InviteWizard* wizard = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    wizard = rig.window->findChild<InviteWizard*>();
    return wizard && wizard->isVisible();
  }));
  // A refresh runs the view's update again with the route's wish still given, which must not open
  // a second wizard.
  rig.view->refresh();
  QApplication::processEvents();
  EXPECT_EQ(rig.window->findChildren<InviteWizard*>().size(), 1) << "a rebuild opens nothing more";
  // A name is all that is filled in; the role stays at what the wizard offers when it opens.
  QTest::keyClicks(wizard->nameField()->lineEdit(), QStringLiteral("Mina Karimi"));
  QTest::mouseClick(wizard->createButton(), Qt::LeftButton);
  ShareCodeDialog* share = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    share = rig.window->findChild<ShareCodeDialog*>();
    return share && share->isVisible();
  }));
  EXPECT_EQ(share->shownCode(), u"QIV-7K3M-9PQ1");
  // The first read came with the page, the second after the code was minted.
  EXPECT_EQ(rig.members.reads, 2) << "the list is read again after the invitation";
  QTest::mouseClick(share->doneButton(), Qt::LeftButton);
}

// A person with an open invitation gets no second one under another role:
// the wizard says which role the open one is for, and mints nothing.
TEST(TeamView, APersonWithAnOpenInvitationIsNotInvitedTwice) {
  ViewRig rig;
  rig.build(true);
  InviteWizard* wizard = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    wizard = rig.window->findChild<InviteWizard*>();
    return wizard && wizard->isVisible();
  }));
  // Another role than the open invitation's, which is for a receptionist. The role must not make
  // this a different person.
  QTest::mouseClick(wizard->chip(InviteWizard::Preset::assistant), Qt::LeftButton);
  // The open invitation has "Mina" and 09121234567. The name typed here differs by case and outer
  // spaces, the phone below by inner spaces, so a comparison of the raw text would miss both.
  QTest::keyClicks(wizard->nameField()->lineEdit(), QStringLiteral(" mina "));
  QTest::keyClicks(wizard->phoneField()->lineEdit(), QStringLiteral("0912 123 4567"));
  const qsizetype callsBefore = rig.members.calls.size();
  QTest::mouseClick(wizard->createButton(), Qt::LeftButton);
  // The message shows the name as typed but without the outer spaces, and takes the role from the
  // open invitation, not from the one now chosen.
  EXPECT_EQ(wizard->shownError(),
            QStringLiteral("\u2068mina\u2069 already has an open invitation as Receptionist. To invite them as "
                           "another role, revoke that one first."));
  // Gives a call that was queued by the click the chance to show in the count.
  QApplication::processEvents();
  EXPECT_EQ(rig.members.calls.size(), callsBefore) << rig.members.calls.join(u',').toStdString();
  EXPECT_FALSE(rig.window->findChild<ShareCodeDialog*>());
}

// The wizard is shown over the window but works on the page's state holder.
// When the page goes while it is open (the app locks, the route is
// replaced), the wizard goes with it: a press on it afterwards would reach
// the freed state holder.
TEST(TeamView, AnOpenInviteWizardGoesWithItsPage) {
  ViewRig rig;
  rig.build(true);
  // A QPointer turns null when its object is deleted, so the test can ask whether the wizard is
  // still there without touching freed memory.
  QPointer<InviteWizard> wizard;
  ASSERT_TRUE(waitUntil([&] {
    wizard = rig.window->findChild<InviteWizard*>();
    return wizard && wizard->isVisible();
  }));
  QTest::keyClicks(wizard->nameField()->lineEdit(), QStringLiteral("Mina Karimi"));
  // The page goes while its window stays, so a wizard that hung on the window alone would still be
  // on the screen.
  delete rig.view;
  rig.view = nullptr;
  // What a person could still do with a wizard left on the screen.
  if (wizard) QTest::mouseClick(wizard->chip(InviteWizard::Preset::assistant), Qt::LeftButton);
  if (wizard) QTest::mouseClick(wizard->createButton(), Qt::LeftButton);
  // Lets a deferred deletion and any call started by the clicks take place before the checks.
  settleEvents();
  EXPECT_FALSE(wizard) << "the wizard outlived its page";
  EXPECT_FALSE(rig.members.lastInvite) << "an invitation was made for a page that is gone";
  EXPECT_TRUE(rig.window->findChildren<ShareCodeDialog*>().isEmpty());
}

TEST(TeamView, ThePageAndTheWizardInEveryLook) {
  ViewRig rig;
  rig.build();
  const auto look = [&](bool fa, bool dark) { applyLook(rig.window.get(), fa, dark); };
  // Takes the page through the looks and names the words that must be seen in each language.
  shootAndCheckEveryLook(QStringLiteral("team"), QStringLiteral("team_page"), rig.window.get(), look, [](bool fa) {
    return fa ? QStringList{QStringLiteral("دعوت همکار"), QStringLiteral("اعضای تیم")}
              : QStringList{QStringLiteral("Invite a person"), QStringLiteral("TEAM MEMBERS")};
  });

  for (bool dark : {false, true})
    for (bool fa : {false, true}) {
      applyLook(rig.window.get(), fa, dark);
      QApplication::processEvents();
      // The closure has a name because a coroutine lambda finds its captures in the closure and
      // not in its own frame, so the closure must live until runTask has finished the task.
      auto body = [&]() -> QCoro::Task<> { co_await rig.view->cubit()->loadProviders(); };
      runTask(body());
      TeamViewer v = rig.viewer;
      // The wizard and the share dialog live on the stack with the window as parent. They end with
      // each round, before the window, and so leave its list of children before it could delete
      // them.
      InviteWizard wizard(
          *rig.view->cubit(), [v] { return v; }, nullptr, rig.window.get());
      // The advanced preset is chosen before its role, since the role chosen next belongs to that
      // preset.
      wizard.choosePreset(InviteWizard::Preset::advanced);
      wizard.chooseAdvancedRole(UserRole::dentist);
      typeAnyText(wizard.nameField()->lineEdit(), fa ? QStringLiteral("مینا کریمی") : QStringLiteral("Mina Karimi"));
      // The dialog gets the look itself, besides the window, before it is shown and checked.
      applyLook(&wizard, fa, dark);
      wizard.show();
      settleEvents();
      expectLookShows(&wizard, fa,
                      fa ? QStringList{QStringLiteral("دعوت همکار"), QStringLiteral("مینا کریمی"),
                                       QStringLiteral("دندان‌پزشک")}
                         : QStringList{QStringLiteral("Invite a person"), QStringLiteral("Mina Karimi"),
                                       QStringLiteral("Dentist")});
      const QString dir = testBuildDir() + QStringLiteral("/shots/team");
      QDir().mkpath(dir);
      // The names keep the four pictures apart: Persian in the dark gives
      // invite_wizard_fa_dark.png, English in the light invite_wizard_en.png.
      EXPECT_TRUE(savePicture(wizard.grab(), dir + QStringLiteral("/invite_wizard_%1%2.png")
                                                       .arg(fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                                            dark ? QStringLiteral("_dark") : QString())));
      // The code is handed over bare, and the dialog adds the prefix and the dashes: 7K3M9PQ1 is
      // shown as QIV-7K3M-9PQ1. The 168 hours are seven days.
      ShareCodeDialog share(QStringLiteral("7K3M9PQ1"), DateTime::now().add(std::chrono::hours(168)),
                            QStringLiteral("Nika Dental"), {}, rig.window.get());
      applyLook(&share, fa, dark);
      share.show();
      settleEvents();
      expectLookShows(&share, fa,
                      fa ? QStringList{QStringLiteral("این کد را به اشتراک بگذارید"), QStringLiteral("QIV-7K3M-9PQ1")}
                         : QStringList{QStringLiteral("Share this code"), QStringLiteral("QIV-7K3M-9PQ1")});
      EXPECT_TRUE(savePicture(share.grab(), dir + QStringLiteral("/share_code_%1%2.png")
                                                      .arg(fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                                           dark ? QStringLiteral("_dark") : QString())));
      share.done(0);
    }
  // The last round leaves the window dark and in Persian, so the look is set back to light and
  // English.
  applyLook(rig.window.get(), false, false);
}

}  // namespace
}  // namespace qiv::test
