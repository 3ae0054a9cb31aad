// The pure rules of the team page: which actions a viewer may take on which
// member, whose password may be reset, the roster's order, the provider and
// doctor choices, and the sentences of the refusal codes.

#include "presentation/features/team/team_rules.h"
#include "domain/access/permission_catalog.h"
#include "domain/team/device_repository.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

using TA = TeamAction;

// Builds a member with only the fields the rules are tested on; isOwner, the display name, the
// grants and the assigned doctors stay at their defaults until a test sets them. The provider flag
// and the provider link are separate arguments because several cases need one without the other.
ClinicMember rulesMember(const QString& id, UserRole role, MemberStatus status = MemberStatus::active,
                         bool provider = false, std::optional<QString> providerId = std::nullopt) {
  ClinicMember m;
  m.id = id;
  // The prefix ties a member to a viewer: id mgr gives u-mgr, the user id of kManagerViewer, so
  // that row counts as the viewer's own, while m2 gives u-m2 and is somebody else.
  m.userId = QStringLiteral("u-") + id;
  m.role = role;
  m.status = status;
  m.isProvider = provider;
  m.providerId = std::move(providerId);
  return m;
}

// The owner as a provider with no provider link yet. The role and isOwner are set apart, since a
// member may have the owner role without the mark, as in the roster test below.
ClinicMember rulesOwner() {
  ClinicMember m = rulesMember(QStringLiteral("own"), UserRole::owner, MemberStatus::active, true);
  m.isOwner = true;
  return m;
}

// The user ids here must match what rulesMember makes out of the ids own and mgr. Change either
// side alone and the cases about a viewer's own row turn into cases about a stranger.
const TeamViewer kOwnerViewer{QStringLiteral("u-own"), true, true};
const TeamViewer kManagerViewer{QStringLiteral("u-mgr"), false, false};

// One row of the action table. The expected list is ordered, so a case fixes the sequence in which
// the actions are offered as well as which ones.
struct ActionCase {
  const char* name;
  ClinicMember member;
  TeamViewer viewer;
  QList<TeamAction> expected;
};

class TeamActionsTable : public ::testing::TestWithParam<ActionCase> {};

// Compares the whole list at once, so an action too many, one too few or two swapped all fail. The
// case's name goes into the message because the test itself is only called by its index.
TEST_P(TeamActionsTable, OffersExactlyTheActionsTheRulesAllow) {
  const ActionCase& c = GetParam();
  EXPECT_EQ(teamActionsFor(c.member, c.viewer), c.expected) << c.name;
}

// Disabled but still linked to p2. The two viewers part here: the owner may edit the role, free
// the provider or activate, while a manager may only activate.
ClinicMember linkedDisabledDentist() {
  return rulesMember(QStringLiteral("d2"), UserRole::dentist, MemberStatus::disabled, true, QStringLiteral("p2"));
}

// An assistant with the given doctors, named by their member ids and not by their provider ids. An
// empty list is a case of its own, used for the action table and for linksSaveWidens.
ClinicMember assistantWith(QStringList doctors) {
  ClinicMember m = rulesMember(QStringLiteral("as"), UserRole::assistant);
  m.assignedDoctorMemberIds = std::move(doctors);
  return m;
}

// A plain receptionist but for the one granted right. That grant alone is enough to take
// resetPassword out of the list and to make canResetPasswordOf answer false, even for the owner.
ClinicMember rxSigningReceptionist() {
  ClinicMember m = rulesMember(QStringLiteral("rx"), UserRole::receptionist);
  m.grantedCapabilities.insert(QStringLiteral("rxSign"), true);
  return m;
}

