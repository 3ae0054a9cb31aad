// The team page over a roster of 200 members (60 assistants linked to
// doctors, 40 open invitations): one roster emission, from a pulled change
// of a member through the store's watch, the page's state holder and
// `rosterOrder` into the page's rows and its next frame, against a plain
// read of the same member and link rows, interleaved in one run.
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/tables/clinic_members_table.h"
#include "data/local/tables/member_doctor_links_table.h"
#include "data/sync/sync_engine.h"
#include "data/team/offline_clinic_member_repository.h"
#include "data/team/offline_provider_repository.h"
#include "presentation/features/team/admin_team_cubit.h"
#include "presentation/features/team/admin_team_view.h"
#include "presentation/features/team/team_member_tile.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"

#include "bench_goal.h"
#include "bench_patients.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>

namespace qiv::bench {
namespace {

// With the bounds in teamMemberRow these sizes give one owner (m-0), doctors m-1 to m-30,
// assistants m-31 to m-90 and 109 receptionists, m-91 to m-199. Raising kDoctors or kAssistants
// takes members from the receptionists, so kMembers must stay above their sum.
constexpr int kMembers = 200;
constexpr int kAssistants = 60;
constexpr int kDoctors = 30;
constexpr int kInvitations = 40;

// The roster from the store; the open invitations as the server would answer them.
class BenchTeamMembers final : public ClinicMemberRepository {
 public:
  explicit BenchTeamMembers(OfflineClinicMemberRepository& store) : store_(store) {}
  // Members and links come from the real store, so a pulled row reaches the page along the store's
  // own path. Of the reads, only the invitations are made up here.
  std::unique_ptr<ValueWatch<QList<ClinicMember>>> watchMembers() override { return store_.watchMembers(); }
  QCoro::Task<QList<ClinicMember>> getMembers() override { return store_.getMembers(); }
  QCoro::Task<QList<MemberDoctorLink>> getLinks() override { return store_.getLinks(); }
  QCoro::Task<QList<PendingInvitation>> listPendingInvitations() override {
    QList<PendingInvitation> out;
    for (int i = 0; i < kInvitations; ++i) {
      PendingInvitation p;
      p.id = QStringLiteral("inv-%1").arg(i);
      p.displayName = QStringLiteral("Invitee %1").arg(i);
      // Expiry runs from one to six days ahead in turn: i = 0 gives 24 hours, i = 5 gives 144, i =
      // 6 gives 24 again. It counts from the moment of the call, so each invitation is still open
      // when listed.
      p.expiresAt = DateTime::now().add(std::chrono::hours(24 * (1 + i % 6)));
      out.append(p);
    }
    co_return out;
  }
  // The writes from here on finish at once with an empty answer and leave the store alone; in this
  // bench rows change through applyPulledPage.
  QCoro::Task<MintedInvitation> createInvitation(UserRole, bool, std::optional<QString>, std::optional<QString>,
                                                 std::optional<QString>, std::optional<QString>) override {
    co_return MintedInvitation{};
  }
  QCoro::Task<> setCapability(QString, QString, std::optional<bool>) override { co_return; }
  QCoro::Task<> disableMember(QString) override { co_return; }
  QCoro::Task<> activateMember(QString) override { co_return; }
  QCoro::Task<> setRole(QString, UserRole) override { co_return; }
  QCoro::Task<> setProvider(QString, bool) override { co_return; }
  QCoro::Task<> linkProvider(QString, std::optional<QString>) override { co_return; }
  QCoro::Task<> setAssistantLinks(QString, QStringList) override { co_return; }
  QCoro::Task<> transferOwnership(QString, QString) override { co_return; }
  QCoro::Task<QString> resetMemberPassword(QString) override { co_return QString(); }
  QCoro::Task<> revokeInvitation(QString) override { co_return; }
  QCoro::Task<std::optional<QString>> treatPatients(bool) override { co_return std::nullopt; }

