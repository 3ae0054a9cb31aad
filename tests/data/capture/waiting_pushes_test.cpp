// The file that keeps pushes waiting for a page between runs: read back as
// written, and only entries whose object is still there, unchanged, in the
// receiver's own folder.
#include "data/capture/waiting_pushes.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace qiv {
namespace {

// Writes small object files into a temporary receiver folder, records them as waiting pushes and
// checks what comes back from the JSON file. A test first makes the object, then builds its entry
// from the file on disk, then encodes and writes the list. Loading checks each entry against the
// disk again, so what a test changes between those steps decides which entries survive.
class WaitingPushFileTest : public ::testing::Test {
 protected:
  // Creates the folder when needed and replaces a file of the same name. The file is closed before
  // the path is returned, so its size and time on disk are final when push() reads them.
  QString object(const QString& name, const QByteArray& bytes = QByteArray(200, 'x')) {
    QDir().mkpath(incoming_);
    const QString path = QDir(incoming_).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    return path;
  }
  // Takes the stamp from the file as it is now, so call it after object() and before the test
  // alters or removes the file.
  WaitingPush push(const QString& path) {
    const QFileInfo info(path);
    WaitingPush p;
    p.path = path;
    p.stamp = {info.size(), info.lastModified()};
    // The moment has 456 microseconds beyond the millisecond, so a store that kept only
    // milliseconds would lose them.
    p.arrivedAt = DateTime::fromMicrosecondsSinceEpoch(1767000000123456);
    return p;
  }

  // Declared first because the two members below build their paths from it; it is also destroyed
  // last.
  QTemporaryDir dir_;
  QString incoming_ = dir_.filePath(QStringLiteral("dicom_incoming"));
  WaitingPushFile file_{dir_.filePath(QStringLiteral("dicom_waiting.json")), incoming_};
};

TEST_F(WaitingPushFileTest, EntriesAreReadBackAsWritten) {
  WaitingPush named = push(object(QStringLiteral("a.dcm")));
  // One id is the beginning of the other, so the two must stay separate entries.
  named.declinedBy = {QStringLiteral("patient-1"), QStringLiteral("patient-12")};
  named.described = true;
  named.sender =
      SenderPatient{QStringLiteral("Karimi^Sara"), QStringLiteral("0012345678"), DateTime::local(1990, 4, 1), true};
  WaitingPush nobody = push(object(QStringLiteral("b.dcm")));
  nobody.described = true;  // read, names nobody
  // Differs from nobody only in described, so "not read yet" and "read, names nobody" must stay
  // distinct.
  WaitingPush unread = push(object(QStringLiteral("c.dcm")));
  WaitingPush undecoded = push(object(QStringLiteral("d.dcm")));
  undecoded.described = true;
  undecoded.sender = SenderPatient{QStringLiteral("\\x1b$B"), std::nullopt, std::nullopt, false};
  const QList<WaitingPush> written{named, nobody, unread, undecoded};
  file_.write(WaitingPushFile::encode(written));
  EXPECT_EQ(file_.load(), written);
}

TEST_F(WaitingPushFileTest, OnlyObjectsStillThereUnchangedInTheReceiversFolderAreReadBack) {
  const WaitingPush kept = push(object(QStringLiteral("kept.dcm")));
  const WaitingPush removed = push(object(QStringLiteral("removed.dcm")));
  const WaitingPush rewritten = push(object(QStringLiteral("rewritten.dcm")));
  QTemporaryDir elsewhere;
  const QString outside = elsewhere.filePath(QStringLiteral("outside.dcm"));
  // The copy exists and its stamp is taken from itself, so only its folder can rule it out.
  QFile(object(QStringLiteral("moved.dcm"))).copy(outside);
  const WaitingPush foreign = push(outside);
  file_.write(WaitingPushFile::encode({kept, removed, rewritten, foreign}));
  ASSERT_TRUE(QFile::remove(removed.path));
  // 300 bytes in place of 200 change the size, so the mismatch does not hang on how finely the
  // disk keeps times.
  object(QStringLiteral("rewritten.dcm"), QByteArray(300, 'y'));
  EXPECT_EQ(file_.load(), QList<WaitingPush>{kept});
}

TEST_F(WaitingPushFileTest, AnUnreadableFileOrEntryIsNothingAndTheNewestAreKept) {
  EXPECT_TRUE(file_.load().isEmpty()) << "no file";
  const WaitingPush good = push(object(QStringLiteral("good.dcm")));
  const QByteArray valid = WaitingPushFile::encode({good});
  // Broken text, a wrong outer kind, another version and pushes that are no list each void the
  // whole file.
  for (const QByteArray& bytes : {QByteArray("not json"), QByteArray("[]"), QByteArray(R"({"version":2,"pushes":[]})"),
                                  QByteArray(R"({"version":1,"pushes":{}})")}) {
    SCOPED_TRACE(bytes.toStdString());
    file_.write(bytes);
    EXPECT_TRUE(file_.load().isEmpty());
  }
  // One entry of the wrong shape goes alone.
  QByteArray mixed = valid;
  mixed.replace("\"pushes\":[", R"("pushes":[{"path":7,"size":1,"modified_ms":1,"arrived_us":1},)");
  file_.write(mixed);
  EXPECT_EQ(file_.load(), QList<WaitingPush>{good});

  QList<WaitingPush> many;
  for (int i = 0; i < WaitingPushFile::kMaxEntries + 5; ++i) {
    WaitingPush p = good;
    p.path = QStringLiteral("/x/%1.dcm").arg(i);
    many.append(p);
  }
  // Uses decode() rather than load(), since the /x/ paths do not exist and loading would drop
  // them.
  const QList<WaitingPush> decoded = WaitingPushFile::decode(WaitingPushFile::encode(many));
  ASSERT_EQ(decoded.size(), WaitingPushFile::kMaxEntries);
  // Entries 0 to 4 are the five over the limit; the cut is made at the front, where the oldest
  // stand, and the order is kept.
  EXPECT_EQ(decoded.first().path, QStringLiteral("/x/5.dcm"));
  EXPECT_EQ(decoded.last().path, many.last().path);
}

}  // namespace
}  // namespace qiv