// The rows come in near pairs that differ in one thing, such as the viewer, the status or the
// link, so a failure points to one rule. The names hold spaces and commas, which GoogleTest
// doesn't accept in a test name, so tests are called case0, case1 and so on; a row put in the
// middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Rules, TeamActionsTable,
    ::testing::Values(
        ActionCase{"the owner, not a provider, on their own row",
                   [] {
                     // Without the provider flag there is nothing to link, so linkProvider is
                     // missing here and present in the next case, where the flag is left on.
                     ClinicMember o = rulesOwner();
                     o.isProvider = false;
                     return o;
                   }(),
                   kOwnerViewer,
                   {TA::treatPatients, TA::toggleProvider, TA::myPermissions}},
        ActionCase{"the provider owner on their own row",
                   rulesOwner(),
                   kOwnerViewer,
                   {TA::treatPatients, TA::toggleProvider, TA::linkProvider, TA::myPermissions}},
        ActionCase{"the linked owner without the clinical rights on their own row",
                   [] {
                     // The link alone changes nothing: the list is the same as for the unlinked
                     // provider owner, and treatPatients stays on offer until the clinical rights
                     // are granted too.
                     ClinicMember o = rulesOwner();
                     o.providerId = QStringLiteral("p1");
                     return o;
                   }(),
                   kOwnerViewer,
                   {TA::treatPatients, TA::toggleProvider, TA::linkProvider, TA::myPermissions}},
        ActionCase{"the owner who treats patients on their own row",
                   [] {
                     // With the provider flag, the link and the grants together the setup is
                     // complete, and treatPatients is the one action that goes away.
                     ClinicMember o = rulesOwner();
                     o.providerId = QStringLiteral("p1");
                     // The rights are read from the catalog and not listed here, so this case
                     // still describes a fully set up owner when the catalog's list changes.
                     for (Capability right : PermissionCatalog::treatingOwnerGrants())
                       o.grantedCapabilities.insert(capabilityName(right), true);
                     return o;
                   }(),
                   kOwnerViewer,
                   {TA::toggleProvider, TA::linkProvider, TA::myPermissions}},
        ActionCase{"a manager on the owner's row", rulesOwner(), kManagerViewer, {}},
        ActionCase{"a manager on their own row",
                   rulesMember(QStringLiteral("mgr"), UserRole::manager),
                   kManagerViewer,
                   {TA::myPermissions}},
        ActionCase{"a manager on another manager",
                   rulesMember(QStringLiteral("m2"), UserRole::manager),
                   kManagerViewer,
                   {TA::permissions}},
        ActionCase{"a manager on a disabled manager",
                   rulesMember(QStringLiteral("m2"), UserRole::manager, MemberStatus::disabled),
                   kManagerViewer,
                   {}},
        ActionCase{
            "the owner on a manager",
            rulesMember(QStringLiteral("m2"), UserRole::manager),
            kOwnerViewer,
            {TA::editRole, TA::toggleProvider, TA::permissions, TA::resetPassword, TA::transferOwnership, TA::disable}},
        ActionCase{"anyone on a paused member",
                   rulesMember(QStringLiteral("p"), UserRole::receptionist, MemberStatus::paused),
                   kOwnerViewer,
                   {TA::permissions}},
        ActionCase{
            "a manager on a linked dentist",
            rulesMember(QStringLiteral("d"), UserRole::dentist, MemberStatus::active, true, QStringLiteral("p1")),
            kManagerViewer,
            {TA::permissions, TA::disable}},
        ActionCase{
            "the owner on a linked dentist",
            rulesMember(QStringLiteral("d"), UserRole::dentist, MemberStatus::active, true, QStringLiteral("p1")),
            kOwnerViewer,
            {TA::editRole, TA::toggleProvider, TA::linkProvider, TA::permissions, TA::transferOwnership, TA::disable}},
        ActionCase{"a manager on an unlinked provider dentist",
                   rulesMember(QStringLiteral("d"), UserRole::dentist, MemberStatus::active, true),
                   kManagerViewer,
                   {TA::linkProvider, TA::permissions, TA::disable}},
        ActionCase{"a manager on a receptionist",
                   rulesMember(QStringLiteral("r"), UserRole::receptionist),
                   kManagerViewer,
                   {TA::editRole, TA::toggleProvider, TA::permissions, TA::resetPassword, TA::disable}},
        ActionCase{"a manager on a lab member",
                   rulesMember(QStringLiteral("l"), UserRole::lab),
                   kManagerViewer,
                   {TA::editRole, TA::permissions, TA::resetPassword, TA::disable}},
        ActionCase{"the owner on a lab member",
                   rulesMember(QStringLiteral("l"), UserRole::lab),
                   kOwnerViewer,
                   {TA::editRole, TA::permissions, TA::resetPassword, TA::disable}},
        ActionCase{
            "a manager on an assistant",
            assistantWith({}),
            kManagerViewer,
            {TA::editRole, TA::toggleProvider, TA::linkDoctors, TA::permissions, TA::resetPassword, TA::disable}},
        ActionCase{"the owner on a disabled linked dentist",
                   linkedDisabledDentist(),
                   kOwnerViewer,
                   {TA::editRole, TA::freeProvider, TA::activate}},
        ActionCase{"a manager on a disabled linked dentist", linkedDisabledDentist(), kManagerViewer, {TA::activate}},
        ActionCase{"a manager on an invited receptionist",
                   rulesMember(QStringLiteral("i"), UserRole::receptionist, MemberStatus::invited),
                   kManagerViewer,
                   {TA::editRole, TA::permissions}},
        ActionCase{"the owner on a receptionist who signs prescriptions",
                   rxSigningReceptionist(),
                   kOwnerViewer,
                   {TA::editRole, TA::toggleProvider, TA::permissions, TA::transferOwnership, TA::disable}}),
    [](const ::testing::TestParamInfo<ActionCase>& info) { return "case" + std::to_string(info.index); });