 private:
  OfflineClinicMemberRepository& store_;
};

// Member i: the owner first, then doctors (each a provider on the schedule),
// assistants, and the rest of the front desk; `round` renames member 1.
Json teamMemberRow(const QString& clinic, int i, int round) {
  const char* role = i == 0                        ? "owner"
                     : i <= kDoctors               ? "dentist"
                     : i <= kDoctors + kAssistants ? "assistant"
                                                   : "receptionist";
  // Between rounds only the name of member 1 and updated_at differ. Round 7 gives "Dr Member 1
  // (7)" and 08:07; the minutes wrap at 60, so the stamps rise only through round 59. Members 5,
  // 22, 39 and so on are disabled; member 1, the one the rounds rename, stays active.
  Json row{
      {"id", QStringLiteral("m-%1").arg(i)},
      {"clinic_id", clinic},
      {"user_id", QStringLiteral("u-%1").arg(i)},
      {"role", role},
      {"is_owner", i == 0},
      {"is_provider", i <= kDoctors},
      {"status", i % 17 == 5 ? "disabled" : "active"},
      {"display_name", i == 1 ? QStringLiteral("Dr Member 1 (%1)").arg(round) : QStringLiteral("Member %1").arg(i)},
      {"updated_at", QStringLiteral("2026-12-01T08:%1:00.000Z").arg(round % 60, 2, 10, QLatin1Char('0'))},
      {"deleted", false}};
  if (i <= kDoctors) row["provider_id"] = QStringLiteral("p-%1").arg(i);
  return row;
}

// Goal: the page shows a pulled change of one member within one frame over a
// plain read of the roster's rows.
void teamRosterEmission() {
  BenchDevice d;
  const QString clinic = d.session.clinicId;
  OfflineClinicMemberRepository store(*d.db, d.session, *d.engine, nullptr);
  OfflineProviderRepository providers(*d.db, d.session, *d.engine);
  {
    std::vector<Json> members, links, providerRows;
    for (int i = 0; i < kMembers; ++i) members.push_back(teamMemberRow(clinic, i, 0));
    for (int i = 1; i <= kDoctors; ++i)
      providerRows.push_back(Json{{"id", QStringLiteral("p-%1").arg(i)},
                                  {"clinic_id", clinic},
                                  {"name", QStringLiteral("Dr Provider %1").arg(i)},
                                  {"active", true},
                                  {"updated_at", "2026-12-01T08:00:00.000Z"},
                                  {"deleted", false}});
    // Each assistant gets two different doctors, seven places apart in the circle of 30: a = 0
    // links m-31 to m-1 and m-8, a = 29 links m-60 to m-30 and m-7. That makes 120 link rows,
    // which the plain read counts on.
    for (int a = 0; a < kAssistants; ++a)
      for (int k = 0; k < 2; ++k)
        links.push_back(Json{{"id", QStringLiteral("l-%1-%2").arg(a).arg(k)},
                             {"clinic_id", clinic},
                             {"member_id", QStringLiteral("m-%1").arg(kDoctors + 1 + a)},
                             {"doctor_member_id", QStringLiteral("m-%1").arg(1 + (a + k * 7) % kDoctors)},
                             {"updated_at", "2026-12-01T08:00:00.000Z"},
                             {"deleted", false}});
    // Referenced rows go in first: members name providers, and links name members. They take the
    // engine's pull path, the same one the timed rounds use.
    runTask(d.engine->applyPulledPage(QStringLiteral("providers"), providerRows), std::chrono::minutes(5));
    runTask(d.engine->applyPulledPage(QStringLiteral("clinic_members"), members), std::chrono::minutes(5));
    runTask(d.engine->applyPulledPage(QStringLiteral("member_doctor_links"), links), std::chrono::minutes(5));
  }
  // Declared before the view so that it is destroyed after it: the cubit made below is given plain
  // pointers to this object and to providers.
  BenchTeamMembers members(store);

  AdminTeamViewServices services;
  services.makeCubit = [&] {
    AdminTeamServices s;
    s.members = &members;
    s.providers = &providers;
    return std::make_unique<AdminTeamCubit>(s);
  };
  services.viewer = [] { return TeamViewer{QStringLiteral("u-0"), true, true}; };
  services.canSee = [](const QString&) { return true; };
  services.go = [](const QString&) {};
  services.push = [](const QString&) {};
  services.clinicName = [] { return QStringLiteral("Bench Clinic"); };
  services.phone = [](const QString& phone) { return phone; };
  AdminTeamView view(services, false);
  view.resize(1440, 1000);
  view.show();
  // Looks the tile up on each call and gives false while there is none. The parentheses are part
  // of the match, so round 1 is not found in "(10)" or "(21)".
  const auto shownName = [&](int round) {
    const TeamMemberTile* row = view.memberTile(QStringLiteral("m-1"));
    return row && row->label.contains(QStringLiteral("(%1)").arg(round));
  };
  // All three must hold before timing starts: the members, the invitations and the drawn tile can
  // be ready at different moments, and a load still running would spill into the first round.
  if (!spinUntil([&] {
        return view.cubit()->state().members.size() == kMembers &&
               view.cubit()->state().pending.size() == kInvitations && shownName(0);
      }))
    qFatal("the team page never showed the roster");

  // A round is timed from the store's notice that the pulled row is in (the
  // pull's own write is the sync's cost, timed by its benches) to the frame
  // the page paints with the new name: the frame it draws on its own, not a
  // repaint forced on top of it.
  int round = 0;
  TableWatch notice(*d.db, {QStringLiteral("clinic_members")});
  QElapsedTimer sinceNotice;
  // Should a round bring several notices, the span must count from the first. The timer starts out
  // invalid and is made invalid again for each round, so isValid tells whether that first one has
  // come.
  QObject::connect(&notice, &TableWatch::changed, [&] {
    if (!sinceNotice.isValid()) sinceNotice.start();
  });
  struct RowPaints : QObject {
    std::function<bool()> showsRound;
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
      // A paint while the tile still has the old name does not count. The filter sees the event
      // before the viewport does and returns false, so the paint still goes ahead.
      if (event->type() == QEvent::Paint && showsRound()) painted = true;
      return false;
    }
  } paints;
  paints.showsRound = [&] { return shownName(round); };
  // Set on the viewport, since a scroll area's content is painted there and its paint events go to
  // that widget.
  view.memberList()->viewport()->installEventFilter(&paints);
  std::vector<double> writes;
  const Paired paired = interleaveSpans(
      21,
      [&] {
        // The number moves before the pull: with the old one shownName would already be true and
        // any repaint would end the round. The clock and the flag are reset before the pull too,
        // so that a notice or paint arriving while it runs is not wiped out.
        ++round;
        sinceNotice.invalidate();
        paints.painted = false;
        QElapsedTimer sinceStart;
        sinceStart.start();
        runTask(d.engine->applyPulledPage(QStringLiteral("clinic_members"), {teamMemberRow(clinic, 1, round)}),
                std::chrono::minutes(5));
        if (!spinUntil([&] { return paints.painted; })) qFatal("the team page missed a pulled change");
        const double span = sinceNotice.nsecsElapsed() / 1e9;
        // The write is what remains of the whole round: 20 ms from the start with 8 ms since the
        // notice leaves 12 ms. It is shown in the report but not judged.
        writes.push_back(sinceStart.nsecsElapsed() / 1e9 - span);
        return span;
      },
      [&] {
        const auto read = d.run([](Connection& c) {
          const auto rows = c.selectRows<ClinicMembersTable>(QStringLiteral("WHERE deleted = 0"));
          const auto links = c.selectRows<MemberDoctorLinksTable>(QStringLiteral("WHERE deleted = 0"));
          return rows.size() + links.size();
        });
        // 200 members and 2 x 60 links make 320. The total also shows that the pulled rounds
        // replaced member 1 rather than adding a row.
        if (read != std::size_t(kMembers + 2 * kAssistants)) qFatal("the plain read missed rows");
      },
      [&] {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
      });
  view.memberList()->viewport()->removeEventFilter(&paints);
  // A difference in seconds, not a ratio: medians of 12 ms and 3 ms give 0.009, within the 1/60 s
  // (about 0.0167) allowed.
  const double extra = paired.subject.median - paired.baseline.median;
  report({QStringLiteral("team page, 200 members (60 assistants with doctor links, 40 open invitations): a pulled "
                         "change to the page's rows"),
          millis(paired.subject) +
              QStringLiteral(" from the store's notice (the pulled write before it: %1)").arg(millis(spreadOf(writes))),
          millis(paired.baseline) + QStringLiteral(" (member and link rows read)"),
          QStringLiteral("+%1 ms over the read").arg(extra * 1000, 0, 'f', 1),
          QStringLiteral("at most one frame (16.7 ms) over the read"), extra <= 1.0 / 60});
}
QIV_BENCH_GOAL(teamRosterEmission);

}  // namespace
}  // namespace qiv::bench
