// The export-folder watcher over a real temporary folder, its settle timers
// and clock in virtual time; the folder's notices and the background reads
// arrive when the system sends them.
#include "data/capture/hot_folder_watcher.h"

#include "core/utils/app_logger.h"
#include "data/capture/hot_folder_memory.h"
#include "data/capture/known_folder_files.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/sync/virtual_timers.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

namespace qiv {
namespace {

using namespace std::chrono_literals;
using test::runTask;
using test::waitUntil;

// A memory that lives as long as the test: a restart of the app is a new watcher over it.
class MemoryStandIn final : public HotFolderMemory {
 public:
  // Keyed by the folder path exactly as the watcher passes it. Tests read and copy this map
  // directly to see or duplicate what a restart would find.
  QHash<QString, KnownFolderFiles> folders;
  // While set, a write throws before it is counted or stored, so a refused write leaves both the
  // record and the count as they were.
  bool failWrites = false;
  // Counts successful writes only. Tests compare it with a value taken earlier, because a start or
  // a stop may write too.
  int writes = 0;
  // A folder that was never stored gives nullopt, which is not the same answer as a stored record
  // with no files in it.
  std::optional<KnownFolderFiles> knownFiles(const QString& folder) override {
    const auto found = folders.constFind(folder);
    return found == folders.constEnd() ? std::nullopt : std::optional<KnownFolderFiles>(*found);
  }
  void rememberFiles(const QString& folder, const KnownFolderFiles& files) override {
    if (failWrites) throw std::runtime_error("store refused");
    ++writes;
    // The new record replaces the old one whole, so a file left out of it is forgotten rather than
    // merged back in.
    folders.insert(folder, files);
  }
};

// DICOM puts its marker after a 128-byte preamble, so "DICM" sits at offset 128 here. The 64 bytes
// after it are filler, giving 196 bytes that carry the marker but no real data set.
QByteArray dicomBytes() {
  QByteArray bytes(128, '\0');
  bytes += "DICM";
  bytes += QByteArray(64, 'd');
  return bytes;
}

// Two kinds of time meet in this fixture. Settling and write delays run on timers_ and move only
// when a test advances them, while folder notices and file reads take real time and have to be
// waited for. A test therefore alternates between the two: write a file, wait until it is noticed,
// advance, wait until the watcher is idle.
class HotFolderWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The watched folder is one level below the temporary directory, so a test can place a file
    // beside it, outside the watch, and still have it cleaned up.
    folder_ = dir_.filePath(QStringLiteral("exports"));
    ASSERT_TRUE(QDir().mkpath(folder_));
  }
  // The callbacks write into delivered_ and gaveUp_, which are declared after watcher_ and so
  // would be destroyed before it. Ending the watcher here lets a late callback still find them.
  void TearDown() override { watcher_.reset(); }

  // Each call replaces the fixture's watcher, so a reference from an earlier call dangles
  // afterwards. The new one is built before the old one is destroyed; a test that needs the old
  // one gone first resets watcher_ itself. The polled answer is the same for any path, which
  // allows polling to be tested without a network share.
  HotFolderWatcher& watcher(HotFolderMemory* memory = nullptr, bool polled = false) {
    watcher_ = std::make_unique<HotFolderWatcher>(
        memory, HotFolderWatcher::Options{timers_, [polled](const QString&) { return polled; }});
    // Path and error are joined by one space, and the tests compare the whole string, so the error
    // text counts as well as the number of reports.
    watcher_->onGaveUp = [this](const QString& path, const QString& error) { gaveUp_ << path + u' ' + error; };
    return *watcher_;
  }
  // Returns once the start has finished, so missedOnStart() can be read right after it. The
  // listener counts a call before it may fail: calls_ holds attempts, delivered_ holds successes.
  // With failuresLeft_ at 2, three calls give one delivery.
  void startWatching(HotFolderWatcher& w) {
    runTask(w.start(folder_, [this](QString path, QByteArray bytes) -> QCoro::Task<> {
      ++calls_;
      if (failuresLeft_ > 0) {
        --failuresLeft_;
        throw std::runtime_error("the store is busy");
      }
      delivered_.append({QFileInfo(path).fileName(), bytes});
      co_return;
    }));
  }
  QString at(const QString& name) const { return QDir(folder_).filePath(name); }
  // The default mode truncates an existing file, and Append is passed to let one grow. The file is
  // closed on return, so the watcher does not find it held open by the test. A failed ASSERT
  // leaves only this helper, not the calling test.
  void write(const QString& name, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly) {
    QFile file(at(name));
    ASSERT_TRUE(file.open(mode));
    file.write(bytes);
  }
  // Moves the modification time back without touching the content: 48 hours become 172800 seconds.
  // ReadWrite opens the file without truncating it, so its size stays too.
  void age(const QString& name, std::chrono::hours by) {
    QFile file(at(name));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        file.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * by.count()), QFileDevice::FileModificationTime));
  }
  // The watcher saw the file's notice (or its poll) and waits for it to settle.
  bool noticed(const QString& name) {
    // Being listed is not enough, since the look that listed it may still be running. Waiting for
    // idle as well means the first look is over before a test moves the clock.
    return waitUntil([&] { return watcher_->pendingFiles().contains(at(name)) && !watcher_->busy(); });
  }
  // One virtual second, and what it started is done.
  void second() {
    timers_->advance(1s);
    // Advancing only starts the looks and reads. Without this wait, the next advance could
    // overtake a read still running in the background.
    ASSERT_TRUE(waitUntil([&] { return !watcher_->busy(); }));
  }
  QStringList deliveredNames() const {
    QStringList names;
    for (const auto& [name, bytes] : delivered_) names << name;
    return names;
  }

  QTemporaryDir dir_;
  QString folder_;
  // Starts at the real time because the files get their modification times from the real clock,
  // and the one-day limit compares the two. Watchers made one after another in a test share it, so
  // a restart carries on in the same time.
  std::shared_ptr<test::VirtualTimers> timers_ = std::make_shared<test::VirtualTimers>(DateTime::now());
  std::unique_ptr<HotFolderWatcher> watcher_;
  QList<std::pair<QString, QByteArray>> delivered_;
  QStringList gaveUp_;
  int calls_ = 0;
  int failuresLeft_ = 0;
};

