// The follow-up worklist over a busy clinic: 5,000 follow-ups of 20,000
// patients, 50,000 entries in the communication log (40,000 of them calls and
// messages about those follow-ups), twelve members and four doctors in the
// encrypted store. Two goals, each against a baseline doing the same work
// without the code under test, interleaved in the same run:
// - the list source's read, which every change of its tables runs again
//   (a call logged, a follow-up changed, a pull), against plain reads of the
//   same rows;
// - the five sections built from the read on the screen's thread, on every
//   read, filter change and five-minute tick, against one sort of the same
//   follow-ups in the worklist's order.
#include "data/follow_ups/follow_up_list_source.h"
#include "data/follow_ups/offline_follow_up_repository.h"
#include "data/local/connection.h"
#include "data/local/tables/clinic_members_table.h"
#include "data/local/tables/communication_log_table.h"
#include "data/local/tables/follow_ups_table.h"
#include "data/local/tables/patients_table.h"
#include "data/local/tables/providers_table.h"
#include "domain/follow_ups/follow_up_catalog.h"
#include "domain/follow_ups/follow_up_worklist.h"

#include "bench_goal.h"
#include "bench_patients.h"

#include <benchmark/benchmark.h>
#include <algorithm>

namespace qiv::bench {
namespace {

constexpr int kPatients = 20000;
constexpr int kFollowUps = 5000;
constexpr int kLinkedEntries = 40000;
constexpr int kOtherEntries = 10000;
constexpr int kMembers = 12;
constexpr int kProviders = 4;

struct Worklist {
  BenchDevice device;
  DateTime now = DateTime::now().truncatedToSeconds();
  std::unique_ptr<FollowUpListSource> source;
  FollowUpListData data;

  Worklist() {
    device.fillRoster(kPatients);
    const QString clinic = device.session.clinicId;
    const QString kinds[] = {QStringLiteral("treatment"), QStringLiteral("recall"), QStringLiteral("missed"),
                             QStringLiteral("post_op"), QStringLiteral("manual")};
    std::vector<FollowUpRow> followUps;
    for (int i = 0; i < kFollowUps; ++i) {
      FollowUp f;
      f.id = QStringLiteral("fu-%1").arg(i);
      f.kind = kinds[i % 5];
      // Most open, some booked, one in ten finished within the month.
      f.status = i % 10 == 0 ? QStringLiteral("done") : i % 7 == 0 ? QStringLiteral("waiting") : QStringLiteral("open");
      f.patientId = QStringLiteral("r-%1").arg(i * 4 % kPatients);
      f.providerId = QStringLiteral("d%1").arg(i % kProviders);
      f.anchorOn = addDays(dayOf(now), i % 40 - 25);
      f.priority = i % 11 == 0 ? 2 : i % 3 == 0 ? 1 : 0;
      f.rulesVersion = 2;
      f.reason = Json{{"items", Json::array({Json{{"d", "Composite filling"}, {"t", 16}}})},
                      {"acceptedOn", FollowUpCatalog::dayKey(addDays(dayOf(now), -(i % 90))).toStdString()}};
      f.createdAt = now.subtract(std::chrono::hours(24 * (i % 60)));
      f.updatedAt = f.createdAt;
      if (f.isTerminal()) f.closedAt = now.subtract(std::chrono::hours(24 * (i % 28)));
      if (i % 13 == 0) f.assigneeId = QStringLiteral("u%1").arg(i % kMembers);
      followUps.push_back(OfflineFollowUpRepository::rowOf(f, clinic));
    }
    std::vector<CommunicationLogRow> entries;
    for (int i = 0; i < kLinkedEntries + kOtherEntries; ++i) {
      CommunicationLogRow r;
      r.id = QStringLiteral("log-%1").arg(i);
      const int f = i % kFollowUps;
      r.patientId = QStringLiteral("r-%1").arg(f * 4 % kPatients);
      r.channel = i % 3 == 0 ? QStringLiteral("sms") : QStringLiteral("call");
      r.subject = QString();
      r.body = QStringLiteral("Spoke about the next visit");
      r.sentAt = now.subtract(std::chrono::minutes(7 * i));
      if (i < kLinkedEntries) {
        r.followUpId = QStringLiteral("fu-%1").arg(f);
        r.epoch = 1;
        r.direction = QStringLiteral("out");
        r.outcome = QStringLiteral("no_answer");
      }
      r.clinicId = clinic;
      r.updatedAt = r.sentAt;
      entries.push_back(r);
    }
    device.run([&](Connection& c) {
      c.transaction([&](Connection& t) {
        for (const auto& r : followUps) t.insert(r);
        for (const auto& r : entries) t.insert(r);
        for (int p = 0; p < kProviders; ++p) {
          ProviderRow row;
          row.id = QStringLiteral("d%1").arg(p);
          row.name = QStringLiteral("Dr Provider %1").arg(p);
          row.clinicId = clinic;
          row.updatedAt = now;
          t.insert(row);
        }
        for (int m = 0; m < kMembers; ++m) {
          ClinicMemberRow row;
          row.id = QStringLiteral("m-%1").arg(m);
          row.clinicId = clinic;
          row.userId = QStringLiteral("u%1").arg(m);
          row.role = m < 4 ? QStringLiteral("dentist") : QStringLiteral("receptionist");
          row.status = QStringLiteral("active");
          if (m % 2 == 0) row.displayName = QStringLiteral("Member %1").arg(m);
          if (m < 4) row.providerId = QStringLiteral("d%1").arg(m);
          row.updatedAt = now;
          t.insert(row);
        }
      });
      return 0;
    });
    source = std::make_unique<FollowUpListSource>(*device.db, device.session);
    data = runTask(source->read(now), std::chrono::minutes(2));
  }

