// The two permission state holders over repositories the test holds in its
// hands, and the sentences a failed write turns into.

#include "core/utils/value_watch.h"
#include "domain/team/clinic_role_repository.h"
#include "domain/team/member_admin_exception.h"
#include "presentation/features/permissions/admin_roles_cubit.h"
#include "presentation/features/permissions/admin_roles_page.h"
#include "presentation/features/permissions/member_permissions_cubit.h"
#include "presentation/features/permissions/member_permissions_page.h"
#include "presentation/features/permissions/permission_controls.h"
#include "presentation/features/permissions/permission_labels.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/team_fakes.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QCoro/QCoroSignal>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace qiv::test {
namespace {

// Role rows published when the test says; each cell write recorded and, while
// gated, held until the test opens the gate with the outcome it set.
class CubitFakeRoles : public ClinicRoleRepository {
 public:
  // What a new watch starts with. An accepted write does not change these rows, so a change seen
  // in a cubit's state without a publish was made by the cubit itself.
  QList<ClinicRole> rows;
  // Not owned: watchRoles hands the watch to its caller. The pointer turns null when the watch is
  // destroyed, and publish then only stores the rows. Only the latest watch is followed.
  QPointer<ValueWatch<QList<ClinicRole>>> watch;
  // Filled before the gate is reached, so a write still being held is already counted.
  QStringList calls;
  // Refusal codes of the next calls, in order; an empty code is accepted.
  QStringList outcomes;
  // Looked at once in each call, as it arrives. Turning it off lets later calls through but does
  // not release one that is already waiting.
  bool gated = false;
  TestGate gate;