TEST_F(HotFolderWatcherTest, ANewImageIsDeliveredOnceAfterTwoEqualLooksASecondApart) {
  write(QStringLiteral("before.jpg"), "already here");
  auto& w = watcher();
  startWatching(w);
  EXPECT_TRUE(w.missedOnStart().isEmpty()) << "the first watch takes what is there as known";
  EXPECT_FALSE(w.polling());

  write(QStringLiteral("scan.jpg"), QByteArray(5000, 's'));
  ASSERT_TRUE(noticed(QStringLiteral("scan.jpg")));  // the listing's look
  EXPECT_TRUE(delivered_.isEmpty());
  // One millisecond short of the second look. The next call of second() goes on to 1999 ms and so
  // passes the 1000 ms mark.
  timers_->advance(999ms);
  EXPECT_TRUE(delivered_.isEmpty());
  second();  // the same size and time a second later: read and delivered
  ASSERT_EQ(delivered_.size(), 1);
  EXPECT_EQ(delivered_[0], (std::pair<QString, QByteArray>{QStringLiteral("scan.jpg"), QByteArray(5000, 's')}));
  EXPECT_EQ(w.seenStamp(at(QStringLiteral("scan.jpg")))->size, 5000);
  // More looks at an unchanged file must not deliver it again, as its recorded stamp still
  // matches.
  for (int i = 0; i < 3; ++i) second();
  EXPECT_EQ(delivered_.size(), 1);
  EXPECT_TRUE(w.pendingFiles().isEmpty());
  // A file present at the first start gets a stamp without ever being delivered; the stamp is what
  // keeps it from counting as new later.
  EXPECT_TRUE(w.seenStamp(at(QStringLiteral("before.jpg"))));
}

TEST_F(HotFolderWatcherTest, AFileGrowingForTenSecondsIsReadOnceWhole) {
  auto& w = watcher();
  startWatching(w);
  write(QStringLiteral("pano.tif"), QByteArray(1000, 'p'));
  ASSERT_TRUE(noticed(QStringLiteral("pano.tif")));
  // Between every two looks it grew: nothing is read while it does.
  for (int i = 0; i < 10; ++i) {
    // Appending before each look makes the size differ from the last one, so the wait for two
    // equal looks starts over every time.
    write(QStringLiteral("pano.tif"), QByteArray(1000, 'p'), QIODevice::Append);
    second();
  }
  EXPECT_EQ(calls_, 0);
  // The tenth look already saw the full 11000 bytes, the first 1000 and ten times 1000 more. This
  // one sees the same and so releases the read.
  second();
  ASSERT_EQ(delivered_.size(), 1);
  EXPECT_EQ(delivered_[0].second, QByteArray(11000, 'p'));
  for (int i = 0; i < 3; ++i) second();
  EXPECT_EQ(calls_, 1);
}

