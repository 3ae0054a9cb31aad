/*
 * Pins the permission rules at three levels: the catalog's rows and role defaults, the resolution
 * of one capability from a member's flags and overrides, and the check on a whole member, which
 * also weighs the member's status. The expected catalog is written out by hand and compared row by
 * row, so a change to a default right has to be made in both places. The resolution cases lean on
 * those defaults: many of them set only the inputs that should move the answer away from the
 * default or keep it there.
 */
#include "domain/access/permission_catalog.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

using C = Capability;
using R = UserRole;

// The catalog as the clinic knows it, row by row: catalog order, group,
// flags and the roles holding it by default.
struct CatalogRow {
  // Rows are compared by index, so their order in the table is part of the expectation, not just
  // their content.
  C capability;
  PermissionGroup group;
  // The rows fill these three by position, and swapping two of them still compiles. In the rows
  // below, true in the first place is an ownership right, in the second a signing right, in the
  // third a chart or imaging write.
  bool ownerOnly, providerOnly, assistantScoped;
  // An empty list means that no role brings the right, not even R::owner. The three owner-only
  // rows are like this, because those rights come from the owner flag and not from the role.
  std::vector<R> defaults;
};

// Must stay above the catalog table, which copies it while being initialized; variables in one
// source file are initialized in the order they are defined. R::lab is left out, which is why the
// labWork row spells out its six roles.
const std::vector<R> kFloorRoles{R::owner, R::manager, R::dentist, R::assistant, R::receptionist};
const std::vector<CatalogRow> kExpectedCatalog{
    {C::transferOwnership, PermissionGroup::money, true, false, false, {}},
    {C::accountDelete, PermissionGroup::money, true, false, false, {}},
    {C::deviceManage, PermissionGroup::money, true, false, false, {}},
    {C::userManagement, PermissionGroup::people, false, false, false, {R::owner, R::manager}},
    {C::clinicSettingsWrite, PermissionGroup::people, false, false, false, {R::owner, R::manager}},
    {C::auditRead, PermissionGroup::reports, false, false, false, {R::owner, R::manager}},
    {C::reportsAll, PermissionGroup::reports, false, false, false, {R::owner, R::manager}},
    {C::reportsOwn, PermissionGroup::reports, false, false, false, {R::owner, R::manager, R::dentist}},
    {C::patientRecordsWrite, PermissionGroup::patients, false, false, false, kFloorRoles},
    {C::clinicalChartRead,
     PermissionGroup::clinical,
     false,
     false,
     false,
     {R::owner, R::manager, R::dentist, R::assistant}},
    {C::clinicalChartWrite, PermissionGroup::clinical, false, false, true, {R::dentist, R::assistant}},
    {C::rxSign, PermissionGroup::clinical, false, true, false, {R::dentist}},
    {C::visitSign, PermissionGroup::clinical, false, true, false, {R::dentist}},
    {C::imagingRead, PermissionGroup::imaging, false, false, false, kFloorRoles},
    {C::imagingWrite, PermissionGroup::imaging, false, false, true, {R::dentist, R::assistant}},
    {C::imagingDelete, PermissionGroup::imaging, false, false, false, {R::dentist}},
    {C::schedulingWrite, PermissionGroup::scheduling, false, false, false, kFloorRoles},
    {C::labWork,
     PermissionGroup::lab,
     false,
     false,
     false,
     {R::owner, R::manager, R::dentist, R::assistant, R::receptionist, R::lab}},
    {C::clinicAccess, PermissionGroup::patients, false, false, false, kFloorRoles},
    {C::interviewRun, PermissionGroup::patients, false, false, false, kFloorRoles},
    {C::contactPatients, PermissionGroup::patients, false, false, false, kFloorRoles},
};

