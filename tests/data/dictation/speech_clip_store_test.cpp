// The clip store over the real encrypted store: the member's scope on every
// read and delete, the stored forms of state and purpose, and the update
// that never brings back a removed clip.

#include "data/dictation/speech_clip_store.h"

#include "data/local/connection.h"
#include "support/offline_store_fixture.h"
#include "support/qstring_printer.h"
#include "support/store_work_back.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// Each case runs a SpeechClipStore over the opened database and the session of the base fixture.
// Clips made by clip() go in through save or update and come back through get, pending or watch.
// Where a case must see or alter the stored row itself, it goes past the store with SQL on the
// connection.
class SpeechClipStoreTest : public OfflineStoreTest {
 protected:
  void SetUp() override {
    // The database has to be open first, since the next line dereferences db_.
    openStore();
    store_ = std::make_unique<SpeechClipStore>(*db_, session_);
  }
  void TearDown() override {
    // The clip store was built on *db_, so it is dropped before the database is closed.
    store_.reset();
    stopEngine();
    closeStore();
  }

  // The owner is taken from the session, so a clip belongs to the signed-in member unless a test
  // overwrites the ids. The minute sets createdAt, which is what the ordering cases turn on.
  SpeechClip clip(const char* id, int minute, SpeechClipState state = SpeechClipState::queued,
                  const char* target = "note.body") {
    SpeechClip c;
    c.id = QString::fromUtf8(id);
    c.clinicId = session_.clinicId;
    c.userId = session_.userId.value_or(QString());
    c.target = QString::fromUtf8(target);
    c.purpose = SpeechPurpose::clinical;
    c.language = QStringLiteral("fa");
    c.format = QStringLiteral("m4a");
    c.seconds = 12.345;
    // The size is passed because the first byte is zero: measured as a C string, the audio would
    // come out empty.
    c.audio = QByteArray("\x00\x01audio", 7);
    c.state = state;
    c.attempts = 2;
    c.serverHasAudio = true;
    c.createdAt = DateTime::local(2026, 3, 1, 9, minute, 0);
    c.updatedAt = c.createdAt;
    return c;
  }

  // Keeps the order of the list, so one comparison checks both which clips came back and how they
  // were sorted.
  static QStringList ids(const QList<SpeechClip>& clips) {
    QStringList out;
    for (const SpeechClip& c : clips) out.append(c.id);
    return out;
  }

  std::unique_ptr<SpeechClipStore> store_;
};

TEST_F(SpeechClipStoreTest, KeepsEveryFieldAndASecondSaveReplacesTheFirst) {
  SpeechClip first = clip("k1", 0);
  first.patientId = QStringLiteral("p1");
  first.error = QStringLiteral("offline");
  runTask(store_->save(first));
  EXPECT_EQ(runTask(store_->get(QStringLiteral("k1"))), first);

  SpeechClip second = first;
  second.state = SpeechClipState::ready;
  second.words = QStringLiteral("two teeth");
  // A save that skipped unset fields would leave the audio, error and patient of the first save in
  // the row, and the comparison below would fail.
  second.audio.reset();
  second.error.reset();
  second.patientId.reset();
  runTask(store_->save(second));
  EXPECT_EQ(runTask(store_->get(QStringLiteral("k1"))), second);
  // Counted in the table itself, because get() returns one clip and would not show a second row.
  EXPECT_EQ(
      run([](Connection& c) { return c.scalar(QStringLiteral("SELECT count(*) FROM speech_clips")).toInteger(); }), 1);
}

TEST_F(SpeechClipStoreTest, ReadsAnUnknownStateAsQueuedAndAnUnknownPurposeAsGeneral) {
  runTask(store_->save(clip("k1", 0)));
  // The store writes its own enum texts, so foreign ones have to be put in with SQL. The clip was
  // saved as clinical, so reading general shows that the text was looked at and fell back.
  run([](Connection& c) {
    c.execute(QStringLiteral("UPDATE speech_clips SET state = 'done', purpose = 'clinic' WHERE id = 'k1'"));
  });
  const auto read = runTask(store_->get(QStringLiteral("k1")));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->state, SpeechClipState::queued);
  EXPECT_EQ(read->purpose, SpeechPurpose::general);
}