// One member and viewer, with the answer canResetPasswordOf must give for them.
struct ResetCase {
  const char* name;
  ClinicMember member;
  TeamViewer viewer;
  bool expected;
};

// A reset is refused on any single ground: the dentist role, the provider flag, a provider link,
// the signing right, the owner's mark, the viewer's own row or a status of disabled. The refused
// cases mostly use the owner as viewer, who is otherwise allowed the most, so the refusal comes
// from the member and not from the viewer's rank.
TEST(TeamRules, PasswordsOfProvidersSignersOwnersAndOneselfAreNeverResetHere) {
  // The member m2 appears twice on purpose: the same manager is refused to a manager and allowed
  // to the owner, so there the viewer alone decides.
  const ResetCase cases[] = {
      {"a receptionist", rulesMember(QStringLiteral("r"), UserRole::receptionist), kManagerViewer, true},
      {"an assistant", rulesMember(QStringLiteral("a"), UserRole::assistant), kManagerViewer, true},
      {"a dentist", rulesMember(QStringLiteral("d"), UserRole::dentist), kOwnerViewer, false},
      {"a provider assistant", rulesMember(QStringLiteral("a"), UserRole::assistant, MemberStatus::active, true),
       kOwnerViewer, false},
      {"a member with a provider link",
       rulesMember(QStringLiteral("a"), UserRole::assistant, MemberStatus::active, false, QStringLiteral("p9")),
       kOwnerViewer, false},
      {"a prescription signer", rxSigningReceptionist(), kOwnerViewer, false},
      {"the owner", rulesOwner(), kManagerViewer, false},
      {"oneself", rulesMember(QStringLiteral("mgr"), UserRole::manager), kManagerViewer, false},
      {"a manager, for a manager", rulesMember(QStringLiteral("m2"), UserRole::manager), kManagerViewer, false},
      {"a manager, for the owner", rulesMember(QStringLiteral("m2"), UserRole::manager), kOwnerViewer, true},
      {"a disabled receptionist", rulesMember(QStringLiteral("r"), UserRole::receptionist, MemberStatus::disabled),
       kOwnerViewer, false},
  };
  for (const ResetCase& c : cases) EXPECT_EQ(canResetPasswordOf(c.member, c.viewer), c.expected) << c.name;
}