TEST(PermissionCatalogTest, CatalogRowsFlagsAndRoleDefaults) {
  const auto all = PermissionCatalog::all();
  // Has to be fatal: the loop runs over the real catalog and indexes the expected one, so a longer
  // real catalog would read past the end of the table.
  ASSERT_EQ(all.size(), kExpectedCatalog.size());
  for (size_t i = 0; i < all.size(); ++i) {
    const CatalogRow& want = kExpectedCatalog[i];
    const PermissionSpec& spec = all[i];
    // Adds the capability's name to each failure in this pass, since the line number alone would
    // not tell which row failed.
    SCOPED_TRACE(capabilityName(want.capability).toStdString());
    EXPECT_EQ(spec.capability, want.capability);
    // Compares addresses, not values: of() must return the very element that all() exposes. This
    // holds only while all() gives a view of the shared table; returning a copy would fail here
    // even with equal contents.
    EXPECT_EQ(&PermissionCatalog::of(want.capability), &spec);
    EXPECT_EQ(spec.group, want.group);
    EXPECT_EQ(spec.ownerOnly, want.ownerOnly);
    EXPECT_EQ(spec.providerOnly, want.providerOnly);
    EXPECT_EQ(spec.assistantScoped, want.assistantScoped);
    // Every role is tried against every row, so a default too many fails just like a missing one.
    // R::none is in no row's list and must therefore get false throughout; R::lab gets true for
    // labWork alone.
    for (R role : {R::owner, R::manager, R::dentist, R::assistant, R::receptionist, R::lab, R::none})
      EXPECT_EQ(PermissionCatalog::roleDefault(role, want.capability),
                std::find(want.defaults.begin(), want.defaults.end(), role) != want.defaults.end())
          << code(role).toStdString();
  }
}

TEST(PermissionCatalogTest, NamesAndGroups) {
  EXPECT_EQ(capabilityName(C::clinicalChartWrite), QStringLiteral("clinicalChartWrite"));
  // The name lookup is the reverse of capabilityName and gives an empty result for a name it does
  // not know, so a misspelled or unknown name never turns into some other right.
  EXPECT_EQ(capabilityFromName(u"imagingDelete"), C::imagingDelete);
  EXPECT_FALSE(capabilityFromName(u"ImagingDelete")) << "names are exact";
  EXPECT_FALSE(capabilityFromName(u"billing"));

  const auto groups = PermissionCatalog::byGroup();
  // The groups come in an order of their own, not that of first appearance in the catalog, where
  // reports comes before patients.
  EXPECT_EQ(groups.keys(),
            (QList<PermissionGroup>{PermissionGroup::money, PermissionGroup::people, PermissionGroup::patients,
                                    PermissionGroup::clinical, PermissionGroup::imaging, PermissionGroup::scheduling,
                                    PermissionGroup::reports, PermissionGroup::lab}));
  // Inside a group the catalog order is kept, even when the rows lie apart: patientRecordsWrite is
  // the ninth row, and the other three are the last ones.
  EXPECT_EQ(groups[PermissionGroup::patients],
            (QList<C>{C::patientRecordsWrite, C::clinicAccess, C::interviewRun, C::contactPatients}));
  EXPECT_EQ(groups[PermissionGroup::reports], (QList<C>{C::auditRead, C::reportsAll, C::reportsOwn}));
}

// One resolution: the inputs, and the answer.
struct Case {
  // Becomes the last part of the test's name, so googletest needs it to be unique and made of
  // letters, digits and underscores only.
  const char* name;
  C capability;
  R role;
  bool isOwner = false;
  bool isProvider = false;
  // An entry with true is a personal grant, one with false a personal denial, and a missing entry
  // leaves the decision to the role.
  CapabilityMap personal = {};
  // Without a value there are no clinic settings and the catalog defaults decide. A map that lacks
  // the capability's name has the same effect: in absentNameFallsBack the manager keeps auditRead
  // although the map turns imagingRead off.
  std::optional<CapabilityMap> roleMatrix = std::nullopt;
  // True by default, so that only the cases about the doctor scope need to mention it.
  bool scopeAllows = true;
  bool expected = false;
};

// Builds a map with one entry under the capability's exact name. A misspelled key cannot be made
// this way, so unknownOverrideNameIgnored writes its own map.
CapabilityMap map(C c, bool v) { return {{capabilityName(c), v}}; }

class ResolvePermissionTest : public ::testing::TestWithParam<Case> {};

