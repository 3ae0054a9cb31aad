/*
 * Checks how capabilities turn into the rows and cells of a permission screen: per role, per
 * member, and for edits that would cost the editor a right. The tests feed plain values (role,
 * status, flags, a clinic matrix, personal grants) to free functions and compare what comes back,
 * with no fixture or shared state. Maps are keyed by the capability's text code, and an empty
 * optional means that no value was set, which the tests keep apart from false. The expectations
 * also fix which rule wins when role, clinic setting, personal grant and lock disagree.
 */
#include "presentation/features/permissions/permission_view.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

using C = Capability;

// Returns a copy, so a caller may pass a temporary list. A missing capability adds a non-fatal
// failure and gives back a value-initialised row, which lets the remaining expectations of the
// test still run.
MemberPermissionRow rowOf(const QList<MemberPermissionRow>& rows, Capability c) {
  for (const auto& r : rows)
    if (r.capability == c) return r;
  ADD_FAILURE() << "no row for " << code(c).toStdString();
  MemberPermissionRow none{};
  none.capability = c;
  return none;
}

TEST(PermissionView, GroupsInDisplayOrder) {
  const auto groups = permissionGroupsInOrder();
  QStringList shown;
  // Each group becomes one string, its code, a colon and its capabilities joined by commas, so a
  // single comparison covers the group order, the order inside a group and the membership.
  for (const auto& [group, capabilities] : groups) {
    QStringList names;
    for (Capability c : capabilities) names << capabilityName(c);
    shown << code(group) + u':' + names.join(u',');
  }
  EXPECT_EQ(shown, (QStringList{
                       "money:transferOwnership,accountDelete,deviceManage",
                       "people:userManagement,clinicSettingsWrite",
                       "patients:patientRecordsWrite,clinicAccess,interviewRun,contactPatients",
                       "clinical:clinicalChartRead,clinicalChartWrite,rxSign,visitSign",
                       "imaging:imagingRead,imagingWrite,imagingDelete",
                       "scheduling:schedulingWrite",
                       "reports:auditRead,reportsAll,reportsOwn",
                       "lab:labWork",
                   }));
  // The groups above hold 3 + 2 + 4 + 4 + 3 + 1 + 3 + 1 = 21 capabilities, so the flat list must
  // neither drop nor repeat one. A new capability changes this number, the strings above and the
  // cell count in RoleCells.
  EXPECT_EQ(capabilitiesInDisplayOrder().size(), 21);
  for (Capability c : capabilitiesInDisplayOrder()) EXPECT_FALSE(permissionIsAdvisory(c));
}

TEST(PermissionView, RoleCells) {
  // One entry turns off something the receptionist has by default; the other tries to set an
  // owner-only capability, which must have no effect.
  const CapabilityMap matrix{{QStringLiteral("schedulingWrite"), false}, {QStringLiteral("accountDelete"), true}};
  const RolePermissionCell scheduling = rolePermissionCell(C::schedulingWrite, matrix, UserRole::receptionist);
  EXPECT_TRUE(scheduling.builtInDefault);
  // An empty optional does not equal false, so this also proves that a setting is present. The
  // built-in default stays true beside it.
  EXPECT_EQ(scheduling.clinicSetting, false);
  EXPECT_EQ(scheduling.lock, std::nullopt);
  const RolePermissionCell owned = rolePermissionCell(C::accountDelete, matrix, UserRole::owner);
  EXPECT_FALSE(owned.builtInDefault);
  EXPECT_EQ(owned.clinicSetting, std::nullopt) << "no clinic setting for an owner-only capability";
  EXPECT_EQ(owned.lock, PermissionLock::ownership);
  EXPECT_EQ(rolePermissionCell(C::labWork, std::nullopt, UserRole::lab).lock, PermissionLock::labSeat);
  // Without a matrix the same cell has no clinic setting, where the matrix above gave false.
  EXPECT_EQ(rolePermissionCell(C::schedulingWrite, std::nullopt, UserRole::receptionist).clinicSetting, std::nullopt);
  EXPECT_EQ(rolePermissionCells(matrix, UserRole::dentist).size(), 21);

  // The receptionist's own row shows the clinic's setting.
  const auto row = memberPermissionRow(C::schedulingWrite, false, false, false, {}, UserRole::receptionist, matrix,
                                       MemberStatus::active);
  // The built-in default is true and the matrix says false: the clinic's setting wins, and with no
  // personal grant the member ends up without the right.
  EXPECT_FALSE(row.roleAllows);
  EXPECT_TRUE(row.roleIsClinicSetting);
  EXPECT_FALSE(row.effective);
}