  // The rows the read needs, read plainly into the store's row records.
  qint64 plainRead() {
    const QString clinic = device.session.clinicId;
    const qint64 from = now.secondsSinceEpoch() - qint64(31) * 86400;
    return device.run([clinic, from](Connection& c) {
      const auto followUps = c.selectRows<FollowUpsTable>(
          QStringLiteral("WHERE deleted = 0 AND clinic_id = ? AND (status IN ('open', 'waiting') OR closed_at >= ? "
                         "OR (closed_at IS NULL AND updated_at >= ?))"),
          {clinic, from, from});
      QStringList ids;
      for (const auto& f : followUps)
        if (f.patientId) ids << *f.patientId;
      ids.removeDuplicates();
      qint64 n = qint64(followUps.size());
      for (qsizetype i = 0; i < ids.size(); i += 500) {
        const QStringList chunk = ids.mid(i, 500);
        QString marks = QStringLiteral("?");
        for (qsizetype k = 1; k < chunk.size(); ++k) marks += QStringLiteral(", ?");
        SqlParams args;
        for (const QString& id : chunk) args.push_back(id);
        n += qint64(
            c.selectRows<PatientsTable>(QStringLiteral("WHERE deleted = 0 AND id IN (") + marks + u')', args).size());
      }
      n += qint64(c.selectRows<CommunicationLogTable>(
                       QStringLiteral("WHERE deleted = 0 AND clinic_id = ? AND follow_up_id IS NOT NULL "
                                      "ORDER BY sent_at DESC"),
                       {clinic})
                      .size());
      n += qint64(c.selectRows<ProvidersTable>(QString(), {}).size());
      n += qint64(c.selectRows<ClinicMembersTable>(
                       QStringLiteral("WHERE deleted = 0 AND clinic_id = ? AND status = 'active'"), {clinic})
                      .size());
      return n;
    });
  }
};

Worklist& worklist() {
  static Worklist w;
  return w;
}

// What a change of the worklist's tables costs before the page can redraw
// (on the store's thread: the page keeps its last data meanwhile). Most of it
// is reading the log's linked entries, which the plain reads do as well.
// Goal: at most twice the plain reads, and under a second, on two cores.
void listSourceRead() {
  Worklist& w = worklist();
  qsizetype listed = 0;
  qsizetype contacts = 0;
  const Paired paired = interleaveBothSpans(
      7,
      [&] {
        return secondsOf([&] {
          const FollowUpListData d = runTask(w.source->read(w.now), std::chrono::minutes(2));
          listed = d.followUps.size();
          contacts = d.communications.size();
        });
      },
      [&] { return secondsOf([&] { benchmark::DoNotOptimize(w.plainRead()); }); });
  report(
      {QStringLiteral("follow-up list source read, %1 follow-ups, %2 contacts of 50,000 log rows")
           .arg(listed)
           .arg(contacts),
       millis(paired.subject), millis(paired.baseline), ratioText(paired.ratio),
       QStringLiteral("< 2x the plain reads and < 1 s on two cores, all listed"),
       paired.subject.median < 1.0 && paired.ratio.median < 2.0 && listed == kFollowUps && contacts == kLinkedEntries});
}
QIV_BENCH_GOAL(listSourceRead);

// The sections of 5,000 follow-ups, built on the screen's thread on every
// read, filter tap and five-minute tick. Goal: under 50 ms on two cores (a
// filter tap answers at once) and no slower than sorting the same follow-ups
// alone; most of it is copying the listed follow-ups into their sections.
void sectionsOfFiveThousand() {
  Worklist& w = worklist();
  FollowUpViewer viewer;
  viewer.role = UserRole::receptionist;
  viewer.userId = QStringLiteral("u5");
  viewer.scopeAllows = [](const std::optional<QString>&) { return true; };
  const FollowUpFilter filter;
  qsizetype placed = 0;
  const Paired paired = interleaveBothSpans(
      15,
      [&] {
        return secondsOf([&] {
          const FollowUpSections s = buildSections(w.data.followUps, filter, w.now, viewer);
          placed = 0;
          for (const auto& list : s.sections) placed += list.size();
        });
      },
      [&] {
        return secondsOf([&] {
          QList<FollowUp> sorted = w.data.followUps;
          std::sort(sorted.begin(), sorted.end(),
                    [](const FollowUp& a, const FollowUp& b) { return FollowUpListRules::compareFollowUps(a, b) < 0; });
          benchmark::DoNotOptimize(sorted.size());
        });
      });
  report({QStringLiteral("follow-up worklist sections, %1 of %2 follow-ups placed").arg(placed).arg(kFollowUps),
          millis(paired.subject), millis(paired.baseline), ratioText(paired.ratio),
          QStringLiteral("< 50 ms and < the sort alone on two cores, follow-ups placed"),
          paired.subject.median < 0.050 && paired.ratio.median < 1.0 && placed > 1000});
}
QIV_BENCH_GOAL(sectionsOfFiveThousand);

}  // namespace
}  // namespace qiv::bench