TEST_P(ResolvePermissionTest, Resolves) {
  const Case& k = GetParam();
  // The arguments are not in the order of the fields: the role comes after the personal map. The
  // two flags next to each other are both bool, so swapping them would compile and change the
  // answers.
  EXPECT_EQ(resolvePermission(k.capability, k.isOwner, k.isProvider, k.personal, k.role, k.scopeAllows, k.roleMatrix),
            k.expected);
}

// The cases fix which input wins. For rxSign, a personal grant gives it to a dentist who is no
// provider, but a role setting does not give it to an assistant who is none. The owner flag counts
// apart from the role: auditRead is no default of a receptionist, yet one with the flag holds it.
// A role setting of false takes imagingRead from the owner but not clinicAccess, and a personal
// denial beats a role setting of true. Designated initializers must follow the field order of the
// struct.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolvePermissionTest,
    ::testing::Values(
        // A lab member holds the lab queue and nothing else, whatever else says so.
        Case{.name = "labOwnerHoldsLabWork",
             .capability = C::labWork,
             .role = R::lab,
             .isOwner = true,
             .expected = true},
        Case{.name = "labOwnerNoClinicAccess",
             .capability = C::clinicAccess,
             .role = R::lab,
             .isOwner = true,
             .personal = map(C::clinicAccess, true),
             .roleMatrix = map(C::clinicAccess, true),
             .expected = false},
        Case{.name = "labOwnerNoTransfer",
             .capability = C::transferOwnership,
             .role = R::lab,
             .isOwner = true,
             .expected = false},
        // A role this build does not know grants nothing, not even to the owner.
        Case{.name = "noRoleOwner", .capability = C::clinicAccess, .role = R::none, .isOwner = true, .expected = false},
        Case{.name = "noRoleGrant",
             .capability = C::labWork,
             .role = R::none,
             .personal = map(C::labWork, true),
             .expected = false},
        // Owner-only rights follow the owner flag alone.
        Case{.name = "ownerTransfers",
             .capability = C::transferOwnership,
             .role = R::dentist,
             .isOwner = true,
             .expected = true},
        Case{.name = "managerGrantGivesNoTransfer",
             .capability = C::transferOwnership,
             .role = R::manager,
             .personal = map(C::transferOwnership, true),
             .roleMatrix = map(C::transferOwnership, true),
             .expected = false},
        // Personal denials: the owner's are never read.
        Case{.name = "ownerDenialIgnored",
             .capability = C::clinicalChartRead,
             .role = R::owner,
             .isOwner = true,
             .personal = map(C::clinicalChartRead, false),
             .expected = true},
        // An owner holds no clinical write by her role; a personal grant
        // gives it to the owner who treats patients, as to anyone.
        Case{.name = "ownerHoldsNoChartWriteByRole",
             .capability = C::clinicalChartWrite,
             .role = R::owner,
             .isOwner = true,
             .expected = false},
        Case{.name = "ownerChartWriteGrant",
             .capability = C::clinicalChartWrite,
             .role = R::owner,
             .isOwner = true,
             .personal = map(C::clinicalChartWrite, true),
             .expected = true},
        Case{.name = "ownerVisitSignGrantLiftsProviderRule",
             .capability = C::visitSign,
             .role = R::owner,
             .isOwner = true,
             .personal = map(C::visitSign, true),
             .expected = true},
        Case{.name = "managerDenial",
             .capability = C::clinicalChartRead,
             .role = R::manager,
             .personal = map(C::clinicalChartRead, false),
             .expected = false},
        Case{.name = "denialBeatsRoleSetting",
             .capability = C::imagingRead,
             .role = R::receptionist,
             .personal = map(C::imagingRead, false),
             .roleMatrix = map(C::imagingRead, true),
             .expected = false},
        // The clinic's role settings, and the owner's standing set.
        Case{.name = "ownerKeepsStandingRight",
             .capability = C::clinicAccess,
             .role = R::owner,
             .isOwner = true,
             .roleMatrix = map(C::clinicAccess, false),
             .expected = true},
        Case{.name = "ownerLosesOtherRight",
             .capability = C::imagingRead,
             .role = R::owner,
             .isOwner = true,
             .roleMatrix = map(C::imagingRead, false),
             .expected = false},
        Case{.name = "ownerFlagOnReceptionistAudits",
             .capability = C::auditRead,
             .role = R::receptionist,
             .isOwner = true,
             .expected = true},
        Case{.name = "roleSettingGrants",
             .capability = C::auditRead,
             .role = R::receptionist,
             .roleMatrix = map(C::auditRead, true),
             .expected = true},
        Case{.name = "absentNameFallsBack",
             .capability = C::auditRead,
             .role = R::manager,
             .roleMatrix = map(C::imagingRead, false),
             .expected = true},
        // Provider-only rights.
        Case{.name = "dentistNotProviderNoRx", .capability = C::rxSign, .role = R::dentist, .expected = false},
        Case{
            .name = "dentistNotProviderNoVisitSign", .capability = C::visitSign, .role = R::dentist, .expected = false},
        Case{.name = "providerDentistSigns",
             .capability = C::visitSign,
             .role = R::dentist,
             .isProvider = true,
             .expected = true},
        Case{.name = "grantLiftsProviderRule",
             .capability = C::rxSign,
             .role = R::dentist,
             .personal = map(C::rxSign, true),
             .expected = true},
        Case{.name = "roleSettingStillNeedsProvider",
             .capability = C::rxSign,
             .role = R::assistant,
             .roleMatrix = map(C::rxSign, true),
             .expected = false},
        // The doctor scope applies to scoped rights of assistants only.
        Case{.name = "receptionistGrantUnscoped",
             .capability = C::clinicalChartWrite,
             .role = R::receptionist,
             .personal = map(C::clinicalChartWrite, true),
             .scopeAllows = false,
             .expected = true},
        Case{.name = "assistantOutsideScope",
             .capability = C::clinicalChartWrite,
             .role = R::assistant,
             .scopeAllows = false,
             .expected = false},
        Case{.name = "assistantInsideScope",
             .capability = C::imagingWrite,
             .role = R::assistant,
             .scopeAllows = true,
             .expected = true},
        Case{.name = "assistantReadUnscoped",
             .capability = C::clinicalChartRead,
             .role = R::assistant,
             .scopeAllows = false,
             .expected = true},
        Case{.name = "dentistIgnoresScope",
             .capability = C::clinicalChartWrite,
             .role = R::dentist,
             .scopeAllows = false,
             .expected = true},
        Case{.name = "unknownOverrideNameIgnored",
             .capability = C::labWork,
             .role = R::receptionist,
             .personal = {{QStringLiteral("LabWork"), false}},
             .expected = true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Sets only role and status; the provider flag and the personal overrides keep the defaults of
// ClinicMember, so a test that needs them sets them afterwards. The status goes through the string
// parser, which lets the tests pass in text such as an empty string.
ClinicMember memberOf(R role, const char* status) {
  ClinicMember m;
  m.role = role;
  m.status = memberStatusFromString(QString::fromLatin1(status));
  return m;
}

TEST(MemberHoldsTest, OnlyActiveMembersHoldTheirRoleDefaults) {
  // The status is active and visitSign is a dentist default, so the missing provider flag is all
  // that withholds the right.
  EXPECT_FALSE(memberHolds(memberOf(R::dentist, "active"), C::visitSign)) << "not a provider";
  ClinicMember provider = memberOf(R::dentist, "active");
  provider.isProvider = true;
  EXPECT_TRUE(memberHolds(provider, C::visitSign));
  // Despite its name the map carries denials too: false here takes away the right that the line
  // before confirmed for the same member.
  provider.grantedCapabilities = map(C::visitSign, false);
  EXPECT_FALSE(memberHolds(provider, C::visitSign)) << "a personal denial counts";
  // A receptionist holds clinicAccess by default, so in this loop only the status can cause the
  // refusal. An empty status must not count as active.
  for (const char* status : {"paused", "disabled", "invited", "suspended", ""})
    EXPECT_FALSE(memberHolds(memberOf(R::receptionist, status), C::clinicAccess)) << status;
  // The counterpart to the loop: same role and capability with an active status, which shows that
  // the refusals above come from the status.
  EXPECT_TRUE(memberHolds(memberOf(R::receptionist, "active"), C::clinicAccess));
}

}  // namespace
}  // namespace qiv::test