// Different codes may share a sentence: offline reads like timeout, and no_member like not_found.
// A code the rules don't know, here something_new, gets the same general sentence as bad_request
// instead of an empty text or the raw code.
TEST(TeamRules, RefusalCodesHaveTheirSentencesAndUnknownCodesTheGeneralOne) {
  struct Sentence {
    const char* code;
    QString english;
  };
  const Sentence cases[] = {
      {"offline", QStringLiteral("This needs an internet connection. Check your connection and try again.")},
      {"timeout", QStringLiteral("This needs an internet connection. Check your connection and try again.")},
      {"reauth_failed", QStringLiteral("Re-authentication failed — wrong password.")},
      {"owner_only", QStringLiteral("Only the clinic owner can do this.")},
      {"manager_ceiling", QStringLiteral("Only the owner can make someone a manager or change a manager.")},
      {"provider_protected",
       QStringLiteral("A provider's password can't be reset here; they recover it with their own recovery codes.")},
      {"no_member", QStringLiteral("That team member is no longer in this clinic.")},
      {"not_found", QStringLiteral("That team member is no longer in this clinic.")},
      {"bad_request", QStringLiteral("Couldn't complete that — please try again.")},
      {"something_new", QStringLiteral("Couldn't complete that — please try again.")},
  };
  // The wording is compared exactly in English, and for creating an invitation the same sentences
  // must come back. In Persian the loop asks only that there is some text; one exact Persian
  // sentence is checked after it.
  for (const Sentence& c : cases) {
    EXPECT_EQ(teamErrorMessage(QString::fromLatin1(c.code), false), c.english) << c.code;
    EXPECT_FALSE(teamErrorMessage(QString::fromLatin1(c.code), true).isEmpty());
    EXPECT_EQ(inviteCreateErrorMessage(QString::fromLatin1(c.code), false), c.english);
  }
  // The zero-width non-joiner is written as an escape because it can't be seen in the source. The
  // comparison is exact, so a plain space in its place, or nothing, would fail.
  EXPECT_EQ(teamErrorMessage(QStringLiteral("owner_only"), true),
            QStringLiteral("فقط مالک مطب می\u200cتواند این کار را انجام دهد."));
  // For an invitation not_found has a meaning of its own, a used invitation instead of a missing
  // member, so this function must answer before falling back on the shared sentences.
  EXPECT_EQ(inviteErrorMessage(QStringLiteral("not_found"), false),
            QStringLiteral("This invitation has already been used. The list is refreshing."));
  // A code without a special meaning for invitations still gets the team page's sentence.
  EXPECT_EQ(inviteErrorMessage(QStringLiteral("owner_only"), false),
            QStringLiteral("Only the clinic owner can do this."));
}

// The keys apply in this order: the owner's mark, the status, the role, the name, the id. Status
// goes before role, which is why the invited dentist stands below the active receptionists.
TEST(TeamRules, RosterOrderRanksOwnerRolesAndStatusesThenNamesThenIds) {
  ClinicMember owner = rulesOwner();
  // The owner is disabled here to show that the mark outranks the status; by status alone this row
  // would fall to the bottom with di.
  owner.status = MemberStatus::disabled;
  ClinicMember manager = rulesMember(QStringLiteral("m"), UserRole::manager);
  // A name from the end of the alphabet on a high role: Zed still comes before the dentists Ali
  // and Sara, so the role is weighed before the name.
  manager.displayName = QStringLiteral("Zed");
  // The owner role without isOwner. It ranks below the marked owner and above the manager.
  ClinicMember roleOwner = rulesMember(QStringLiteral("ro"), UserRole::owner);
  roleOwner.displayName = QStringLiteral("Amir");
  // Invited, paused, disabled is the order expected at the end of the list, after all the active
  // members.
  ClinicMember invited = rulesMember(QStringLiteral("inv"), UserRole::dentist, MemberStatus::invited);
  ClinicMember paused = rulesMember(QStringLiteral("pa"), UserRole::assistant, MemberStatus::paused);
  ClinicMember disabled = rulesMember(QStringLiteral("di"), UserRole::receptionist, MemberStatus::disabled);
  ClinicMember sara = rulesMember(QStringLiteral("sara"), UserRole::dentist);
  sara.displayName = QStringLiteral("Sara");
  // No display name is set, so the name to sort by must come from the provider names through
  // p-ali.
  ClinicMember ali =
      rulesMember(QStringLiteral("ali"), UserRole::dentist, MemberStatus::active, true, QStringLiteral("p-ali"));
  // Neither a display name nor a provider link. The id a0 would sort ahead of sara, yet the row
  // belongs after her: members without a name go last within their role.
  ClinicMember nameless = rulesMember(QStringLiteral("a0"), UserRole::dentist);
  // The twins share role, status and name, so only the id can part them. twinB is passed in ahead
  // of twinA, so merely keeping the input order would give the wrong result.
  ClinicMember twinB = rulesMember(QStringLiteral("b"), UserRole::receptionist);
  twinB.displayName = QStringLiteral("Nika");
  ClinicMember twinA = rulesMember(QStringLiteral("a"), UserRole::receptionist);
  twinA.displayName = QStringLiteral("Nika");
  const ProviderNames names{{QStringLiteral("p-ali"), QStringLiteral("Ali")}};
  const QList<ClinicMember> ordered =
      rosterOrder({disabled, twinB, paused, nameless, invited, sara, roleOwner, ali, manager, owner, twinA}, names);
  QStringList ids;
  for (const ClinicMember& m : ordered) ids.append(m.id);
  EXPECT_EQ(ids, (QStringList{QStringLiteral("own"), QStringLiteral("ro"), QStringLiteral("m"), QStringLiteral("ali"),
                              QStringLiteral("sara"), QStringLiteral("a0"), QStringLiteral("a"), QStringLiteral("b"),
                              QStringLiteral("inv"), QStringLiteral("pa"), QStringLiteral("di")}));
}

