// The team page's state holder: the roster in roster order, invitation
// reads coalesced and limited, refreshes when the roster's signature
// changes, busy marks that always clear, and a revoked invitation that was
// used meanwhile.

#include "presentation/features/team/admin_team_cubit.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/sync/virtual_timers.h"
#include "support/team_fakes.h"

#include <gtest/gtest.h>
#include <QCoreApplication>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// The fakes stand above the cubit because AdminTeamServices holds bare pointers to them: members
// are destroyed in reverse order, so the cubit goes first and cannot outlive what it points to.
struct CubitRig {
  TeamFakeMembers members;
  TeamFakeProviders providers;
  std::shared_ptr<VirtualTimers> timers = std::make_shared<VirtualTimers>(DateTime::utc(2026, 12, 18, 9));
  std::unique_ptr<AdminTeamCubit> cubit;

  // The receptionist is put before the dentist on purpose, so the later order d1, r1 shows that
  // the cubit sorts. The dentist has no name of its own and is tied to provider p1, "Ali".
  CubitRig() {
    members.roster = {teamMember(QStringLiteral("r1"), UserRole::receptionist, QStringLiteral("Sima")),
                      teamMember(QStringLiteral("d1"), UserRole::dentist, QString(), MemberStatus::active, true,
                                 QStringLiteral("p1"))};
    providers.providers = {Provider{QStringLiteral("p1"), QStringLiteral("Ali"), QString(), std::nullopt, true}};
    AdminTeamServices s;
    s.members = &members;
    s.providers = &providers;
    s.timers = timers;
    cubit = std::make_unique<AdminTeamCubit>(std::move(s));
  }
  // Runs the queued work without moving the virtual clock. Several passes are made so that a step
  // which queues a further step is carried on too.
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  QStringList order() const {
    QStringList ids;
    for (const ClinicMember& m : cubit->state().members) ids.append(m.id);
    return ids;
  }
};

TEST(AdminTeamCubit, StartShowsTheRosterByProviderNamesAndReadsTheInvitationsOnce) {
  CubitRig rig;
  runTask(rig.cubit->start());
  rig.settle();
  EXPECT_FALSE(rig.cubit->state().loading);
  EXPECT_EQ(rig.order(), (QStringList{QStringLiteral("d1"), QStringLiteral("r1")}));
  EXPECT_EQ(rig.cubit->state().providerNames.value(QStringLiteral("p1")), u"Ali");
  EXPECT_EQ(rig.cubit->state().labelFor(rig.cubit->state().members.first(), false), u"Ali")
      << "a nameless dentist is shown by the provider's name";
  EXPECT_EQ(rig.members.reads, 1);
  EXPECT_TRUE(rig.cubit->state().pendingLoaded);
  runTask(rig.cubit->start());
  EXPECT_EQ(rig.members.reads, 1) << "a second start does nothing";
}

TEST(AdminTeamCubit, OnlyAChangeOfIdStatusRoleOrProviderFlagRefreshesTheInvitations) {
  CubitRig rig;
  runTask(rig.cubit->start());
  rig.settle();
  ASSERT_EQ(rig.members.reads, 1);
  QList<ClinicMember> renamed = rig.members.roster;
  // Index 0 is r1 here, since this is the fake's own order and not the sorted one.
  renamed[0].displayName = QStringLiteral("Sima R.");
  renamed[0].contactPhone = QStringLiteral("0912");
  rig.members.publish(renamed);
  rig.settle();
  EXPECT_EQ(rig.members.reads, 1) << "a new name alone";
  // Built on the renamed list, so the new member is the sole difference between this publish and
  // the last.
  QList<ClinicMember> joined = renamed;
  joined.append(teamMember(QStringLiteral("n1"), UserRole::assistant, QStringLiteral("Nika"), MemberStatus::invited));
  rig.members.publish(joined);
  rig.settle();
  EXPECT_EQ(rig.members.reads, 2) << "someone joined";
  // Index 2 is n1, appended after r1 and d1.
  joined[2].status = MemberStatus::active;
  rig.members.publish(joined);
  rig.settle();
  EXPECT_EQ(rig.members.reads, 3) << "invited became active";
}