// A device's software that writes the first part of an exposure, pauses
// with the file open, then writes the rest: the pause is no settling.
TEST_F(HotFolderWatcherTest, AFileStillOpenForWritingIsNotTakenHoweverLongTheWriterPauses) {
  auto& w = watcher();
  startWatching(w);
  QFile writer(at(QStringLiteral("slow.jpg")));
  ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
  writer.write(QByteArray(100 * 1024, 'a'));
  // Pushes the bytes out of QFile's own buffer. Otherwise the watcher might see a smaller file,
  // and the pause would not be at a steady size of 102400 bytes.
  ASSERT_TRUE(writer.flush());
  ASSERT_TRUE(noticed(QStringLiteral("slow.jpg")));
  // Ten looks find the same size, which would be enough for a closed file. The open writer alone
  // holds it back, and it must stay pending rather than be dropped.
  for (int i = 0; i < 10; ++i) second();
  EXPECT_EQ(calls_, 0);
  EXPECT_TRUE(w.pendingFiles().contains(at(QStringLiteral("slow.jpg"))));
  writer.write(QByteArray(100 * 1024, 'b'));
  writer.close();
  // Closing changes the size to 204800 bytes, so the file has to settle anew before it is read.
  for (int i = 0; i < 3; ++i) second();
  ASSERT_EQ(delivered_.size(), 1);
  EXPECT_EQ(delivered_[0].second, QByteArray(100 * 1024, 'a') + QByteArray(100 * 1024, 'b'));
  for (int i = 0; i < 5; ++i) second();
  EXPECT_EQ(calls_, 1);  // one exposure, one delivery
}

// Rewritten under the same name, the file keeps its place in the folder: on
// Linux the folder sends no notice of it.
TEST_F(HotFolderWatcherTest, AnImageRewrittenInPlaceIsDeliveredAgain) {
  auto& w = watcher();
  startWatching(w);
  write(QStringLiteral("same.jpg"), QByteArray(3000, '1'));
  ASSERT_TRUE(noticed(QStringLiteral("same.jpg")));
  second();
  ASSERT_EQ(delivered_.size(), 1);
  {
    QFile again(at(QStringLiteral("same.jpg")));
    // ReadWrite does not truncate, so the file keeps its place and is never empty in between. The
    // 4000 new bytes cover the 3000 old ones completely, leaving no mixed content.
    ASSERT_TRUE(again.open(QIODevice::ReadWrite));
    again.write(QByteArray(4000, '2'));
  }
  // There is no wait for a notice here: the watcher has to find the change by its own looks as the
  // clock moves.
  for (int i = 0; i < 6; ++i) second();
  ASSERT_EQ(delivered_.size(), 2);
  EXPECT_EQ(delivered_[1], (std::pair<QString, QByteArray>{QStringLiteral("same.jpg"), QByteArray(4000, '2')}));
  for (int i = 0; i < 6; ++i) second();
  EXPECT_EQ(delivered_.size(), 2);
}

TEST_F(HotFolderWatcherTest, ALinkLeadingOutOfTheFolderIsNotFollowed) {
  const QString outside = dir_.filePath(QStringLiteral("private.jpg"));
  {
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2000, 'o'));
  }
  auto& w = watcher();
  startWatching(w);
  // One link has an absolute target and the other a relative one. Both lead to the same file
  // outside and both have an accepted image name, so the name check alone would let them through.
  ASSERT_TRUE(QFile::link(outside, at(QStringLiteral("link.jpg"))));
  ASSERT_TRUE(QFile::link(QStringLiteral("../private.jpg"), at(QStringLiteral("relative.jpg"))));
  // Made after the links, so once this file is noticed the links were already there to be listed.
  write(QStringLiteral("inside.jpg"), QByteArray(2000, 'i'));
  ASSERT_TRUE(noticed(QStringLiteral("inside.jpg")));
  for (int i = 0; i < 4; ++i) second();
  EXPECT_EQ(deliveredNames(), QStringList{QStringLiteral("inside.jpg")});
  // The static read refuses the link by itself, so the rule holds even for a caller that skips the
  // listing.
  EXPECT_EQ(HotFolderWatcher::read(at(QStringLiteral("link.jpg"))), std::nullopt);
  EXPECT_EQ(HotFolderWatcher::read(at(QStringLiteral("inside.jpg"))), QByteArray(2000, 'i'));
}

TEST_F(HotFolderWatcherTest, AnEmptyFileIsNeverDeliveredAndDroppedAfterTenMinutes) {
  auto& w = watcher();
  startWatching(w);
  write(QStringLiteral("empty.png"), {});
  ASSERT_TRUE(noticed(QStringLiteral("empty.png")));
  // The limit of 600 seconds lies between the two steps: still pending at 599, dropped at 601.
  timers_->advance(599s);
  EXPECT_TRUE(w.pendingFiles().contains(at(QStringLiteral("empty.png"))));
  timers_->advance(2s);
  EXPECT_TRUE(w.pendingFiles().isEmpty());
  EXPECT_TRUE(delivered_.isEmpty());
}