// Of a disabled, an invited and a paused member with a link, only the disabled one is reported as
// holding the provider. For invitations the expiry decides.
TEST(TeamRules, ProvidersAreHeldByTheLiveMembersAndUnexpiredInvitations) {
  const QList<ClinicMember> members{
      rulesMember(QStringLiteral("d"), UserRole::dentist, MemberStatus::disabled, true, QStringLiteral("p1")),
      rulesMember(QStringLiteral("i"), UserRole::dentist, MemberStatus::invited, true, QStringLiteral("p2")),
      rulesMember(QStringLiteral("p"), UserRole::dentist, MemberStatus::paused, true, QStringLiteral("p3"))};
  EXPECT_EQ(providerTakenBy(members, QStringLiteral("p1"))->id, u"d") << "a disabled member still holds it";
  EXPECT_FALSE(providerTakenBy(members, QStringLiteral("p2")));
  EXPECT_FALSE(providerTakenBy(members, QStringLiteral("p3")));
  // The third argument leaves one member out of the search, so a member's own link isn't reported
  // as a conflict when that same member is being edited.
  EXPECT_FALSE(providerTakenBy(members, QStringLiteral("p1"), QStringLiteral("d"))) << "the member itself";

  // A fixed clock, passed in by hand, keeps the result the same on any day. The expired invitation
  // ended 36 hours before it.
  const DateTime now = DateTime::utc(2026, 12, 18, 12);
  PendingInvitation expired{QStringLiteral("x"),  UserRole::dentist,          true, {}, {},
                            QStringLiteral("p4"), DateTime::utc(2026, 12, 17)};
  // An invitation without an expiry date stays open and goes on holding its provider.
  PendingInvitation open{QStringLiteral("y"), UserRole::dentist, true, {}, {}, QStringLiteral("p5"), std::nullopt};
  EXPECT_FALSE(providerHeldByInvite({expired}, QStringLiteral("p4"), now));
  // The expired invitation stands first in the list and must be passed over to reach the open one.
  EXPECT_EQ(providerHeldByInvite({expired, open}, QStringLiteral("p5"), now)->id, u"y");
  EXPECT_TRUE(inviteExpired(expired, now));
  EXPECT_FALSE(inviteExpired(open, now)) << "no expiry never expires";
}