  void publish(QList<ClinicRole> next) {
    rows = std::move(next);
    if (watch) watch->publish(rows);
  }
  // The rows are published before the caller has the watch, so a cubit can have them as soon as it
  // starts; the first test finds loading already over right after start().
  std::unique_ptr<ValueWatch<QList<ClinicRole>>> watchRoles() override {
    auto w = std::make_unique<ValueWatch<QList<ClinicRole>>>();
    w->publish(rows);
    watch = w.get();
    return w;
  }
  QCoro::Task<> primeSession() override { co_return; }
  // Records the call, waits at the gate, then takes the next outcome. Since the outcome is read
  // after the wait, one set while the call is held still applies. An empty value is recorded as
  // null and means that the override is removed. A refusal leaves as an exception, which the cubit
  // has to turn into a result.
  QCoro::Task<> setRolePermission(QString role, QString capability, std::optional<bool> value) override {
    calls.append(role + u':' + capability + u'=' +
                 (value ? (*value ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null")));
    if (gated) co_await qCoro(&gate, &TestGate::opened);
    const QString refusal = outcomes.isEmpty() ? QString() : outcomes.takeFirst();
    if (!refusal.isEmpty()) throw MemberAdminException(refusal);
  }
};

ClinicRole cubitRoleRow(const QString& role, CapabilityMap map, bool deleted = false) {
  return ClinicRole{QStringLiteral("c1:") + role, role, std::move(map), deleted};
}

// The user id and the name are made from the member id: m1 gives u-m1 and Member m1.
ClinicMember cubitMember(const QString& id, UserRole role, MemberStatus status = MemberStatus::active) {
  ClinicMember m;
  m.id = id;
  m.userId = QStringLiteral("u-") + id;
  m.role = role;
  m.status = status;
  m.displayName = QStringLiteral("Member ") + id;
  return m;
}

TEST(AdminRolesCubitTest, ACellShowsChangedOnlyOnceTheServerTookItAndItsLastOverrideGoneTheRoleIsOnItsDefaults) {
  CubitFakeRoles roles;
  roles.rows = {cubitRoleRow(QStringLiteral("dentist"), {{QStringLiteral("rxSign"), false}}),
                cubitRoleRow(QStringLiteral("assistant"), {{QStringLiteral("auditRead"), true}}, true)};
  AdminRolesCubit cubit(roles);
  cubit.start();
  EXPECT_FALSE(cubit.state().loading);
  EXPECT_EQ(cubit.state().matrices.keys(), QList<UserRole>{UserRole::dentist}) << "a deleted row is never used";
  EXPECT_EQ(cubit.state().changedCount(UserRole::dentist), 1);

  roles.gated = true;
  // A QCoro task starts running when it is called, so by this point the write has been recorded
  // and is waiting at the gate, and the busy key can be checked without the event loop.
  auto write = cubit.setCell(UserRole::dentist, Capability::auditRead, true);
  EXPECT_EQ(cubit.state().busyKey, std::optional(QStringLiteral("dentist:auditRead")));
  EXPECT_FALSE(cubit.state().matrixFor(UserRole::dentist)->contains(QStringLiteral("auditRead")))
      << "nothing is shown before the server answers";
  // A second write while one runs is refused and sends nothing.
  EXPECT_EQ(runTask(cubit.setCell(UserRole::receptionist, Capability::auditRead, true)).error,
            AdminRolesCubit::inFlight());
  EXPECT_EQ(runTask(cubit.resetRole(UserRole::dentist)).error, AdminRolesCubit::inFlight());
  EXPECT_EQ(roles.calls.size(), 1);
  roles.gate.open();
  EXPECT_TRUE(runTask(std::move(write)).ok());
  EXPECT_FALSE(cubit.state().busyKey);
  // The rxSign override that was there from the start plus the auditRead one just accepted.
  EXPECT_EQ(cubit.state().changedCount(UserRole::dentist), 2);

  // A refusal leaves the matrix as it was.
  roles.gated = false;
  // One code serves one call, so the same write tried again below finds no refusal and goes
  // through.
  roles.outcomes = {QStringLiteral("owner_only")};
  const PermissionWriteResult refused = runTask(cubit.setCell(UserRole::dentist, Capability::rxSign, std::nullopt));
  EXPECT_EQ(permissionWriteErrorText(refused.error, false),
            u"Only the clinic owner can change permissions. You are seeing what the clinic has set.");
  EXPECT_EQ(cubit.state().changedCount(UserRole::dentist), 2);

  EXPECT_TRUE(runTask(cubit.setCell(UserRole::dentist, Capability::rxSign, std::nullopt)).ok());
  EXPECT_TRUE(runTask(cubit.setCell(UserRole::dentist, Capability::auditRead, std::nullopt)).ok());
  EXPECT_FALSE(cubit.state().matrixFor(UserRole::dentist)) << "the last override gone, the role leaves the matrix";
  EXPECT_EQ(cubit.state().changedCount(UserRole::dentist), 0);
  // Emptied so that the check after the reset sees only what the reset itself would send.
  roles.calls.clear();
  EXPECT_TRUE(runTask(cubit.resetRole(UserRole::dentist)).ok());
  EXPECT_TRUE(roles.calls.isEmpty()) << "a role on its defaults has nothing to reset";
}

TEST(AdminRolesCubitTest, AResetStopsAtItsFirstFailureAndAClosedPageStopsItBeforeTheNextWrite) {
  CubitFakeRoles roles;
  const CapabilityMap three{{QStringLiteral("auditRead"), true},
                            {QStringLiteral("reportsAll"), true},
                            {QStringLiteral("imagingDelete"), true}};
  roles.rows = {cubitRoleRow(QStringLiteral("receptionist"), three)};
  {
    AdminRolesCubit cubit(roles);
    cubit.start();
    // The empty code lets the first write pass and the second one fails, which leaves a third to
    // show whether the reset goes on.
    roles.outcomes = {QString(), QStringLiteral("timeout")};
    const PermissionWriteResult result = runTask(cubit.resetRole(UserRole::receptionist));
    EXPECT_EQ(permissionWriteErrorText(result.error, false),
              u"This needs an internet connection. Check your connection and try again.");
    // Group order: imaging before reports.
    EXPECT_EQ(roles.calls, (QStringList{"receptionist:imagingDelete=null", "receptionist:auditRead=null"}))
        << "the third is never tried";
    // Three overrides less the one removed: the failed one and the untried one both remain. The
    // write that succeeded is not undone.
    EXPECT_EQ(cubit.state().changedCount(UserRole::receptionist), 2);
    EXPECT_FALSE(cubit.state().busyKey);
  }
  roles.calls.clear();
  // A new cubit starts with all three overrides again, because the fake's rows were not changed by
  // the first reset.
  AdminRolesCubit cubit(roles);
  cubit.start();
  roles.gated = true;
  auto reset = cubit.resetRole(UserRole::receptionist);
  // Closed while the first of the three writes waits at the gate. Opening the gate lets that one
  // finish, and the reset then ends with stopped() before it sends the second.
  cubit.close();
  roles.gate.open();
  EXPECT_EQ(runTask(std::move(reset)).error, AdminRolesCubit::stopped());
  EXPECT_EQ(roles.calls.size(), 1) << "the write on its way completes; no other starts";
}

TEST(MemberPermissionsCubitTest, TheMemberAndTheirRolesMatrixMeetWhicheverArrivesFirst) {
  TeamFakeMembers members;
  CubitFakeRoles roles;
  // Follows an id that is not in the roster. Loading must still end, with no member and no rows,
  // so that a page does not wait forever.
  MemberPermissionsCubit gone(members, roles, QStringLiteral("nobody"));
  members.roster = {cubitMember(QStringLiteral("m1"), UserRole::receptionist)};
  gone.start();
  EXPECT_FALSE(gone.state().loading);
  EXPECT_FALSE(gone.state().member);
  EXPECT_TRUE(gone.state().rows().isEmpty());

  // The roster first, the role rows after.
  members.roster.clear();
  MemberPermissionsCubit cubit(members, roles, QStringLiteral("m1"));
  // The roster is empty at this point, so the cubit goes on loading until the member is published.
  cubit.start();
  EXPECT_TRUE(cubit.state().loading);
  ClinicMember desk = cubitMember(QStringLiteral("m1"), UserRole::receptionist);
  members.publish({desk});
  // The optional holds an empty map and is not itself empty: the role is known and has no
  // overrides.
  EXPECT_EQ(cubit.state().roleMatrix, std::optional(CapabilityMap{})) << "no row: the built-in defaults";
  // The deleted row has the same role and comes last. It must neither replace the live row nor add
  // its auditRead to it.
  roles.publish({cubitRoleRow(QStringLiteral("receptionist"), {{QStringLiteral("schedulingWrite"), false}}),
                 cubitRoleRow(QStringLiteral("receptionist"), {{QStringLiteral("auditRead"), true}}, true)});
  EXPECT_EQ(cubit.state().roleMatrix, std::optional(CapabilityMap{{QStringLiteral("schedulingWrite"), false}}));

  // Exceptions on locked rows are not counted: the owner's rows are all locked.
  ClinicMember owner = cubitMember(QStringLiteral("o1"), UserRole::dentist);
  owner.isOwner = true;
  // A real grant on the owner, so the count of 0 below comes from leaving out locked rows and not
  // from having nothing to count.
  owner.grantedCapabilities = {{QStringLiteral("auditRead"), true}};
  members.publish({desk, owner});
  MemberPermissionsCubit ownerPage(members, roles, QStringLiteral("o1"));
  ownerPage.start();
  EXPECT_EQ(ownerPage.state().overrideCount(), 0);
}

TEST(MemberPermissionsCubitTest, OneWriteAtATimeAndAClearAllStopsAtTheFirstFailure) {
  TeamFakeMembers members;
  CubitFakeRoles roles;
  ClinicMember desk = cubitMember(QStringLiteral("m1"), UserRole::receptionist);
  members.roster = {desk};
  MemberPermissionsCubit cubit(members, roles, QStringLiteral("m1"));
  cubit.start();
  EXPECT_TRUE(runTask(cubit.clearAll()).ok());
  EXPECT_TRUE(members.calls.isEmpty()) << "nothing to clear, nothing written";

  members.callsGated = true;
  auto write = cubit.setOverride(Capability::auditRead, true);
  EXPECT_EQ(cubit.state().busyKey, std::optional(QStringLiteral("auditRead")));
  // Another capability of the same member is refused too while the first write runs.
  EXPECT_EQ(runTask(cubit.setOverride(Capability::reportsAll, true)).error, MemberPermissionsCubit::inFlight());
  EXPECT_EQ(members.calls.size(), 1);
  members.callGate.open();
  EXPECT_TRUE(runTask(std::move(write)).ok());
  // The roster has not been published again since the write, so this value was put there by the
  // cubit.
  EXPECT_EQ(cubit.state().member->grantedCapabilities.value(QStringLiteral("auditRead")), true)
      << "shown at once, before the roster brings the row";

  desk.grantedCapabilities = {{QStringLiteral("auditRead"), true},
                              {QStringLiteral("reportsAll"), true},
                              {QStringLiteral("imagingDelete"), false}};
  members.publish({desk});
  // The figures after the stopped clear are worked out from these three, so the test cannot
  // usefully go on without them.
  ASSERT_EQ(cubit.state().overrideCount(), 3);
  members.calls.clear();
  auto clear = cubit.clearAll();
  members.callGate.open();  // the first goes through
  // The second write must have been sent before the gate opens again, as each opening is meant for
  // one waiting call. Setting the refusal only after this also keeps it away from the first write.
  ASSERT_TRUE(waitUntil([&] { return members.calls.size() == 2; }));
  members.refuse = QStringLiteral("member_inactive");
  members.callGate.open();  // the second is refused
  const PermissionWriteResult result = runTask(std::move(clear));
  EXPECT_EQ(permissionWriteErrorText(result.error, false),
            u"Only an active member can be given or refused a permission.");
  EXPECT_EQ(members.calls.size(), 2) << "the third exception is not attempted";
  EXPECT_EQ(cubit.state().failedKey, std::optional(QStringLiteral("auditRead")));
  // Three less the one that was cleared. The refused auditRead and the exception never tried are
  // still in force.
  EXPECT_EQ(cubit.state().overrideCount(), 2);
}

TEST(PermissionLabelsTest, AFailedWriteReadsAsWhatTheMemberCanDoAboutIt) {
  struct Case {
    // Held in the same form as the error of a PermissionWriteResult, so refusals and the cubit's
    // own inFlight() go through the same function.
    std::exception_ptr error;
    const char16_t* english;
  };
  const auto refusal = [](const char* code) {
    return std::make_exception_ptr(MemberAdminException(QString::fromLatin1(code)));
  };
  const QString connection = QStringLiteral("This needs an internet connection. Check your connection and try again.");
  // Several codes share a sentence. One with no sentence of its own, such as manager_ceiling here,
  // gets the general one, and so does inFlight(), which is no refusal from the server.
  const std::vector<Case> cases = {
      {refusal("timeout"), u"This needs an internet connection. Check your connection and try again."},
      {refusal("offline"), u"This needs an internet connection. Check your connection and try again."},
      {refusal("not_admin"), u"Only the clinic owner can change permissions. You are seeing what the clinic has set."},
      {refusal("lab_target"), u"The lab seat sees the lab queue and nothing else. It cannot be widened."},
      {refusal("no_member"), u"That team member is no longer in this clinic."},
      {refusal("not_found"), u"That team member is no longer in this clinic."},
      {refusal("manager_ceiling"), u"That change did not go through."},
      {AdminRolesCubit::inFlight(), u"That change did not go through."},
  };
  for (const Case& c : cases) EXPECT_EQ(permissionWriteErrorText(c.error, false), QString::fromUtf16(c.english));
  EXPECT_EQ(
      permissionWriteErrorText(refusal("owner_only"), true),
      QStringLiteral(
          "فقط مالک مطب می‌تواند دسترسی‌ها را تغییر دهد. آنچه می‌بینید تنظیم فعلی مطب است."));
  // Without a lock there is no reason to show, so the result is empty.
  EXPECT_FALSE(permissionLockReason(std::nullopt, false));
  // Every capability, group and lock has its words in both languages.
  for (Capability c : capabilitiesInDisplayOrder())
    for (bool fa : {false, true}) {
      EXPECT_FALSE(capabilityLabel(c, fa).isEmpty()) << code(c).toStdString();
      EXPECT_FALSE(capabilityDescription(c, fa).isEmpty()) << code(c).toStdString();
    }
  // Comparing the two languages catches a text that was left untranslated, which a check for empty
  // text would let pass.
  for (const auto& [group, capabilities] : permissionGroupsInOrder())
    EXPECT_NE(permissionGroupLabel(group, false), permissionGroupLabel(group, true));
  // The results are optionals, so a lock with no words in either language would compare equal and
  // fail here too.
  for (PermissionLock lock :
       {PermissionLock::ownership, PermissionLock::labSeat, PermissionLock::ownerFlag, PermissionLock::inactive})
    EXPECT_NE(permissionLockReason(lock, false), permissionLockReason(lock, true));
}

// A member's page is held whole by the lock all its rows share: the owner's
// own page, a lab seat's and an inactive member's are read-only with that
// lock's banner; any other member's page is open to the owner.
TEST(MemberPermissionsPageTest, ThePagesSharedLockDecidesItsBannerAndControls) {
  TeamFakeMembers members;
  CubitFakeRoles roles;
  ClinicMember owner = cubitMember(QStringLiteral("own"), UserRole::dentist);
  // The role is an ordinary dentist; it is this flag that leads to the ownerFlag lock.
  owner.isOwner = true;
  const ClinicMember lab = cubitMember(QStringLiteral("lab"), UserRole::lab);
  const ClinicMember gone = cubitMember(QStringLiteral("gone"), UserRole::receptionist, MemberStatus::disabled);
  const ClinicMember desk = cubitMember(QStringLiteral("desk"), UserRole::receptionist);
  members.roster = {owner, lab, gone, desk};
  struct Case {
    QString member;
    std::optional<PermissionLock> lock;
  };
  const std::vector<Case> cases = {{QStringLiteral("own"), PermissionLock::ownerFlag},
                                   {QStringLiteral("lab"), PermissionLock::labSeat},
                                   {QStringLiteral("gone"), PermissionLock::inactive},
                                   {QStringLiteral("desk"), std::nullopt}};
  for (const Case& c : cases) {
    MemberPermissionsPageServices s;
    // The id is copied into the factory, while members and roles are used by reference. They are
    // declared outside the loop and so outlive each page.
    s.makeCubit = [&, id = c.member] { return std::make_unique<MemberPermissionsCubit>(members, roles, id); };
    // The viewer is the owner in every case, so the differences between the pages come from the
    // member shown.
    s.viewerIsOwner = [] { return true; };
    MemberPermissionsPage page(std::move(s));
    page.resize(900, 900);
    ASSERT_TRUE(page.cubit()->state().member) << c.member.toStdString();
    if (c.lock) {
      ASSERT_NE(page.banner(), nullptr) << c.member.toStdString();
      EXPECT_EQ(page.banner()->text(), *permissionLockReason(c.lock, false)) << c.member.toStdString();
      // The page is never shown in this test, so isVisible would be false for all its parts.
      // isVisibleTo asks whether the part would appear if the page did.
      EXPECT_FALSE(page.bar(Capability::auditRead)->isVisibleTo(&page)) << c.member.toStdString();
    } else {
      EXPECT_EQ(page.banner(), nullptr) << "the owner on an open page sees no banner";
      EXPECT_TRUE(page.bar(Capability::auditRead)->segment(PermissionChoice::allow)->isEnabled());
    }
    // The button depends on the role and not on the lock: the owner's page and the inactive
    // member's page are locked and still offer it.
    EXPECT_EQ(page.rolesButton()->isVisibleTo(&page), c.member != u"lab") << "the lab role has no column to show";
  }
}

TEST(AdminRolesPageTest, TheGridStartsAtAThousandPixelsAndANonOwnerChangesNothing) {
  CubitFakeRoles roles;
  // One override on the dentist gives that column something to reset, which the last check of the
  // loop relies on.
  roles.rows = {cubitRoleRow(QStringLiteral("dentist"), {{QStringLiteral("rxSign"), false}})};
  for (bool owner : {true, false}) {
    AdminRolesPageServices s;
    s.makeCubit = [&] { return std::make_unique<AdminRolesCubit>(roles); };
    s.caller = [owner] {
      PermissionHolder h;
      // The caller who is not the owner is a manager, so a role of that kind does not open the
      // cells either.
      h.role = owner ? UserRole::dentist : UserRole::manager;
      h.isOwner = owner;
      return h;
    };
    AdminRolesPage page(std::move(s));
    // Shown before resizing, because Qt holds back the resize event of a hidden widget until it is
    // shown.
    page.show();
    page.resize(999, 800);
    EXPECT_FALSE(page.wide());
    // The limit itself counts as wide: 999 is narrow and 1000 is not.
    page.resize(1000, 800);
    EXPECT_TRUE(page.wide());
    EXPECT_EQ(page.cell(UserRole::dentist, Capability::auditRead)->interactive(), owner);
    EXPECT_FALSE(page.cell(UserRole::dentist, Capability::deviceManage)->interactive()) << "owner-only cells never";
    EXPECT_EQ(page.resetButton(UserRole::dentist)->isVisibleTo(&page), owner) << "the changed column's reset";
  }
}

// The cell's menu of choices runs in no loop of its own: its page can go while
// it is open (the app locking, the session ending, a route replaced), the
// menu with it. Each case acts from the event loop once the menu is open, as
// those would. A choice made in the same turn as the page's end came first
// (its call is queued before the page's deletion), so it is written once,
// as the event loop delivers them in that order; a page that goes with its
// menu open writes nothing.
TEST(AdminRolesPageTest, ACellsMenuGoesWithItsPageAndItsChoiceActsOnlyWhileThePageStands) {
  // choose picks Allow in the open menu, pageGoes deletes the page in the same turn, and writes
  // says whether the repository must then have received the call.
  struct Case {
    const char* name;
    bool choose;
    bool pageGoes;
    bool writes;
  };
  const Case cases[] = {
      {"a choice on a page that stays", true, false, true},
      {"a choice made as the page goes", true, true, true},
      {"the page goes with the menu open", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CubitFakeRoles roles;
    roles.rows = {cubitRoleRow(QStringLiteral("dentist"), {})};
    AdminRolesPageServices s;
    s.makeCubit = [&] { return std::make_unique<AdminRolesCubit>(roles); };
    s.caller = [] {
      PermissionHolder h;
      h.role = UserRole::dentist;
      h.isOwner = true;
      return h;
    };
    // On the heap because deleteLater destroys the page in two of the cases; a page on the stack
    // would be destroyed a second time at the end of its scope.
    auto* page = new AdminRolesPage(std::move(s));
    QPointer<AdminRolesPage> alive(page);
    page->show();
    page->resize(1200, 800);
    PermissionMatrixCell* cell = page->cell(UserRole::dentist, Capability::auditRead);
    ASSERT_TRUE(cell && cell->interactive());
    QPointer<QMenu> menu;
    bool chose = false;
    // Queued before the click but run at the next turn of the event loop, when the click has
    // opened the menu. It uses the test's local variables by reference, so it has to run while
    // this pass of the loop is still going on; the waits below see to that.
    QTimer::singleShot(0, page, [&] {
      menu = cell->openMenu();
      if (!menu) return;
      if (c.choose) {
        if (QAction* allow = menu->findChild<QAction*>(QStringLiteral("choice:allow"))) {
          chose = true;
          allow->trigger();
          // Triggering an action from code does not close its menu, as a user's click would.
          menu->close();
        }
      }
      // Comes after the choice on purpose. The call queued by the choice is then ahead of the
      // deletion, and the event loop delivers it while the page still exists.
      if (c.pageGoes) page->deleteLater();
    });
    QTest::mouseClick(cell, Qt::LeftButton);
    if (c.pageGoes) {
      ASSERT_TRUE(waitUntil([&] { return alive.isNull(); }));
      EXPECT_TRUE(menu.isNull()) << "the menu went with its page";
    }
    if (c.writes) ASSERT_TRUE(waitUntil([&] { return !roles.calls.isEmpty(); }));
    // Whatever the page's end left queued has run before nothing more is expected.
    settleEvents();
    // The whole list is compared, so a second write of the same choice would fail as well as a
    // missing one.
    EXPECT_EQ(roles.calls, c.writes ? QStringList{QStringLiteral("dentist:auditRead=true")} : QStringList{});
    // In the other cases deleteLater has already destroyed the page.
    if (!c.pageGoes) delete page;
    // Shows that the menu opened and the Allow action was found when the case needed it.
    EXPECT_EQ(chose, c.choose);
  }
}

}  // namespace
}  // namespace qiv::test