TEST(AdminTeamCubit, RequestsDuringAReadCostOneMoreReadAndASlowReadFailsAfter22Seconds) {
  CubitRig rig;
  rig.members.gated = true;
  // The task is held and not run to its end: with the gate shut it could not finish.
  auto started = rig.cubit->start();
  rig.settle();
  ASSERT_EQ(rig.members.reads, 1);
  PendingInvitation first{QStringLiteral("i1"), UserRole::assistant, false, QStringLiteral("Mina"), {}, {}, {}};
  rig.members.pending = {first};
  for (int i = 0; i < 3; ++i) {
    auto again = rig.cubit->refreshPending();
    rig.settle();
  }
  EXPECT_EQ(rig.members.reads, 1) << "one read in flight";
  // Opening the gate releases the read that waits and does not leave it open. The follow-up read
  // starts, is counted as the second, and needs an opening of its own below.
  rig.members.gate.open();
  rig.settle();
  EXPECT_EQ(rig.members.reads, 2) << "three requests during the read: one more read";
  rig.members.gate.open();
  rig.settle();
  EXPECT_EQ(rig.members.reads, 2);
  EXPECT_TRUE(rig.cubit->state().pendingLoaded);
  EXPECT_EQ(rig.cubit->state().pending, QList<PendingInvitation>{first});
  EXPECT_FALSE(rig.cubit->state().pendingFailed);

  // A read that outlasts the limit fails; the earlier list stays.
  rig.members.pending = {};
  auto slow = rig.cubit->refreshPending();
  rig.settle();
  // Virtual time stops one second short of the limit here, and the next step of 1 s reaches 21 + 1
  // = 22. The callback lets the cubit act on timers as the clock moves.
  rig.timers->advance(21s, [&] { rig.settle(); });
  EXPECT_FALSE(rig.cubit->state().pendingFailed);
  rig.timers->advance(1s, [&] { rig.settle(); });
  EXPECT_TRUE(rig.cubit->state().pendingFailed);
  EXPECT_EQ(rig.cubit->state().pending, QList<PendingInvitation>{first});
  // A successful read afterwards clears the failure.
  rig.members.gated = false;
  // Clearing the flag frees later reads, but the slow one already waits at the gate and has to be
  // let go before a fresh refresh is asked for.
  rig.members.gate.open();
  rig.settle();
  runTask(rig.cubit->refreshPending());
  EXPECT_FALSE(rig.cubit->state().pendingFailed);
  EXPECT_TRUE(rig.cubit->state().pending.isEmpty());
}

TEST(AdminTeamCubit, BusyMarksClearOnFailureAndTheRefusalReachesTheCaller) {
  CubitRig rig;
  runTask(rig.cubit->start());
  rig.members.callsGated = true;
  rig.members.refuse = QStringLiteral("manager_ceiling");
  // The call is started and left waiting at its gate, because the busy mark can be seen only while
  // the call runs.
  auto call = rig.cubit->setRole(QStringLiteral("r1"), UserRole::lab);
  rig.settle();
  EXPECT_TRUE(rig.cubit->state().busyMembers.contains(QStringLiteral("r1")));
  rig.members.callGate.open();
  // EXPECT_THROW would check the type alone; the catch lets the test read the refusal's code as
  // well.
  try {
    runTask(std::move(call));
    FAIL() << "the refusal reaches the caller";
  } catch (const MemberAdminException& e) {
    EXPECT_EQ(e.code(), u"manager_ceiling");
  }
  EXPECT_TRUE(rig.cubit->state().busyMembers.isEmpty());
  EXPECT_EQ(rig.members.calls, QStringList{QStringLiteral("role r1 lab")});
}

TEST(AdminTeamCubit, ARevokedInvitationThatWasUsedMeanwhileLeavesTheListAndStillReportsTheRefusal) {
  CubitRig rig;
  rig.members.pending = {PendingInvitation{QStringLiteral("i1"), UserRole::assistant, false, {}, {}, {}, {}}};
  runTask(rig.cubit->start());
  rig.settle();
  ASSERT_EQ(rig.cubit->state().pending.size(), 1);
  // The server's answer and its list change together: the revoke is refused as not found, and the
  // next read brings an empty list.
  rig.members.refuse = QStringLiteral("not_found");
  rig.members.pending = {};
  const int readsBefore = rig.members.reads;
  EXPECT_THROW(runTask(rig.cubit->revokeInvitation(QStringLiteral("i1"))), MemberAdminException);
  EXPECT_TRUE(rig.cubit->state().pending.isEmpty());
  EXPECT_TRUE(rig.cubit->state().busyInvites.isEmpty());
  rig.settle();
  EXPECT_EQ(rig.members.reads, readsBefore + 1) << "the list is read again";
}

TEST(AdminTeamCubit, AResetAnswersTheTemporaryPasswordAndResultsAfterCloseChangeNothing) {
  CubitRig rig;
  runTask(rig.cubit->start());
  EXPECT_EQ(runTask(rig.cubit->resetMemberPassword(QStringLiteral("r1"))), u"tmp-Pass-123");
  rig.members.gated = true;
  auto late = rig.cubit->refreshPending();
  rig.settle();
  // A copy taken while the read is under way, so the comparison at the end covers the whole state
  // and not just the invitations.
  const AdminTeamState before = rig.cubit->state();
  rig.cubit->close();
  // The late read is set to fail, so the check also covers a failure mark set after close.
  rig.members.failReads = true;
  rig.members.gate.open();
  rig.settle();
  EXPECT_EQ(rig.cubit->state(), before);
}

}  // namespace
}  // namespace qiv::test
