// The team page's rows kept from one state to the next: after any change,
// every row the kept rows give is the row worked out afresh from the new
// state, including rows that read another member (an assistant's doctors),
// the providers' names, the check-ins, the busy marks, the viewer, the
// language and the clock.

#include "presentation/features/team/team_member_tile.h"
#include "presentation/features/team/team_pending_tile.h"
#include "support/qstring_printer.h"
#include "support/team_fakes.h"

#include <gtest/gtest.h>

#include <functional>

namespace qiv::test {
namespace {

// The user id must be that of the row own, since the You badge expected below depends on the
// viewer and the member being the same user.
const TeamViewer kTilesOwner{QStringLiteral("user-own"), true, true};

// Returns a new state by value on each call, so a test may change its copy freely and call again
// to get the starting rows back. The entries are linked on purpose: members to provider names,
// check-ins to user ids, and the assistant to two doctors.
AdminTeamState tilesState() {
  AdminTeamState s;
  s.loading = false;
  ClinicMember owner = teamMember(QStringLiteral("own"), UserRole::owner, QStringLiteral("Parisa Kamali"),
                                  MemberStatus::active, true, QStringLiteral("p1"));
  owner.isOwner = true;
  ClinicMember assistant = teamMember(QStringLiteral("as"), UserRole::assistant, QStringLiteral("Roya Farahani"));
  // These are member ids, so the assistant's row depends on the rows doc and dr2. A change to
  // either doctor must therefore refresh a row whose own member didn't change.
  assistant.assignedDoctorMemberIds = {QStringLiteral("doc"), QStringLiteral("dr2")};
  s.members = {
      owner,
      teamMember(QStringLiteral("doc"), UserRole::dentist, QString(), MemberStatus::active, true, QStringLiteral("p2")),
      teamMember(QStringLiteral("dr2"), UserRole::dentist, QStringLiteral("Omid Saberi"), MemberStatus::active, true,
                 QStringLiteral("p3")),
      assistant, teamMember(QStringLiteral("rec"), UserRole::receptionist, QStringLiteral("Sima Rad"))};
  // The dentist doc has an empty display name, so p2 is the only source of that name, and renaming
  // the provider must show.
  s.providerNames = {{QStringLiteral("p1"), QStringLiteral("Parisa Kamali, DDS")},
                     {QStringLiteral("p2"), QStringLiteral("Ali Tehrani")},
                     {QStringLiteral("p3"), QStringLiteral("Omid Saberi")}};
  s.lastSeen = {{QStringLiteral("user-rec"), DateTime::utc(2026, 12, 1, 9)}};
  // The two expiries lie on either side of the clock change tested below: on 5 December both are
  // open, on 11 December only the second. The manager invitation is there because its row depends
  // on whether the viewer is the owner.
  s.pending = {
      PendingInvitation{QStringLiteral("i-rec"),
                        UserRole::receptionist,
                        false,
                        QStringLiteral("Mina"),
                        QStringLiteral("09121234567"),
                        {},
                        DateTime::utc(2026, 12, 10)},
      PendingInvitation{QStringLiteral("i-mgr"), UserRole::manager, false, {}, {}, {}, DateTime::utc(2026, 12, 20)}};
  return s;
}

// Gives a reference into the state, so a change through it is what the tiles read. Don't keep it
// across an insert or removal in the list. An unknown id throws, so a mistyped id fails the test
// instead of changing nothing.
ClinicMember& memberIn(AdminTeamState& s, const char* id) {
  for (ClinicMember& m : s.members)
    if (m.id == QLatin1String(id)) return m;
  throw std::logic_error("no such member");
}

// The role and the owner's mark, each once: an owner by role is "Owner" once,
// an owner who works as a dentist shows both, in either language.
TEST(TeamMemberTileTest, TheOwnersRowNamesTheOwnerOnce) {
  // The role's badge comes first, then the owner's mark, then the viewer's. The mark is left out
  // when the role already says Owner: an owner by role gives Owner, You, while a dentist with the
  // mark gives Dentist, Owner, You.
  const struct {
    UserRole role;
    bool isOwner;
    bool fa;
    QStringList badges;
  } cases[] = {
      {UserRole::owner, true, false, {"Owner", "You"}},
      {UserRole::owner, true, true, {"مالک", "شما"}},
      {UserRole::dentist, true, false, {"Dentist", "Owner", "You"}},
      {UserRole::dentist, false, false, {"Dentist", "You"}},
  };
  for (const auto& c : cases) {
    AdminTeamState state = tilesState();
    // Changed in place and not on a copy, so the member passed to the tile and the same member
    // within the state agree.
    ClinicMember& own = memberIn(state, "own");
    own.role = c.role;
    own.isOwner = c.isOwner;
    QStringList shown;
    for (const TeamTileChip& chip : teamMemberTile(own, state, kTilesOwner, c.fa).badges) shown << chip.text;
    EXPECT_EQ(shown, c.badges) << userRoleLabel(c.role, c.fa).toStdString();
  }
}

// The change gets every input of the rows by reference, the state, the viewer and the language, so
// one case can alter whichever it is about.
struct TilesCase {
  const char* name;
  std::function<void(AdminTeamState&, TeamViewer&, bool& fa)> change;
};

// GoogleTest finds this by its name and argument type; without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const TilesCase& c, std::ostream* os) { *os << c.name; }

// The suite runs the same test body for each change in the list below.
class TeamTilesKept : public ::testing::TestWithParam<TilesCase> {};

// One TeamMemberTiles lives through three calls: the first state, the changed one and the first
// again. After each, its rows must equal those teamMemberTile works out with nothing kept.
TEST_P(TeamTilesKept, EveryRowAfterAChangeIsTheRowWorkedOutAfresh) {
  AdminTeamState state = tilesState();
  TeamViewer viewer = kTilesOwner;
  bool fa = false;
  TeamMemberTiles kept;
  // Captures by reference, so each call reads the state, viewer and language as they are at that
  // moment.
  const auto fresh = [&] {
    QList<TeamMemberTile> out;
    for (const ClinicMember& m : state.members) out.append(teamMemberTile(m, state, viewer, fa));
    return out;
  };
  // This first call also fills the kept rows; without it the later calls would have nothing stale
  // to give.
  ASSERT_EQ(kept.tilesFor(state, viewer, fa), fresh());
  const QList<TeamMemberTile> before = fresh();
  GetParam().change(state, viewer, fa);
  const QList<TeamMemberTile> after = fresh();
  // Guards the test itself: if the change showed on no row, outdated rows would pass the next
  // check unnoticed.
  ASSERT_NE(after, before) << "the change shows on some row";
  EXPECT_EQ(kept.tilesFor(state, viewer, fa), after);
  // And back: the rows of the first state again.
  state = tilesState();
  // All three inputs go back together, and the rows of the changed state must not linger.
  viewer = kTilesOwner;
  fa = false;
  EXPECT_EQ(kept.tilesFor(state, viewer, fa), before);
}

// The names become part of the test names, so they must be unique and hold only letters and
// digits, unlike the sentences in the action table.
INSTANTIATE_TEST_SUITE_P(
    Changes, TeamTilesKept,
    ::testing::Values(
        TilesCase{"OneMemberRenamed", [](AdminTeamState& s, TeamViewer&,
                                         bool&) { memberIn(s, "rec").displayName = QStringLiteral("Sima Rad-Nouri"); }},
        TilesCase{"ALinkedDoctorNamed",
                  [](AdminTeamState& s, TeamViewer&, bool&) {
                    memberIn(s, "doc").displayName = QStringLiteral("Dr Ali Tehrani");
                  }},
        TilesCase{"ALinkedDoctorDisabled",
                  [](AdminTeamState& s, TeamViewer&, bool&) { memberIn(s, "dr2").status = MemberStatus::disabled; }},
        TilesCase{"ALinkedDoctorLeft",
                  [](AdminTeamState& s, TeamViewer&, bool&) {
                    // The assistant still lists dr2 after the member is gone, so that row must be
                    // worked out again with an id that no longer leads anywhere. The number of
                    // rows drops from five to four as well.
                    s.members.removeIf([](const ClinicMember& m) { return m.id == u"dr2"; });
                  }},
        TilesCase{"AProviderRenamed",
                  [](AdminTeamState& s, TeamViewer&, bool&) {
                    // Reaches the row doc through its provider link, though no member has changed.
                    s.providerNames[QStringLiteral("p2")] = QStringLiteral("Ali Tehrani-Moghadam");
                  }},
        TilesCase{"ACheckIn", [](AdminTeamState& s, TeamViewer&,
                                 bool&) { s.lastSeen[QStringLiteral("user-as")] = DateTime::utc(2026, 12, 2, 8); }},
        TilesCase{"ARowBusy",
                  [](AdminTeamState& s, TeamViewer&, bool&) { s.busyMembers.insert(QStringLiteral("as")); }},
        TilesCase{"AnotherViewer",
                  [](AdminTeamState&, TeamViewer& v, bool&) {
                    // Moves the viewer to another row and takes the owner's rights away, so what
                    // depends on the viewer may change on several rows at once.
                    v = TeamViewer{QStringLiteral("user-rec"), false, false};
                  }},
        TilesCase{"Persian", [](AdminTeamState&, TeamViewer&, bool& fa) { fa = true; }},
        TilesCase{"ANewMember",
                  [](AdminTeamState& s, TeamViewer&, bool&) {
                    // Put in at position 1, so the rows after it all move down by one; rows
                    // matched by position alone would belong to the wrong member.
                    s.members.insert(1, teamMember(QStringLiteral("mgr"), UserRole::manager, QStringLiteral("Kian")));
                  }},
        TilesCase{"ARoleChanged",
                  [](AdminTeamState& s, TeamViewer&, bool&) { memberIn(s, "rec").role = UserRole::assistant; }}),
    [](const ::testing::TestParamInfo<TilesCase>& info) { return std::string(info.param.name); });

// Like TilesCase with the clock added, since an invitation's row can change through time alone.
struct PendingTilesCase {
  const char* name;
  std::function<void(AdminTeamState&, TeamViewer&, bool& fa, DateTime& now)> change;
};

void PrintTo(const PendingTilesCase& c, std::ostream* os) { *os << c.name; }

class TeamPendingTilesKept : public ::testing::TestWithParam<PendingTilesCase> {};

// The same check as for the members, without the way back: fill the kept rows, change one input,
// compare with rows worked out afresh.
TEST_P(TeamPendingTilesKept, EveryInvitationRowAfterAChangeIsTheRowWorkedOutAfresh) {
  AdminTeamState state = tilesState();
  TeamViewer viewer = kTilesOwner;
  bool fa = false;
  DateTime now = DateTime::utc(2026, 12, 5);
  // An easily recognised format in place of a real one; it shows that rows use the formatter they
  // are given.
  const auto phone = [](const QString& p) { return QStringLiteral("<%1>").arg(p); };
  TeamPendingTiles kept;
  const auto fresh = [&] {
    QList<TeamPendingTile> out;
    // The third argument is false only for a manager invitation seen by someone who isn't the
    // owner. tilesFor gets just the viewer, so it must come to the same answer by itself.
    for (const PendingInvitation& i : state.pending)
      out.append(teamPendingTile(i, state, i.role != UserRole::manager || viewer.isOwner, fa, now, phone));
    return out;
  };
  ASSERT_EQ(kept.tilesFor(state, viewer, fa, now, phone), fresh());
  const QList<TeamPendingTile> before = fresh();
  GetParam().change(state, viewer, fa, now);
  const QList<TeamPendingTile> after = fresh();
  // As with the members, a change that shows nowhere would make the next comparison prove nothing.
  ASSERT_NE(after, before) << "the change shows on some row";
  EXPECT_EQ(kept.tilesFor(state, viewer, fa, now, phone), after);
}

// Each case touches one input. The clock case moves only the time, from 5 to 11 December, so the
// invitation ending on the 10th changes though its data stays the same.
INSTANTIATE_TEST_SUITE_P(
    Changes, TeamPendingTilesKept,
    ::testing::Values(
        PendingTilesCase{"APhoneChanged", [](AdminTeamState& s, TeamViewer&, bool&,
                                             DateTime&) { s.pending[0].contactPhone = QStringLiteral("09350000000"); }},
        PendingTilesCase{"OneExpiresAsTheClockPassesIt",
                         [](AdminTeamState&, TeamViewer&, bool&, DateTime& now) { now = DateTime::utc(2026, 12, 11); }},
        PendingTilesCase{"ARowBusy", [](AdminTeamState& s, TeamViewer&, bool&,
                                        DateTime&) { s.busyInvites.insert(QStringLiteral("i-rec")); }},
        PendingTilesCase{"AViewerWhoIsNotTheOwner",
                         [](AdminTeamState&, TeamViewer& v, bool&, DateTime&) {
                           // With the owner's rights gone, the manager invitation i-mgr must
                           // change its row; a set of rows that ignored the viewer would keep the
                           // old one.
                           v = TeamViewer{QStringLiteral("user-mgr"), false, false};
                         }},
        PendingTilesCase{"Persian", [](AdminTeamState&, TeamViewer&, bool& fa, DateTime&) { fa = true; }},
        PendingTilesCase{"OneRevoked",
                         [](AdminTeamState& s, TeamViewer&, bool&, DateTime&) { s.pending.removeFirst(); }}),
    [](const ::testing::TestParamInfo<PendingTilesCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qiv::test