TEST(TeamRules, ChoicesRolesLinksAndLabels) {
  // Passed in as Zed, Amy, Bob. By name alone Amy would lead, but she is inactive, so the expected
  // order is Bob, Zed, Amy.
  Provider zed{QStringLiteral("z"), QStringLiteral("Zed"), QString(), std::nullopt, true};
  Provider amy{QStringLiteral("a"), QStringLiteral("Amy"), QString(), std::nullopt, false};
  Provider bob{QStringLiteral("b"), QStringLiteral("Bob"), QStringLiteral("DDS"), std::nullopt, true};
  const QList<Provider> choices = providerChoices({zed, amy, bob});
  // value() gives a default Provider when the list is too short, so a missing choice fails the
  // comparison instead of reading past the end.
  EXPECT_EQ(choices.value(0).id, u"b");
  EXPECT_EQ(choices.value(1).id, u"z");
  EXPECT_EQ(choices.value(2).id, u"a") << "inactive last";
  EXPECT_EQ(providerLabel(amy, false), u"Amy (inactive)");
  EXPECT_EQ(providerLabel(bob, false), u"Bob, DDS");

  // A manager's list leaves out the manager role, in line with the manager_ceiling sentence; the
  // owner's list starts with it.
  EXPECT_EQ(assignableRoles(kManagerViewer),
            (QList<UserRole>{UserRole::dentist, UserRole::assistant, UserRole::receptionist, UserRole::lab}));
  EXPECT_EQ(assignableRoles(kOwnerViewer).value(0), UserRole::manager);

  // A linked active dentist, a disabled one and an active one without a link: with an id that
  // isn't in the list, these give each answer doctorLinkProblem is tested for, the last being no
  // problem at all.
  const ClinicMember doctor =
      rulesMember(QStringLiteral("doc"), UserRole::dentist, MemberStatus::active, true, QStringLiteral("p1"));
  const ClinicMember gone =
      rulesMember(QStringLiteral("old"), UserRole::dentist, MemberStatus::disabled, true, QStringLiteral("p2"));
  const ClinicMember unlinked = rulesMember(QStringLiteral("un"), UserRole::dentist, MemberStatus::active, true);
  const QList<ClinicMember> members{doctor, gone, unlinked};
  EXPECT_EQ(doctorLinkProblem(QStringLiteral("nobody"), members), DoctorLinkProblem::gone);
  EXPECT_EQ(doctorLinkProblem(QStringLiteral("old"), members), DoctorLinkProblem::disabled);
  EXPECT_EQ(doctorLinkProblem(QStringLiteral("un"), members), DoctorLinkProblem::notOnSchedule);
  EXPECT_FALSE(doctorLinkProblem(QStringLiteral("doc"), members));
  // Saving drops the links that have a problem: old is disabled and goes, doc stays.
  EXPECT_EQ(linksToSave({QStringLiteral("old"), QStringLiteral("doc")}, members, QStringLiteral("as")),
            QStringList{QStringLiteral("doc")});
  // The only linked doctor is disabled, so the list to save comes out empty. Going from one doctor
  // to none must be reported as widening, whereas an assistant who had none before loses no limit
  // and isn't.
  const ClinicMember limited = assistantWith({QStringLiteral("old")});
  EXPECT_TRUE(linksSaveWidens(limited, linksToSave({QStringLiteral("old")}, members, limited.id)));
  EXPECT_FALSE(linksSaveWidens(assistantWith({}), {}));

  ClinicMember blank = rulesMember(QStringLiteral("r"), UserRole::receptionist);
  // A name of spaces only counts as no name, and with no provider link to fall back on the label
  // becomes the role.
  blank.displayName = QStringLiteral("   ");
  EXPECT_EQ(memberLabel(blank, {}, false), u"Receptionist");
  // The doctor has no display name, so the label is the provider's name, with the spaces around it
  // trimmed.
  EXPECT_EQ(memberLabel(doctor, {{QStringLiteral("p1"), QStringLiteral(" Dr Ali ")}}, false), u"Dr Ali");
  // The lab role can't be given to a provider, so the doctor gets a reason and the receptionist,
  // who isn't one, gets none.
  EXPECT_EQ(roleBlockedReason(UserRole::lab, doctor, false), QStringLiteral("Remove provider status first."));
  EXPECT_FALSE(roleBlockedReason(UserRole::lab, blank, false));
}

// Devices are grouped by user and the latest check-in wins. Revoked devices, blocked ones and
// those without a check-in leave no entry at all, so a user with only such devices is absent from
// the result instead of having an empty date.
TEST(TeamRules, LastCheckInIsTheLatestOfTheUsersLiveDevices) {
  const auto device = [](const char* user, std::optional<DateTime> seen, bool revoked = false, bool blocked = false) {
    DeviceRecord d;
    d.userId = QString::fromLatin1(user);
    d.lastSeen = seen;
    d.revoked = revoked;
    d.blocked = blocked;
    return d;
  };
  const DateTime early = DateTime::utc(2026, 12, 1);
  const DateTime late = DateTime::utc(2026, 12, 10);
  // User a has two usable devices, so one date must replace the other; b, c and d have one device
  // each, ruled out for a different reason.
  const QHash<QString, DateTime> seen = lastSeenByUser({device("a", early), device("a", late), device("b", late, true),
                                                        device("c", late, false, true), device("d", std::nullopt)});
  EXPECT_EQ(seen.value(QStringLiteral("a")), late);
  EXPECT_FALSE(seen.contains(QStringLiteral("b"))) << "revoked";
  EXPECT_FALSE(seen.contains(QStringLiteral("c"))) << "awaiting approval";
  EXPECT_FALSE(seen.contains(QStringLiteral("d"))) << "never seen";
}

}  // namespace
}  // namespace qiv::test
