// The backend's share of the event loop's work between accounts, decided on
// a clock the test sets: which bodies of a clinic's large push wait for
// their turn, beside what others write at the same moments.

#include "local_backend/standin_work_shares.h"

#include <gtest/gtest.h>

#include <vector>

namespace qiv::test {
namespace {

using local_backend::StandInWorkShares;

// One desk writing bodies one after another: each as soon as the one before
// was served (`gapMs` after it was let in), or as soon as its wait ends.
struct Writer {
  QString account, clinic;
  double values = 0;
  int bodies = 0;
  qint64 startMs = 0, gapMs = 0;
};

struct Written {
  int waits = 0;
  qint64 waitedMs = 0;
  qint64 lastMs = 0;  // when its last body was let in
};

// Runs the writers side by side on the shares' decisions, in the order of
// the moments their bodies come.
std::vector<Written> run(const std::vector<Writer>& writers) {
  StandInWorkShares shares;
  struct Lane {
    qint64 next;
    int left;
    bool queued = false;
  };
  std::vector<Lane> lanes;
  for (const Writer& w : writers) lanes.push_back({w.startMs, w.bodies});
  std::vector<Written> written(writers.size());
  for (;;) {
    qsizetype at = -1;
    for (size_t i = 0; i < lanes.size(); ++i)
      if (lanes[i].left > 0 && (at < 0 || lanes[i].next < lanes[size_t(at)].next)) at = qsizetype(i);
    if (at < 0) return written;
    Lane& lane = lanes[size_t(at)];
    const Writer& w = writers[size_t(at)];
    const qint64 now = lane.next;
    if (lane.queued) shares.queue(w.account, -w.values, now);
    lane.queued = false;
    if (const qint64 wait = shares.admitWaitMs(w.account, w.clinic, now); wait > 0) {
      shares.queue(w.account, w.values, now);
      lane.queued = true;
      lane.next = now + wait;
      ++written[size_t(at)].waits;
      written[size_t(at)].waitedMs += wait;
      continue;
    }
    shares.charge(w.account, w.clinic, w.values, now);
    written[size_t(at)].lastMs = now;
    --lane.left;
    lane.next = now + w.gapMs;
  }
}

// A clinic's large push: 25 bodies of 200 follow-ups (18,401 values each),
// each sent as the one before is answered.
Writer push(const QString& account, const QString& clinic, qint64 startMs = 0) {
  return {account, clinic, 18401, 25, startMs, 19};
}
// A desk's small writes (a visit saved, a note), ten a second for two seconds.
Writer desk(const QString& account, const QString& clinic) { return {account, clinic, 300, 20, 5, 100}; }

TEST(StandInWorkShares, ALoneClinicsPushWaitsOnlyBesideOthersWritesThatWaitWithIt) {
  const QString clinic = QStringLiteral("clinic-a"), other = QStringLiteral("clinic-b");
  const struct {
    const char* name;
    std::vector<Writer> writers;
    bool pushWaits;   // the first writer's push
    bool otherWaits;  // the second writer's
  } cases[] = {
      {"alone", {push(QStringLiteral("dr-a"), clinic)}, false, false},
      {"beside a colleague's desk",
       {push(QStringLiteral("dr-a"), clinic), desk(QStringLiteral("front-desk-a"), clinic)},
       false,
       false},
      {"an account of no clinic beside another of none",
       {push(QStringLiteral("dr-a"), {}), desk(QStringLiteral("newcomer"), {})},
       true,
       false},
      {"beside another clinic's desk",
       {push(QStringLiteral("dr-a"), clinic), desk(QStringLiteral("desk-b"), other)},
       true,
       false},
      {"beside another clinic's push",
       {push(QStringLiteral("dr-a"), clinic), push(QStringLiteral("dr-b"), other, 3)},
       true,
       true},
      {"beside a colleague's push",
       {push(QStringLiteral("dr-a"), clinic), push(QStringLiteral("dr-a2"), clinic, 3)},
       true,
       true},
      {"after another clinic's push ended",
       {push(QStringLiteral("dr-a"), clinic, 2000), push(QStringLiteral("dr-b"), other)},
       false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Written> written = run(c.writers);
    EXPECT_EQ(written[0].waits > 0, c.pushWaits) << written[0].waitedMs << " ms waited";
    if (written.size() > 1) EXPECT_EQ(written[1].waits > 0, c.otherWaits) << written[1].waitedMs << " ms waited";
  }
}

// Between two pushes that wait together, each is held to its share: by any
// moment it has been let in no more than it may spend at once and its values
// a second since (and the one body that passed it).
TEST(StandInWorkShares, TwoPushesThatWaitTogetherEachTakeTheirShare) {
  const std::vector<Written> written = run({push(QStringLiteral("dr-a"), QStringLiteral("clinic-a")),
                                            push(QStringLiteral("dr-b"), QStringLiteral("clinic-b"))});
  const double beyond = 25 * 18401 - StandInWorkShares::kValuesAtOnce - 18401;
  for (const Written& w : written) EXPECT_GE(w.lastMs, qint64(beyond * 1000 / StandInWorkShares::kValuesPerSecond));
  const std::vector<Written> alone = run({push(QStringLiteral("dr-a"), QStringLiteral("clinic-a"))});
  EXPECT_EQ(alone[0].lastMs, 24 * 19) << "alone, each body as soon as the one before was served";
}

// Another account's writes waiting their turn (its bodies queued, owing
// nothing yet) hold a large push to its share as writes past a share do,
// whoever's they are; once they were let in, the push waits for nobody.
TEST(StandInWorkShares, AnotherAccountsQueuedWritesHoldALargePushToItsShare) {
  const QString clinic = QStringLiteral("clinic-a");
  const struct {
    const char* name;
    QString account, accountsClinic;  // whose bodies wait
    bool stillWaiting;                // still queued while the push runs
    bool pushWaits;
  } cases[] = {
      {"a colleague's bodies waiting", QStringLiteral("front-desk-a"), clinic, true, true},
      {"another clinic's bodies waiting", QStringLiteral("desk-b"), QStringLiteral("clinic-b"), true, true},
      {"an account of no clinic's bodies waiting", QStringLiteral("newcomer"), QString(), true, true},
      {"a colleague's bodies let in before the push", QStringLiteral("front-desk-a"), clinic, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StandInWorkShares shares;
    const Writer p = push(QStringLiteral("dr-a"), clinic);
    shares.queue(c.account, 3 * p.values, 0);
    if (!c.stillWaiting) shares.queue(c.account, -3 * p.values, 1);
    qint64 now = 5, waitedMs = 0;
    int waits = 0;
    double letIn = 0;
    for (int body = 0; body < p.bodies;) {
      if (const qint64 wait = shares.admitWaitMs(p.account, p.clinic, now); wait > 0) {
        ++waits;
        waitedMs += wait;
        now += wait;
        continue;
      }
      shares.charge(p.account, p.clinic, p.values, now);
      letIn += p.values;
      // Held to its share: no more than it may spend at once and its values a
      // second since it began (and the one body that passed it).
      if (c.pushWaits)
        EXPECT_LE(letIn, StandInWorkShares::kValuesAtOnce + p.values +
                             double(now - 5) * StandInWorkShares::kValuesPerSecond / 1000)
            << "body " << body << " at " << now << " ms";
      ++body;
      now += p.gapMs;
    }
    EXPECT_EQ(waits > 0, c.pushWaits) << waitedMs << " ms waited";
  }
}

}  // namespace
}  // namespace qiv::test