TEST_F(HotFolderWatcherTest, OnlyImageNamesCountAndAFileWithoutExtensionNeedsTheDicomMarker) {
  // The last extension decides, in any letter case: scan.jpg.part counts as a .part file. A
  // leading dot rules a file out even when an image extension follows.
  const std::pair<const char*, bool> names[] = {
      {"a.jpg", true},        {"b.JPEG", true},     {"c.png", true},          {"d.bmp", true},
      {"e.tif", true},        {"f.TIFF", true},     {"g.dcm", true},          {"IM0001", true},
      {".hidden.jpg", false}, {"notes.txt", false}, {"scan.jpg.part", false}, {"archive.zip", false},
  };
  // The name check needs no file on disk; nothing has to exist under /x/. IM0001 passes by name
  // alone, and its content is judged only when it is read.
  for (const auto& [name, candidate] : names)
    EXPECT_EQ(HotFolderWatcher::isCandidateName(QStringLiteral("/x/") + QLatin1String(name)), candidate) << name;

  auto& w = watcher();
  startWatching(w);
  write(QStringLiteral("IM0001"), dicomBytes());
  // Has no extension, so its name is accepted and it becomes pending like IM0001. Only the missing
  // marker in its bytes stops the delivery.
  write(QStringLiteral("README"), QByteArray(300, 'r'));
  write(QStringLiteral(".thumb.jpg"), QByteArray(300, 't'));
  write(QStringLiteral("notes.txt"), QByteArray(300, 'n'));
  ASSERT_TRUE(noticed(QStringLiteral("README")));
  ASSERT_TRUE(noticed(QStringLiteral("IM0001")));
  for (int i = 0; i < 3; ++i) second();
  EXPECT_EQ(deliveredNames(), QStringList{QStringLiteral("IM0001")});
  // The unmarked one is recorded, and not taken again while it stays the same.
  EXPECT_TRUE(w.seenStamp(at(QStringLiteral("README"))));
  // A new file makes the watcher list the folder again. README would turn up as pending in that
  // listing if its stamp had not been recorded.
  write(QStringLiteral("other.jpg"), "x");
  ASSERT_TRUE(noticed(QStringLiteral("other.jpg")));
  EXPECT_FALSE(w.pendingFiles().contains(at(QStringLiteral("README"))));
}

TEST_F(HotFolderWatcherTest, AListenerThatFailsTwiceIsCalledThreeTimesEachAfterTwoFreshLooks) {
  auto& w = watcher();
  startWatching(w);
  // Counted from the notice, the calls fall at seconds 1, 3 and 5. Seconds 2 and 4 only take the
  // first of the two looks that each retry needs.
  failuresLeft_ = 2;
  write(QStringLiteral("retry.jpg"), "bytes");
  ASSERT_TRUE(noticed(QStringLiteral("retry.jpg")));
  second();
  EXPECT_EQ(calls_, 1);
  // Each retry comes a second later and looks at the file anew first.
  second();
  EXPECT_EQ(calls_, 1);
  second();
  EXPECT_EQ(calls_, 2);
  second();
  second();
  EXPECT_EQ(calls_, 3);
  EXPECT_EQ(deliveredNames(), QStringList{QStringLiteral("retry.jpg")});
  EXPECT_TRUE(gaveUp_.isEmpty());
  for (int i = 0; i < 3; ++i) second();
  EXPECT_EQ(calls_, 3);
}

TEST_F(HotFolderWatcherTest, AFileThatFailsThreeTimesIsGivenUpAndPollsLeaveItUntilItChanges) {
  auto& w = watcher(nullptr, true);
  startWatching(w);
  ASSERT_TRUE(w.polling());
  failuresLeft_ = 3;
  write(QStringLiteral("stuck.jpg"), "bytes");
  timers_->advance(3s);  // the poll finds it
  ASSERT_TRUE(noticed(QStringLiteral("stuck.jpg")));
  // Three attempts need about five seconds, so twelve leave ample room for a fourth call if the
  // watcher did not stop at three.
  for (int i = 0; i < 12; ++i) second();
  EXPECT_EQ(calls_, 3);
  EXPECT_EQ(gaveUp_, QStringList{at(QStringLiteral("stuck.jpg")) + QStringLiteral(" the store is busy")});
  for (int i = 0; i < 9; ++i) second();
  EXPECT_EQ(calls_, 3);
  EXPECT_TRUE(w.pendingFiles().isEmpty());
  // The text grows from 5 to 13 bytes, so the stamp differs even if the file's time did not move.
  // No failures are left, so the first call after the change succeeds.
  write(QStringLiteral("stuck.jpg"), "changed bytes");
  for (int i = 0; i < 9; ++i) second();
  EXPECT_EQ(calls_, 4);
  EXPECT_EQ(deliveredNames(), QStringList{QStringLiteral("stuck.jpg")});
  EXPECT_EQ(gaveUp_.size(), 1);
}

