// The timeline's state: when its first picture is complete, sources that
// fail, stay silent or are not on this device, names of members and
// providers, and nothing after close.

#include "presentation/features/timeline/timeline_cubit.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "timeline_feeds.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// Each case gets its own Feeds and cubit, so nothing carries over between them. Its arrange step
// edits a feed or swaps an entry of the sources before the cubit is built, and its later step acts
// on watches that load() has already opened.
TEST(TimelineCubit, LoadingEndsOnceEverySourceAnswered) {
  const struct {
    const char* name;
    std::function<void(Feeds&, TimelineSources&)> arrange;
    std::function<void(Feeds&)> later;  // after load, before the check
    bool loading;
    QSet<TimelineSource> failed;
    QSet<TimelineSource> unavailable;
  } cases[] = {
      {"every source delivers its empty list", {}, {}, false, {}, {}},
      {"no interviews on this device",
       [](Feeds&, TimelineSources& s) { s.interviews = {}; },
       {},
       false,
       {},
       {TimelineSource::interviews}},
      {"one source fails before its first delivery",
       [](Feeds& f, TimelineSources&) { f.ledger.initial.reset(); },
       [](Feeds& f) { f.ledger.fail(QStringLiteral("disk I/O error")); },
       false,
       {TimelineSource::ledger},
       {}},
      {"one source stays silent", [](Feeds& f, TimelineSources&) { f.perio.initial.reset(); }, {}, true, {}, {}},
      {"a source that throws while opening",
       [](Feeds&, TimelineSources& s) {
         // The exception comes from the opener itself, so no watch ever exists to report an error.
         // load() has to catch it, mark radiographs as failed and still count the source as
         // answered.
         s.radiographs = [](const QString&) -> TimelineWatch<Radiograph> { throw std::runtime_error("no store"); };
       },
       {},
       false,
       {TimelineSource::radiographs},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Feeds feeds;
    // The openers point back into feeds, so feeds is declared before the cubit and destroyed after
    // it.
    TimelineSources sources = feeds.sources();
    if (c.arrange) c.arrange(feeds, sources);
    // The 60 second limit on waiting does not run out during the checks, so the silent perio case
    // is still loading when it is looked at.
    TimelineCubit cubit(QStringLiteral("p1"), sources, 60s);
    cubit.load();
    if (c.later) c.later(feeds);
    EXPECT_EQ(cubit.state().loading, c.loading);
    EXPECT_EQ(cubit.state().failed, c.failed);
    EXPECT_EQ(cubit.state().unavailable, c.unavailable);
    EXPECT_TRUE(cubit.state().appointments.isEmpty());
  }
}

TEST(TimelineCubit, AFailedOrSilentSourceFillsInWhenItAnswersLater) {
  Feeds feeds;
  feeds.ledger.initial.reset();
  feeds.perio.initial.reset();
  // With a limit of 50 ms the silent perio feed is given up on within the test.
  TimelineCubit cubit(QStringLiteral("p1"), feeds.sources(), 50ms);
  cubit.load();
  feeds.ledger.fail(QStringLiteral("locked"));
  // The ledger's error counts as its answer, so only perio still holds loading open.
  ASSERT_TRUE(cubit.state().loading);  // perio has not answered
  ASSERT_TRUE(waitUntil([&] { return !cubit.state().loading; }));
  // The two sources land in the same set by different ways: ledger through its error, perio by
  // staying silent past the limit.
  EXPECT_EQ(cubit.state().failed, (QSet<TimelineSource>{TimelineSource::ledger, TimelineSource::perio}));

  LedgerEntry charge;
  charge.id = QStringLiteral("l1");
  // A batch with rows and no error takes the source out of failed again, even after loading has
  // ended.
  feeds.ledger.publish({charge});
  PerioExam exam;
  exam.id = QStringLiteral("x1");
  feeds.perio.publish({exam});
  EXPECT_TRUE(cubit.state().failed.isEmpty());
  EXPECT_EQ(cubit.state().ledger.size(), 1);
  EXPECT_EQ(cubit.state().perioExams.size(), 1);
  EXPECT_FALSE(cubit.state().loading);

  // A later failure keeps the rows it had.
  feeds.ledger.fail(QStringLiteral("locked"));
  // fail() publishes an empty row list along with the error, so a size of 1 shows that the rows of
  // a failed batch are not taken over.
  EXPECT_EQ(cubit.state().ledger.size(), 1);
  EXPECT_TRUE(cubit.state().failed.contains(TimelineSource::ledger));
}

TEST(TimelineCubit, NamesOfMembersAndProvidersAndNothingAfterClose) {
  Feeds feeds;
  TimelineCubit cubit(QStringLiteral("p1"), feeds.sources(), 60s);
  cubit.load();
  ClinicMember first, second;
  // Both members share one user id, and the map holds one entry per user, so the one later in the
  // list wins.
  first.userId = second.userId = QStringLiteral("u1");
  first.displayName = QStringLiteral("First");
  second.displayName = QStringLiteral("Second");
  feeds.members.publish({first, second});
  EXPECT_EQ(cubit.state().membersByUser.value(QStringLiteral("u1")).displayName, "Second");
  feeds.providers.publish(
      {Provider{QStringLiteral("pr1"), QStringLiteral("Dr. Rahimi"), QString(), std::nullopt, false}});
  EXPECT_EQ(cubit.state().providerNames.value(QStringLiteral("pr1")), "Dr. Rahimi");  // inactive kept

  // The spy starts after the member and provider batches, so it counts the notes batch alone.
  QSignalSpy spy(&cubit, &TimelineCubit::stateChanged);
  const quint64 serial = cubit.state().serial;
  feeds.notes.publish({ClinicalNote{.id = QStringLiteral("n1")}});
  EXPECT_EQ(spy.count(), 1);
  EXPECT_GT(cubit.state().serial, serial);
  cubit.close();
  // Had this empty batch reached the state, the count would be 2 and the notes would be gone. The
  // one note still there shows that close() leaves the last state readable.
  feeds.notes.publish({});
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(cubit.state().notes.size(), 1);
}

}  // namespace
}  // namespace qiv::test