TEST(PermissionView, LabOwnerAndInvitedMembers) {
  // A lab member: everything locked, only labWork held, personal grants or not.
  const CapabilityMap grants{{QStringLiteral("auditRead"), true}, {QStringLiteral("clinicAccess"), true}};
  // The first flag is true here as in the owner's call below, yet no row may come with ownership:
  // the lab role wins over it, and over both personal grants.
  for (const auto& r :
       memberPermissionRows(true, true, false, grants, UserRole::lab, std::nullopt, MemberStatus::active)) {
    // The lock covers labWork too, although it is the one right held.
    EXPECT_EQ(r.lock, PermissionLock::labSeat) << code(r.capability).toStdString();
    EXPECT_EQ(r.roleAllows, r.capability == C::labWork);
    EXPECT_EQ(r.effective, r.capability == C::labWork);
    EXPECT_FALSE(r.comesWithOwnership);
  }

  // The owner: owner-only rows locked to ownership, the rest to the owner flag.
  const QList<Capability> withOwnership{C::transferOwnership, C::accountDelete,       C::deviceManage,
                                        C::userManagement,    C::clinicSettingsWrite, C::auditRead,
                                        C::reportsAll,        C::reportsOwn,          C::clinicAccess};
  for (const auto& r :
       memberPermissionRows(true, false, false, {}, UserRole::owner, std::nullopt, MemberStatus::active)) {
    const bool ownerOnly = PermissionCatalog::of(r.capability).ownerOnly;
    EXPECT_EQ(r.lock, ownerOnly ? PermissionLock::ownership : PermissionLock::ownerFlag);
    // Compared in both directions: the nine listed capabilities must carry the mark and the
    // remaining rows must not.
    EXPECT_EQ(r.comesWithOwnership, withOwnership.contains(r.capability)) << code(r.capability).toStdString();
  }

  // An invited dentist: locked and holding nothing, while the role's value still shows.
  for (const auto& r :
       memberPermissionRows(false, true, false, {}, UserRole::dentist, std::nullopt, MemberStatus::invited)) {
    // Owner-only rows are left out because the inactive lock is claimed just for the others; that
    // nothing is effective is checked for all rows.
    if (!PermissionCatalog::of(r.capability).ownerOnly) EXPECT_EQ(r.lock, PermissionLock::inactive);
    EXPECT_FALSE(r.effective);
    // The role's value is the catalogue default, except that owner-only rows read false whatever
    // that default says.
    EXPECT_EQ(r.roleAllows, PermissionCatalog::roleDefault(UserRole::dentist, r.capability) &&
                                !PermissionCatalog::of(r.capability).ownerOnly);
  }
}