TEST_F(SpeechClipStoreTest, AnotherMembersOrClinicsClipIsNeitherReadNorRemoved) {
  // save() takes the owner from the clip and not from the session, which lets this one store plant
  // rows of another member and another clinic.
  SpeechClip otherMember = clip("other-member", 0);
  otherMember.userId = QStringLiteral("someone-else");
  SpeechClip otherClinic = clip("other-clinic", 1);
  otherClinic.clinicId = QStringLiteral("c2");
  runTask(store_->save(otherMember));
  runTask(store_->save(otherClinic));
  runTask(store_->save(clip("mine", 2)));

  for (const char* id : {"other-member", "other-clinic"}) {
    EXPECT_FALSE(runTask(store_->get(QString::fromUtf8(id)))) << id;
    EXPECT_FALSE(runTask(store_->remove(QString::fromUtf8(id)))) << id;
  }
  EXPECT_EQ(ids(runTask(store_->pending())), QStringList{"mine"});
  // pending() cannot tell a hidden row from a deleted one. Three rows in the table show that the
  // refused removes deleted nothing.
  EXPECT_EQ(
      run([](Connection& c) { return c.scalar(QStringLiteral("SELECT count(*) FROM speech_clips")).toInteger(); }), 3);
  EXPECT_TRUE(runTask(store_->remove(QStringLiteral("mine"))));
  EXPECT_FALSE(runTask(store_->remove(QStringLiteral("mine"))));
}

TEST_F(SpeechClipStoreTest, PendingIsQueuedAndSendingOldestFirst) {
  runTask(store_->save(clip("late", 30, SpeechClipState::sending)));
  runTask(store_->save(clip("ready", 5, SpeechClipState::ready)));
  runTask(store_->save(clip("early", 1, SpeechClipState::queued)));
  runTask(store_->save(clip("failed", 2, SpeechClipState::failed)));
  runTask(store_->save(clip("middle", 10, SpeechClipState::queued)));
  // The clips went in out of order at minutes 30, 5, 1, 2 and 10. Ready (5) and failed (2) drop
  // out, and the rest sort by time whatever their state, so the sending clip at minute 30 comes
  // last.
  EXPECT_EQ(ids(runTask(store_->pending())), (QStringList{"early", "middle", "late"}));
}

TEST_F(SpeechClipStoreTest, UpdateWritesOnlyOverAClipStillThere) {
  SpeechClip c = clip("k1", 0);
  // Unlike save(), update() does not insert: with no row it answers false and the clip stays
  // absent.
  EXPECT_FALSE(runTask(store_->update(c)));
  EXPECT_FALSE(runTask(store_->get(QStringLiteral("k1"))));

  runTask(store_->save(c));
  c.state = SpeechClipState::failed;
  c.error = QStringLiteral("timeout");
  EXPECT_TRUE(runTask(store_->update(c)));
  EXPECT_EQ(runTask(store_->get(QStringLiteral("k1"))), c);
  // Unchanged values count as there: the caller is told the clip lives.
  EXPECT_TRUE(runTask(store_->update(c)));

  EXPECT_TRUE(runTask(store_->remove(QStringLiteral("k1"))));
  // This is the late result for a clip removed meanwhile: c still holds all its values, yet the
  // row must not return.
  EXPECT_FALSE(runTask(store_->update(c)));
  EXPECT_FALSE(runTask(store_->get(QStringLiteral("k1"))));
}

TEST_F(SpeechClipStoreTest, WatchFollowsTheTargetsClipsInOrder) {
  runTask(store_->save(clip("b", 1)));
  runTask(store_->save(clip("other", 0, SpeechClipState::queued, "wrapup.plan")));
  const auto watch = store_->watch(QStringLiteral("note.body"));
  // The watch holds no value until its first result arrives, so the optional is checked before it
  // is dereferenced.
  ASSERT_TRUE(waitUntil([&] { return watch->value().has_value(); }));
  EXPECT_EQ(ids(*watch->value()), QStringList{"b"});

  runTask(store_->save(clip("a", 1)));  // same time: by id
  runTask(store_->save(clip("c", 0)));
  // Two saves may arrive as one result or two, so the wait is for the final size and not for a
  // number of changes.
  ASSERT_TRUE(waitUntil([&] { return watch->value()->size() == 3; }));
  // c has minute 0 and leads; a and b share minute 1, so the id puts a first although b was saved
  // earlier.
  EXPECT_EQ(ids(*watch->value()), (QStringList{"c", "a", "b"}));

  runTask(store_->remove(QStringLiteral("a")));
  ASSERT_TRUE(waitUntil([&] { return watch->value()->size() == 2; }));
  EXPECT_EQ(ids(*watch->value()), (QStringList{"c", "b"}));
  EXPECT_TRUE(waitForStoreWorkBack(*db_));
}

}  // namespace
}  // namespace qiv::test