TEST_F(HotFolderWatcherTest, AMoveIsSeenAtItsDestination) {
  auto& w = watcher();
  startWatching(w);
  write(QStringLiteral("incoming.tmp"), QByteArray(2048, 'm'));
  // A .tmp name is no candidate and never becomes pending, so the test can only wait for the
  // watcher to be idle.
  ASSERT_TRUE(waitUntil([&] { return !w.busy(); }));
  // A rename keeps the size and the modification time. The file is new to the watcher by its name
  // alone.
  ASSERT_TRUE(QFile::rename(at(QStringLiteral("incoming.tmp")), at(QStringLiteral("film.jpg"))));
  ASSERT_TRUE(noticed(QStringLiteral("film.jpg")));
  second();
  second();
  EXPECT_EQ(deliveredNames(), QStringList{QStringLiteral("film.jpg")});
}

TEST_F(HotFolderWatcherTest, AFileTooLargeToReadIsReportedOnceAndNeverRead) {
  auto& w = watcher();
  startWatching(w);
  {
    QFile huge(at(QStringLiteral("volume.dcm")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // One byte over the limit is enough to be refused.
    ASSERT_TRUE(huge.resize(HotFolderWatcher::kMaxFileBytes + 1));  // sparse: nothing is written
  }
  ASSERT_TRUE(noticed(QStringLiteral("volume.dcm")));
  for (int i = 0; i < 4; ++i) second();
  EXPECT_EQ(gaveUp_, QStringList{at(QStringLiteral("volume.dcm")) + QStringLiteral(" file too large")});
  EXPECT_EQ(calls_, 0);
  // The refused file is recorded like a delivered one, which is why the further looks do not
  // report it again.
  EXPECT_TRUE(w.seenStamp(at(QStringLiteral("volume.dcm"))));
}

TEST_F(HotFolderWatcherTest, WhatCameWhileNobodyWatchedIsMissedOnStart) {
  MemoryStandIn memory;
  // Both files are there before the first start, so they are taken as known and are not deliveries
  // to wait for.
  write(QStringLiteral("known.jpg"), "known");
  write(QStringLiteral("changed.jpg"), "first");
  {
    auto& first = watcher(&memory);
    startWatching(first);
    runTask(first.stop());
  }
  ASSERT_TRUE(memory.folders.contains(folder_));
  // Stop and start in one process: new or changed since the stop, whatever its age.
  write(QStringLiteral("changed.jpg"), "second version");
  write(QStringLiteral("old-but-new.jpg"), "x");
  age(QStringLiteral("old-but-new.jpg"), 48h);
  {
    // The same watcher is started again here, not a new one. It still holds what it saw, so the
    // 48-hour-old file counts as missed; the one-day limit applies only to a watcher that starts
    // from the memory.
    auto& again = *watcher_;
    startWatching(again);
    QStringList missed = again.missedOnStart();
    // Missed files are promised in no particular order, so they are sorted before the comparison.
    missed.sort();
    EXPECT_EQ(missed, (QStringList{at(QStringLiteral("changed.jpg")), at(QStringLiteral("old-but-new.jpg"))}));
    runTask(again.stop());
  }
  // After a restart (a new watcher over the same memory): within the last
  // day and not remembered, or remembered and changed; an older one is not.
  write(QStringLiteral("while-closed.jpg"), "x");
  write(QStringLiteral("two-days-old.jpg"), "x");
  age(QStringLiteral("two-days-old.jpg"), 48h);
  // Rewriting changes the size from 5 to 9 bytes, so the remembered entry no longer matches.
  // changed.jpg and old-but-new.jpg are not missed again, since the second stop remembered them.
  write(QStringLiteral("known.jpg"), "rewritten");
  auto& restarted = watcher(&memory);
  startWatching(restarted);
  QStringList missed = restarted.missedOnStart();
  missed.sort();
  EXPECT_EQ(missed, (QStringList{at(QStringLiteral("known.jpg")), at(QStringLiteral("while-closed.jpg"))}));
  EXPECT_TRUE(delivered_.isEmpty()) << "missed files are offered by the caller, not delivered";

  // Files still offered are not remembered; a failing store is only logged.
  restarted.isOffered = [&](const QString& path) { return path == at(QStringLiteral("while-closed.jpg")); };
  restarted.remember();
  const auto remembered = memory.knownFiles(folder_);
  ASSERT_TRUE(remembered);
  // Leaving an offered file out of the record lets the next start offer it again if nobody takes
  // it now.
  EXPECT_FALSE(remembered->entry(KnownFolderFiles::nameKey(QStringLiteral("while-closed.jpg"))));
  EXPECT_TRUE(remembered->entry(KnownFolderFiles::nameKey(QStringLiteral("known.jpg"))));
  memory.failWrites = true;
  // The log is shared by the whole process, so only lines after this point are searched. The write
  // that throws must not escape from remember().
  const auto logFrom = AppLogger::recentLines().size();
  restarted.remember();
  EXPECT_EQ(AppLogger::recentLines().mid(logFrom).filter(QStringLiteral("could not remember the folder: ")).size(), 1);
}

TEST_F(HotFolderWatcherTest, ABurstIsRememberedInOneWriteWithinASecondAndWholeAcrossARestart) {
  MemoryStandIn memory;
  startWatching(watcher(&memory));
  // Written at once; delivered a second after each was listed (the first
  // listing, or the one the later notices asked for 250 ms on).
  const auto burst = [&](int from, int count) {
    for (int i = from; i < from + count; ++i) write(QStringLiteral("exp%1.png").arg(i), QByteArray(100 + i, 'x'));
    const auto& w = *watcher_;
    ASSERT_TRUE(waitUntil([&] { return !w.pendingFiles().isEmpty() && !w.busy(); }));
    timers_->advance(250ms);
    ASSERT_TRUE(waitUntil([&] {
      for (int i = from; i < from + count; ++i)
        if (!w.pendingFiles().contains(at(QStringLiteral("exp%1.png").arg(i)))) return false;
      return !w.busy();
    }));
    timers_->advance(750ms);
    ASSERT_TRUE(waitUntil([&] { return !w.busy(); }));
    timers_->advance(250ms);
    ASSERT_TRUE(waitUntil([&] { return !w.busy(); }));
    // delivered_ is never cleared between bursts or watchers, so the expected size is the running
    // total: 30, then 40, then 43.
    ASSERT_EQ(delivered_.size(), from + count);
  };
  const auto remembers = [&](int count) {
    const auto known = memory.knownFiles(folder_);
    int found = 0;
    // Without a record for the folder the loop does not run, and the count stays 0.
    for (int i = 0; known && i < count; ++i)
      if (known->entry(KnownFolderFiles::nameKey(QStringLiteral("exp%1.png").arg(i)))) ++found;
    return found;
  };
  const int writesBefore = memory.writes;
  burst(0, 30);
  // Delivered, not yet written: what a crash now would cost.
  EXPECT_EQ(memory.writes, writesBefore);
  // The burst ended at 1250 ms and the write is due at 2000 ms, one second after the first
  // delivery at 1000 ms. 749 ms stops just short of it.
  timers_->advance(749ms);
  EXPECT_EQ(memory.writes, writesBefore);
  timers_->advance(1ms);
  EXPECT_EQ(memory.writes, writesBefore + 1) << "thirty deliveries, one write, a second after the first";
  EXPECT_EQ(remembers(30), 30);

  // A stop inside the window writes at once; a restart knows every file.
  burst(30, 10);
  runTask(watcher_->stop());
  EXPECT_EQ(memory.writes, writesBefore + 2);
  // Goes past the moment the cancelled write would have been due, so a timer left running would
  // show as a third write.
  timers_->advance(2s);
  EXPECT_EQ(memory.writes, writesBefore + 2) << "nothing is left to write after the stop";
  auto& restarted = watcher(&memory);
  startWatching(restarted);
  EXPECT_TRUE(restarted.missedOnStart().isEmpty());
  EXPECT_EQ(remembers(40), 40);

  // A crash inside the window leaves the memory as it is now: the next start
  // offers the files delivered in it again, none is forgotten. An orderly
  // end of the watcher writes them.
  burst(40, 3);
  MemoryStandIn leftByACrash;
  // The copy must be taken before the reset below, because ending the watcher writes the last
  // three files into memory. The copy keeps the state without them.
  leftByACrash.folders = memory.folders;
  watcher_.reset();
  EXPECT_EQ(remembers(43), 43);
  auto& afterCrash = watcher(&leftByACrash);
  startWatching(afterCrash);
  QStringList missed = afterCrash.missedOnStart();
  missed.sort();
  EXPECT_EQ(missed, (QStringList{at(QStringLiteral("exp40.png")), at(QStringLiteral("exp41.png")),
                                 at(QStringLiteral("exp42.png"))}));
}

// A delivered file no page filed is forgotten: written out at once, so the
// next start's catch-up (after a restart too) finds it again.
TEST_F(HotFolderWatcherTest, AForgottenFileIsFoundAgainByTheNextStart) {
  MemoryStandIn memory;
  startWatching(watcher(&memory));
  write(QStringLiteral("unfiled.png"), QByteArray(300, 'u'));
  write(QStringLiteral("filed.png"), QByteArray(200, 'f'));
  ASSERT_TRUE(waitUntil([&] { return watcher_->pendingFiles().size() == 2 && !watcher_->busy(); }));
  second();
  ASSERT_EQ(delivered_.size(), 2);
  // Stopping writes out both deliveries, so no delayed write is waiting and the count taken below
  // can grow only through the forgetting.
  runTask(watcher_->stop());
  startWatching(*watcher_);
  const int writes = memory.writes;
  watcher_->forgetSeen(at(QStringLiteral("unfiled.png")));
  EXPECT_EQ(memory.writes, writes + 1) << "forgetting is written at once";
  EXPECT_FALSE(watcher_->seenStamp(at(QStringLiteral("unfiled.png"))));
  // Started again in this run, and after a restart over the same memory.
  runTask(watcher_->stop());
  startWatching(*watcher_);
  EXPECT_EQ(watcher_->missedOnStart(), QStringList{at(QStringLiteral("unfiled.png"))});
  // The start just before only reported the file as missed and did not make it known, so a new
  // watcher over the same memory finds it again. filed.png stays known throughout.
  startWatching(watcher(&memory));
  EXPECT_EQ(watcher_->missedOnStart(), QStringList{at(QStringLiteral("unfiled.png"))});
}

TEST_F(HotFolderWatcherTest, AMissingFolderLeavesTheWatcherStoppedAndAVanishedOneEndsTheWatch) {
  auto& w = watcher();
  // The start returns without an exception and leaves no folder set. The empty listener is enough,
  // as nothing is watched that could call it. The same watcher can be started properly afterwards.
  runTask(w.start(dir_.filePath(QStringLiteral("nowhere")), {}));
  EXPECT_EQ(w.folder(), std::nullopt);
  startWatching(w);
  EXPECT_EQ(w.folder(), folder_);
  // The outer optional tells whether onEnded ran at all, the inner one whether it brought an
  // error. A plain optional could not tell an end without an error from no end.
  std::optional<std::optional<QString>> ended;
  w.onEnded = [&](std::optional<QString> error) { ended = error; };
  ASSERT_TRUE(QDir(folder_).removeRecursively());
  ASSERT_TRUE(waitUntil([&] { return ended.has_value(); }));
  EXPECT_TRUE(ended->has_value());
  EXPECT_EQ(w.folder(), std::nullopt);
}

TEST(HotFolderSharesTest, ANetworkShareIsPolledAndALocalFolderIsNot) {
  EXPECT_TRUE(HotFolderWatcher::isNetworkShare(QStringLiteral("//imaging-pc/exports")));
  EXPECT_TRUE(HotFolderWatcher::isNetworkShare(QStringLiteral("\\\\imaging-pc\\exports")));
  QTemporaryDir local;
  EXPECT_FALSE(HotFolderWatcher::isNetworkShare(local.path()));
}

TEST(KnownFolderFilesTest, NameKeysAreFnv1aOverUtf16Units) {
  EXPECT_EQ(KnownFolderFiles::nameKey(QString()), QStringLiteral("cbf29ce484222325"));
  // This is the 64-bit FNV-1a value of the single byte 0x61, so each UTF-16 unit is hashed in one
  // step, not as two bytes. Keys are stored, so a change to the hash would make every remembered
  // file look new.
  EXPECT_EQ(KnownFolderFiles::nameKey(QStringLiteral("a")), QStringLiteral("af63dc4c8601ec8c"));
  // Only the last part of the path is hashed, so a key does not depend on where the folder lies.
  EXPECT_EQ(KnownFolderFiles::nameKeyOfPath(QStringLiteral("/x/y/a")), QStringLiteral("af63dc4c8601ec8c"));
  EXPECT_NE(KnownFolderFiles::nameKey(QStringLiteral("A")), KnownFolderFiles::nameKey(QStringLiteral("a")));
  // 64 bits are written as 16 hex digits whatever the length or script of the name.
  EXPECT_EQ(KnownFolderFiles::nameKey(QStringLiteral("عکس.jpg")).size(), 16);
}

TEST(KnownFolderFilesTest, OfKeepsTheFiveHundredNewestAndTheCutoffOfTheRest) {
  const QDateTime base = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
  QHash<QString, std::optional<FileStamp>> stamps;
  // Sizes and times both rise with i, one second apart, so 0.jpg is the oldest and the one that no
  // longer fits.
  for (int i = 0; i < 501; ++i) stamps.insert(QStringLiteral("/f/%1.jpg").arg(i), FileStamp{i, base.addSecs(i)});
  stamps.insert(QStringLiteral("/f/unreadable.jpg"), std::nullopt);
  const KnownFolderFiles files = KnownFolderFiles::of(stamps);
  EXPECT_EQ(files.files().size(), 500);
  // The cutoff is the time of the newest file dropped, here 0.jpg, in microseconds. The unreadable
  // file has no time and affects neither the cutoff nor the 500 kept.
  EXPECT_EQ(files.cutoff(), base.toMSecsSinceEpoch() * 1000);
  EXPECT_FALSE(files.entry(KnownFolderFiles::nameKey(QStringLiteral("0.jpg"))));
  EXPECT_EQ(files.entry(KnownFolderFiles::nameKey(QStringLiteral("500.jpg")))->size, 500);
  const auto back = KnownFolderFiles::fromJson(files.toJson());
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, files);
  // Fixes the stored text itself, key order included, where the round trip above would pass with
  // any consistent format.
  EXPECT_TRUE(toJsonText(files.toJson()).startsWith(QStringLiteral(R"({"v":1,"cutoff":1700000000000000,"files":{")")));

  const DateTime now = DateTime::fromMicrosecondsSinceEpoch(base.toMSecsSinceEpoch() * 1000 + 3600'000'000LL);
  const auto stampAt = [&](int seconds, qint64 size) { return FileStamp{size, base.addSecs(seconds)}; };
  // 0.jpg has no entry of its own, so only the cutoff keeps it from looking new. Its time equals
  // the cutoff, and equal does not count as newer.
  EXPECT_FALSE(files.landedSince(QStringLiteral("/f/0.jpg"), stampAt(0, 0), now)) << "not newer than the cutoff";
  EXPECT_TRUE(files.landedSince(QStringLiteral("/f/new.jpg"), stampAt(10, 1), now));
  EXPECT_FALSE(files.landedSince(QStringLiteral("/f/500.jpg"), stampAt(500, 500), now));
  // The time matches the entry, but the size is 501 instead of 500; one difference is enough to
  // count as changed.
  EXPECT_TRUE(files.landedSince(QStringLiteral("/f/500.jpg"), stampAt(500, 501), now));
  EXPECT_FALSE(files.landedSince(QStringLiteral("/f/new.jpg"), std::nullopt, now));
  const auto dayLater = now.add(std::chrono::hours(24));
  EXPECT_TRUE(files.landedSince(QStringLiteral("/f/new.jpg"), FileStamp{1, now.toQDateTime()}, dayLater))
      << "exactly a day still counts";
  EXPECT_FALSE(files.landedSince(QStringLiteral("/f/new.jpg"), FileStamp{1, now.toQDateTime()}, dayLater.add(1ms)));
}

TEST(KnownFolderFilesTest, FromJsonTakesVersionOneAndSkipsBadEntries) {
  // The parse result is dereferenced unchecked, so each text here must be valid JSON. What is
  // tested is its shape, not broken syntax.
  const auto read = [](const char* text) { return KnownFolderFiles::fromJson(*tryParseJson(QString::fromUtf8(text))); };
  EXPECT_FALSE(read(R"({"v":2,"files":{}})"));
  EXPECT_FALSE(read(R"({"files":{}})"));
  EXPECT_FALSE(read(R"({"v":1,"files":[]})"));
  EXPECT_FALSE(read(R"([1])"));
  // The unusable cutoff is dropped without rejecting the rest. k2 is too short, k3 holds a string,
  // k4 a fraction, and the number in k5 does not fit a signed 64-bit integer, so only k1 and k6
  // remain.
  const auto some = read(R"({"v":1,"cutoff":"soon","files":{"k1":[1,2],"k2":[1],"k3":[1,"2"],"k4":[3,4.5],)"
                         R"("k5":[18446744073709551615,1],"k6":[5,6]}})");
  ASSERT_TRUE(some);
  EXPECT_EQ(some->cutoff(), std::nullopt);
  QStringList keys;
  for (const auto& [key, entry] : some->files()) keys << key;
  EXPECT_EQ(keys, (QStringList{QStringLiteral("k1"), QStringLiteral("k6")}));
  QString many = QStringLiteral(R"({"v":1,"files":{)");
  for (int i = 0; i < 600; ++i) many += QStringLiteral(R"("k%1":[1,2],)").arg(i);
  // The last entry has no comma after it, which keeps the text valid. That makes 601 entries, and
  // reading applies the same limit of 500 as building a record does.
  many += QStringLiteral(R"("last":[1,2]}})");
  EXPECT_EQ(KnownFolderFiles::fromJson(*tryParseJson(many))->files().size(), 500);
}

}  // namespace
}  // namespace qiv