TEST(PermissionView, ProviderAndScopeHints) {
  struct Case {
    std::optional<bool> personal;
    bool effective;
    bool needsProvider;
  };
  // A dentist with all three flags false: with no personal entry rxSign is not held and the row
  // says a provider is needed; a personal grant makes it held but keeps the hint; a personal
  // denial leaves it unheld and drops the hint.
  for (const Case& c : {Case{std::nullopt, false, true}, Case{true, true, true}, Case{false, false, false}}) {
    CapabilityMap personal;
    // The key is inserted only when there is a value, since a missing entry and a stored false
    // give different rows: no override against a deny.
    if (c.personal) personal.insert(QStringLiteral("rxSign"), *c.personal);
    const auto rows =
        memberPermissionRows(false, false, false, personal, UserRole::dentist, std::nullopt, MemberStatus::active);
    const auto rx = rowOf(rows, C::rxSign);
    EXPECT_EQ(rx.effective, c.effective);
    EXPECT_EQ(rx.needsProvider, c.needsProvider);
    EXPECT_EQ(rx.personal, c.personal
                               ? std::optional(*c.personal ? PermissionOverride::grant : PermissionOverride::deny)
                               : std::nullopt);
  }
  const auto visit =
      rowOf(memberPermissionRows(false, false, false, {}, UserRole::dentist, std::nullopt, MemberStatus::active),
            C::visitSign);
  EXPECT_TRUE(visit.needsProvider);
  EXPECT_FALSE(visit.effective);

  // A scoped assistant: the scoped rows say so, and still read as held.
  const auto rows =
      memberPermissionRows(false, false, true, {}, UserRole::assistant, std::nullopt, MemberStatus::active);
  // The third flag is what sets the scope here. It marks the two writing rights, while reading the
  // chart stays unmarked.
  for (Capability c : {C::clinicalChartWrite, C::imagingWrite}) {
    EXPECT_TRUE(rowOf(rows, c).onlyAssistedPatients);
    EXPECT_TRUE(rowOf(rows, c).effective);
  }
  EXPECT_FALSE(rowOf(rows, C::clinicalChartRead).onlyAssistedPatients);
}

TEST(PermissionView, EditsThatWouldTakeARightFromTheEditor) {
  const PermissionHolder manager{UserRole::manager, false, false, {}};
  // A manager turning off user management for managers loses it. Changing the dentist's cell, or
  // setting the manager's to true, takes nothing away.
  EXPECT_TRUE(roleCellTakesFrom(manager, C::userManagement, std::nullopt, UserRole::manager, false));
  EXPECT_FALSE(roleCellTakesFrom(manager, C::userManagement, std::nullopt, UserRole::dentist, false));
  EXPECT_FALSE(roleCellTakesFrom(manager, C::userManagement, std::nullopt, UserRole::manager, true));
  // With a personal grant the right survives the role's cell being turned off, so there is nothing
  // to warn about.
  const PermissionHolder granted{UserRole::manager, false, false, {{QStringLiteral("userManagement"), true}}};
  EXPECT_FALSE(roleCellTakesFrom(granted, C::userManagement, std::nullopt, UserRole::manager, false));

  // Here the right comes from the clinic's matrix alone, so resetting the manager role removes it
  // and the result names it. Resetting the dentist role leaves a manager untouched.
  const CapabilityMap adds{{QStringLiteral("clinicalChartWrite"), true}};
  EXPECT_EQ(roleResetTakesFrom(manager, adds, UserRole::manager), QList<Capability>{C::clinicalChartWrite});
  EXPECT_TRUE(roleResetTakesFrom(manager, adds, UserRole::dentist).isEmpty());

  // matrixWithCell copies; the given map is never changed.
  EXPECT_EQ(matrixWithCell(std::nullopt, C::auditRead, true), (CapabilityMap{{QStringLiteral("auditRead"), true}}));
  const CapabilityMap before{{QStringLiteral("auditRead"), false}, {QStringLiteral("reportsAll"), true}};
  // An empty value removes the entry instead of storing false: of the two entries only reportsAll
  // is left in the result.
  EXPECT_EQ(matrixWithCell(before, C::auditRead, std::nullopt), (CapabilityMap{{QStringLiteral("reportsAll"), true}}));
  EXPECT_EQ(before.size(), 2);
}

}  // namespace
}  // namespace qiv
