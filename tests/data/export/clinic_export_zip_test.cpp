// The export archive written to real files and read back with QuaZip (and
// with Info-ZIP's unzip where it is installed): names, bytes, methods and
// times; names that would climb out of the folder it is unpacked into; and a
// full disk, which must fail the write and leave no partial file.

#include "data/export/clinic_export_zip.h"

#include "data/export/clinic_data_export.h"
#include "data/session/clinic_config.h"

#include "support/test_time.h"

#include <gtest/gtest.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>

namespace qiv {
namespace {

struct ReadEntry {
  QString name;
  QByteArray bytes;
  quint16 method = 0;
  QDateTime modified;
};

// Reads the entries in archive order and keeps duplicates, so a name used twice would be seen.
QList<ReadEntry> readZip(const QString& path) {
  QList<ReadEntry> out;
  QuaZip zip(path);
  EXPECT_TRUE(zip.open(QuaZip::mdUnzip)) << path.toStdString();
  for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
    QuaZipFileInfo64 info;
    EXPECT_TRUE(zip.getCurrentFileInfo(&info));
    QuaZipFile file(&zip);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    // The entry is read to its end, which the CRC check at closing depends on.
    out.append({info.name, file.readAll(), info.method, info.dateTime});
    // Closing comes before the question for the error, since the CRC is compared when the entry is
    // closed.
    file.close();
    EXPECT_EQ(file.getZipError(), UNZ_OK) << "CRC of " << info.name.toStdString();
  }
  return out;
}

QStringList namesOf(const QList<ReadEntry>& entries) {
  QStringList names;
  for (const ReadEntry& e : entries) names << e.name;
  return names;
}

// Info-ZIP's own reading of the archive, when the tool is there: its test
// run's exit code and the names its listing prints.
struct UnzipView {
  // Stays false where the tool is not installed, and the caller then skips its checks.
  bool available = false;
  // Stays -1 if the run does not end in time, so a hang cannot pass for the exit code 0.
  int testExit = -1;
  QString listing;
};

UnzipView unzipView(const QString& path) {
  UnzipView view;
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("unzip"));
  if (tool.isEmpty()) return view;
  view.available = true;
  QProcess test;
  test.start(tool, {QStringLiteral("-tq"), path});
  if (test.waitForFinished(test::safetyNetMs(60000))) view.testExit = test.exitCode();
  QProcess list;
  // Prints the bare names, one on each line, in archive order.
  list.start(tool, {QStringLiteral("-Z1"), path});
  if (list.waitForFinished(test::safetyNetMs(60000))) view.listing = QString::fromUtf8(list.readAllStandardOutput());
  return view;
}

// The seed is fixed, so every run gets the same bytes and a failure can be repeated. A shorter
// result is the beginning of a longer one.
QByteArray randomBytes(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  QRandomGenerator generator(42);
  for (char& c : bytes) c = char(generator.bounded(256));
  return bytes;
}

// Returns the full path. The file is closed on return, so the bytes are on disk before an archive
// opens it.
QString writeExportFile(const QDir& dir, const QString& name, const QByteArray& bytes) {
  QFile file(dir.filePath(name));
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return file.fileName();
}

class ClinicExportZipTest : public ::testing::Test {
 protected:
  // Must stay above dir_, which is initialised from its path.
  QTemporaryDir scratch_;
  QDir dir_{scratch_.path()};
  // Even seconds: a ZIP's own time field holds two-second steps.
  const QDateTime at_ = QDateTime(QDate(2026, 3, 21), QTime(9, 41, 6));
};

TEST_F(ClinicExportZipTest, FilesAreStoredAndJsonDeflatedInOrderWithTheirBytesAndTime) {
  const QByteArray film = randomBytes(700 * 1024);  // past one copy chunk
  const QByteArray photo = randomBytes(5);
  // Repeated 40 times, so the JSON gives the deflating something to shrink.
  const QByteArray json = QByteArray(R"({"files": [], "missing": []})").repeated(40);
  const QString part = dir_.filePath(QStringLiteral("export.zip.part"));
  {
    // The inner block ends the writer's life before the archive is read, which shows that its
    // destructor leaves a finished archive alone.
    ClinicExportZip zip(part, at_);
    const auto a =
        zip.addFile(QStringLiteral("files/patients/p1/radiographs/r1.dcm"), writeExportFile(dir_, "a", film));
    const auto b = zip.addFile(QStringLiteral("files/clinic/logo.png"), writeExportFile(dir_, "b", photo));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->bytes, film.size());
    EXPECT_EQ(b->path, QStringLiteral("files/clinic/logo.png"));
    zip.addBytes(QStringLiteral("files.json"), json);
    zip.addBytes(QStringLiteral("clinic-data.json"), QByteArray("{}"));
    zip.finish();
  }
  ASSERT_TRUE(QFile::exists(part)) << "a finished archive outlives its writer";
  const auto entries = readZip(part);
  ASSERT_EQ(namesOf(entries), (QStringList{"files/patients/p1/radiographs/r1.dcm", "files/clinic/logo.png",
                                           "files.json", "clinic-data.json"}));
  EXPECT_EQ(entries[0].bytes, film);
  EXPECT_EQ(entries[1].bytes, photo);
  EXPECT_EQ(entries[2].bytes, json);
  // Method 0 is stored, without compression.
  EXPECT_EQ(entries[0].method, 0);
  EXPECT_EQ(entries[1].method, 0);
  EXPECT_EQ(entries[2].method, Z_DEFLATED);
  // One time for all entries, taken from the constructor and not from the source files.
  for (const ReadEntry& e : entries) EXPECT_EQ(e.modified, at_) << e.name.toStdString();

  const UnzipView unzip = unzipView(part);
  if (unzip.available) {
    EXPECT_EQ(unzip.testExit, 0);
    // A second reader has to agree on names and order, so that a mistake shared by QuaZip's
    // writing and reading does not go unseen.
    EXPECT_EQ(unzip.listing.split(u'\n', Qt::SkipEmptyParts), namesOf(entries));
  }
}

// A program run as a reader without special rights: as this process when it
// is one, else (the tests run as root) as "nobody" through setpriv, which
// reads only what the archive's modes let anyone read.
struct PlainRun {
  // Stays -1 when the program cannot be started, runs too long or crashes, so none of these looks
  // like success.
  int exit = -1;
  QByteArray out;
  QString err;
};

PlainRun runAsPlainReader(const QString& tool, const QStringList& arguments) {
  QString program = tool;
  QStringList args = arguments;
  // Root can read files whatever their mode, so a check run as root would prove nothing about the
  // modes in the archive.
  if (::geteuid() == 0) {
    program = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    // The user, the group and the extra groups are all given up. Root's remaining groups could
    // otherwise still open a file.
    args = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                       QStringLiteral("--clear-groups"), tool} +
           arguments;
  }
  PlainRun run;
  QProcess process;
  process.start(program, args);
  if (process.waitForFinished(test::safetyNetMs(60000)) && process.exitStatus() == QProcess::NormalExit)
    run.exit = process.exitCode();
  run.out = process.readAllStandardOutput();
  run.err = QString::fromLocal8Bit(process.readAllStandardError());
  return run;
}

TEST_F(ClinicExportZipTest, EveryEntryUnpacksReadableForAReaderWithoutRightsWithItsTime) {
  const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
  const QString cat = QStandardPaths::findExecutable(QStringLiteral("cat"));
  if (unzip.isEmpty() || cat.isEmpty()) GTEST_SKIP() << "no unzip here";
  if (::geteuid() == 0 && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
    GTEST_SKIP() << "no setpriv to drop root's rights";
  // A folder anyone may pass through, and one the plain reader unpacks into;
  // for "nobody", beside the test run's own (private) temporary folder.
  QTemporaryDir open =
      ::geteuid() == 0 ? QTemporaryDir(QStringLiteral("/tmp/qiv-plain-reader-XXXXXX")) : QTemporaryDir();
  ASSERT_TRUE(open.isValid());
  const QFileDevice::Permissions passable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                            QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther;
  // A temporary folder is private to its owner at first, so "nobody" could not even reach the
  // archive in it.
  ASSERT_TRUE(QFile::setPermissions(open.path(), passable));
  const QDir root(open.path());
  const QString into = root.filePath(QStringLiteral("out"));
  ASSERT_TRUE(root.mkdir(QStringLiteral("out")));
  // The unpacking is done by the plain reader too, so others need the right to write here.
  ASSERT_TRUE(QFile::setPermissions(into, passable | QFileDevice::WriteGroup | QFileDevice::WriteOther));

  // Two names hold Persian letters in a folder or a file name, so the encoding of names is tested
  // along with the modes.
  const QMap<QString, QByteArray> expected{
      {QStringLiteral("files/patients/p1/radiographs/r1.dcm"), randomBytes(3000)},
      {QStringLiteral("files/patients/\u0646\u06cc\u0645\u0627/\u0639\u06a9\u0633.png"), randomBytes(7)},
      {QStringLiteral("files.json"), QByteArray(R"({"files": [], "missing": []})")},
      {QStringLiteral("clinic-data.json"), QByteArray(R"({"schema": "qiv.clinic-export/v1"})")},
  };
  const QString part = root.filePath(QStringLiteral("export.zip"));
  {
    ClinicExportZip zip(part, at_);
    int n = 0;
    for (auto e = expected.cbegin(); e != expected.cend(); ++e) {
      // JSON goes in from memory and the rest from files, so the modes of both ways of adding are
      // checked. The sources are named "0", "1" and so on, since the entry names contain slashes.
      if (e.key().endsWith(u".json")) zip.addBytes(e.key(), e.value());
      else ASSERT_TRUE(zip.addFile(e.key(), writeExportFile(dir_, QString::number(n++), e.value())));
    }
    zip.finish();
  }

  // Info-ZIP's long listing: each entry's mode and its time, to the second.
  const PlainRun listing = runAsPlainReader(unzip, {QStringLiteral("-Z"), QStringLiteral("-T"), part});
  ASSERT_EQ(listing.exit, 0) << listing.err.toStdString();
  // Takes three parts from a listing line: the ten characters of the mode, the time as
  // yyyymmdd.hhmmss, and the name.
  static const QRegularExpression line(QStringLiteral(R"(^(\S{10})\s.*\s(\d{8}\.\d{6})\s+(\S.*)$)"));
  QStringList listed;
  for (const QString& text : QString::fromUtf8(listing.out).split(u'\n', Qt::SkipEmptyParts)) {
    const QRegularExpressionMatch m = line.match(text);
    // The heading and the totals do not have this shape and are passed over. The count after the
    // loop catches the case where the entries are passed over as well.
    if (!m.hasMatch()) continue;
    listed << m.captured(3);
    EXPECT_EQ(m.captured(1), QStringLiteral("-rw-r--r--")) << text.toStdString();
    EXPECT_EQ(QDateTime::fromString(m.captured(2), QStringLiteral("yyyyMMdd.HHmmss")), at_) << text.toStdString();
  }
  EXPECT_EQ(listed.size(), expected.size()) << listing.out.toStdString();

  const PlainRun unpacked = runAsPlainReader(unzip, {QStringLiteral("-q"), part, QStringLiteral("-d"), into});
  ASSERT_EQ(unpacked.exit, 0) << unpacked.err.toStdString();
  for (auto e = expected.cbegin(); e != expected.cend(); ++e) {
    // Read back by a separate plain process, since this one may be root and could open the file in
    // spite of a wrong mode.
    const PlainRun read = runAsPlainReader(cat, {QDir(into).filePath(e.key())});
    EXPECT_EQ(read.exit, 0) << e.key().toStdString() << ": " << read.err.toStdString();
    EXPECT_EQ(read.out, e.value()) << e.key().toStdString();
  }
}

TEST_F(ClinicExportZipTest, AnArchiveWithOnlyTheTwoJsonEntriesReadsBack) {
  const QString part = dir_.filePath(QStringLiteral("empty.part"));
  ClinicExportZip zip(part, at_);
  zip.addBytes(QStringLiteral("files.json"), QByteArray(R"({"files": [], "missing": []})"));
  zip.addBytes(QStringLiteral("clinic-data.json"), QByteArray("{}"));
  zip.finish();
  // The writer still exists here, so finish() alone must have completed the file on disk.
  EXPECT_EQ(namesOf(readZip(part)), (QStringList{"files.json", "clinic-data.json"}));
}

TEST_F(ClinicExportZipTest, ATakenNameGetsTheNextFreeNumberBeforeItsExtension) {
  const QString part = dir_.filePath(QStringLiteral("dupes.part"));
  // One source for all entries: the number depends on the wanted name and not on the content.
  const QString source = writeExportFile(dir_, "s", "x");
  QStringList taken;
  {
    ClinicExportZip zip(part, at_);
    for (const char* wanted :
         {"files/p/r_1.png", "files/p/r_1.png", "files/p/r_1.png", "files/p/scan", "files/p/scan", "files/p/r_1~2.png"})
      taken << zip.addFile(QString::fromLatin1(wanted), source)->path;
    zip.finish();
  }
  // The last name asked for, "r_1~2.png", was already handed out to the second file. It counts as
  // an ordinary name and gets its own number, "r_1~2~2.png". "scan" has no extension, so its
  // number goes at the end.
  const QStringList expected{"files/p/r_1.png", "files/p/r_1~2.png", "files/p/r_1~3.png",
                             "files/p/scan",    "files/p/scan~2",    "files/p/r_1~2~2.png"};
  EXPECT_EQ(taken, expected);
  EXPECT_EQ(namesOf(readZip(part)), expected);
}

TEST_F(ClinicExportZipTest, ASourceThatCannotBeOpenedIsNotAddedAndTheArchiveGoesOn) {
  const QString part = dir_.filePath(QStringLiteral("missing.part"));
  ClinicExportZip zip(part, at_);
  // A source that is not there gives an empty result and no exception, so one lost picture does
  // not cost the whole export.
  EXPECT_FALSE(zip.addFile(QStringLiteral("files/p/gone.png"), dir_.filePath(QStringLiteral("not-there"))));
  // Asks for the same name again and must get it without a number.
  ASSERT_TRUE(zip.addFile(QStringLiteral("files/p/gone.png"), writeExportFile(dir_, "here", "ok")));
  zip.finish();
  const auto entries = readZip(part);
  ASSERT_EQ(namesOf(entries), QStringList{"files/p/gone.png"}) << "the failed add took no name";
  EXPECT_EQ(entries[0].bytes, QByteArray("ok"));
}

struct HostileName {
  const char16_t* wanted;
  const char16_t* stored;
};

TEST_F(ClinicExportZipTest, NamesThatWouldLeaveTheArchiveStayInsideIt) {
  // Backslashes count as separators, empty segments and those of dots and spaces are dropped, a
  // colon becomes an underscore, and control characters vanish. If nothing is left, the name is
  // "_". Letters of other scripts and inner spaces stay as they are.
  const HostileName cases[] = {
      {u"../../etc/passwd", u"etc/passwd"},
      {u"/etc/cron.d/x", u"etc/cron.d/x"},
      {u"files\\..\\..\\boot.ini", u"files/boot.ini"},
      {u"C:\\Windows\\system32\\x.dll", u"C_/Windows/system32/x.dll"},
      {u"files/./p//r.png", u"files/p/r.png"},
      {u"files/.../x", u"files/x"},
      {u"files/.. /x", u"files/x"},
      {u"files/a\u0001b\nc.png", u"files/abc.png"},
      {u"files/report.pdf:secret", u"files/report.pdf_secret"},
      {u"../", u"_"},
      {u"", u"_"},
      {u"files/patients/\u0646\u06cc\u0645\u0627/\u0639\u06a9\u0633 \u06f1.png",
       u"files/patients/\u0646\u06cc\u0645\u0627/\u0639\u06a9\u0633 \u06f1.png"},
  };
  const QString part = dir_.filePath(QStringLiteral("hostile.part"));
  const QString source = writeExportFile(dir_, "s", "payload");
  {
    ClinicExportZip zip(part, at_);
    for (const HostileName& c : cases) {
      const QString wanted = QString::fromUtf16(c.wanted);
      EXPECT_EQ(safeZipEntryPath(wanted), QString::fromUtf16(c.stored)) << wanted.toStdString();
      // Two cases end as "files/x" and two as "_", so the archive itself holds numbered names for
      // the second of each. The exact names are therefore compared on the function above.
      zip.addFile(wanted, source);
    }
    zip.finish();
  }
  // Checks the stored names as a reader meets them, after both the cleaning and the numbering.
  for (const ReadEntry& e : readZip(part)) {
    EXPECT_FALSE(e.name.startsWith(u'/')) << e.name.toStdString();
    EXPECT_FALSE(e.name.contains(u'\\')) << e.name.toStdString();
    EXPECT_FALSE(e.name.contains(u':')) << e.name.toStdString();
    for (const QString& segment : e.name.split(u'/'))
      EXPECT_TRUE(!segment.isEmpty() && segment != u"." && segment != u"..") << e.name.toStdString();
  }
  // Unpacked for real, every file lands inside the folder it was unpacked into.
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("unzip"));
  if (tool.isEmpty()) return;
  // Two levels below "deep", so a name with two steps up would land in "deep/etc", still inside
  // the scratch folder where it can be looked for.
  const QString into = dir_.filePath(QStringLiteral("deep/one/two"));
  QDir().mkpath(into);
  QProcess unzip;
  unzip.start(tool, {QStringLiteral("-q"), part, QStringLiteral("-d"), into});
  ASSERT_TRUE(unzip.waitForFinished(test::safetyNetMs(60000)));
  // Info-ZIP also exits with a number other than 0 for a mere warning, such as a name it had to
  // correct itself.
  EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardError().toStdString();
  EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("deep/etc/passwd"))));
  EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("deep/one/files/boot.ini"))));
  // The files must arrive at their cleaned places. A reader that skipped them would satisfy the
  // checks above.
  EXPECT_TRUE(QFile::exists(QDir(into).filePath(QStringLiteral("files/boot.ini"))));
  EXPECT_TRUE(QFile::exists(QDir(into).filePath(QStringLiteral("etc/passwd"))));
}

TEST_F(ClinicExportZipTest, AFullDiskFailsTheWriteAsNoSpaceAndLeavesNoPartialFile) {
  if (!QFile::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full here";
  // The part file is a link to a device that refuses every write as full;
  // the writer removes the link itself, never what it points at.
  const QString part = dir_.filePath(QStringLiteral("full.part"));
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), part));
  // 300 KiB of incompressible bytes, so there is real data to write and not just a few bytes that
  // might wait in a buffer.
  const QString source = writeExportFile(dir_, "big", randomBytes(300 * 1024));
  bool thrown = false;
  try {
    // Each step is inside the try, as the refusal may show at any of them, depending on when
    // buffered bytes are written out.
    ClinicExportZip zip(part, at_);
    zip.addFile(QStringLiteral("files/p/r.dcm"), source);
    zip.addBytes(QStringLiteral("clinic-data.json"), QByteArray("{}"));
    zip.finish();
  } catch (const ClinicExportWriteError& error) {
    thrown = true;
    EXPECT_TRUE(isNoSpace(error)) << error.what();
    EXPECT_EQ(error.osError(), ENOSPC);
  }
  EXPECT_TRUE(thrown) << "a write the disk refused was reported as done";
  // exists() follows a link to its target, so the link itself is asked about as well.
  EXPECT_FALSE(QFileInfo(part).isSymLink() || QFile::exists(part));
  // The tests may run as root, who could really delete the device.
  EXPECT_TRUE(QFile::exists(QStringLiteral("/dev/full")));
}

TEST_F(ClinicExportZipTest, AnArchiveThatCannotBeCreatedThrowsAndMakesNothing) {
  // A plain file where a folder is needed fails for root too, which a folder without rights would
  // not.
  const QString notAFolder = writeExportFile(dir_, "plain", "x");
  const QString part = notAFolder + QStringLiteral("/export.part");
  try {
    ClinicExportZip zip(part, at_);
    ADD_FAILURE() << "opened an archive under a plain file";
  } catch (const ClinicExportWriteError& error) {
    EXPECT_FALSE(isNoSpace(error));
    // The system's error number must come along, since isNoSpace tells a full disk from other
    // failures by it.
    EXPECT_NE(error.osError(), 0);
  }
  EXPECT_FALSE(QFile::exists(part));
}

TEST_F(ClinicExportZipTest, AnUnfinishedArchiveIsRemovedWhenAbandonedOrDropped) {
  const QString source = writeExportFile(dir_, "s", randomBytes(1000));
  const QString dropped = dir_.filePath(QStringLiteral("dropped.part"));
  {
    ClinicExportZip zip(dropped, at_);
    zip.addFile(QStringLiteral("files/p/r.png"), source);
    // The file is there while the writer lives, so its absence after the block is the destructor's
    // work.
    EXPECT_TRUE(QFile::exists(dropped));
  }
  EXPECT_FALSE(QFile::exists(dropped));
  const QString abandoned = dir_.filePath(QStringLiteral("abandoned.part"));
  ClinicExportZip zip(abandoned, at_);
  zip.addFile(QStringLiteral("files/p/r.png"), source);
  zip.abandon();
  EXPECT_FALSE(QFile::exists(abandoned));
  // After abandon() a further write must fail loudly. It must not create the file again, which the
  // last line checks.
  EXPECT_THROW(zip.addBytes(QStringLiteral("late.json"), QByteArray("{}")), ClinicExportWriteError);
  EXPECT_FALSE(QFile::exists(abandoned));
}

// The export's name carries the clinic's day and time, not the device's
// zone's: late on Dec 31 in UTC is already the next morning in Tehran.
TEST(ClinicExportName, TheStampIsOnTheClinicsWallClock) {
  // The configuration is shared by the whole test program. It is cleared at the end so that later
  // tests do not inherit Tehran's time.
  ClinicConfig& config = ClinicConfig::instance();
  ClinicSettings settings;
  settings.defaultTimezone = QStringLiteral("Asia/Tehran");
  config.apply(settings);
  // Tehran is three and a half hours ahead of UTC: 22:15:30 on Dec 31, 2026 becomes 01:45:30 on
  // Jan 1, 2027, so day, month and year all change.
  EXPECT_EQ(ClinicDataExport::exportFilename(QStringLiteral("c1"), DateTime::utc(2026, 12, 31, 22, 15, 30),
                                             QStringLiteral("zip")),
            QStringLiteral("clinic-export-c1-20270101-014530.zip"));
  config.clear();
}

TEST(ClinicExportNoSpace, TheThreeDiskFullNumbersOnly) {
  for (const int code : {28, 39, 112}) EXPECT_TRUE(isNoSpace(code)) << code;
  // 27 and 113 lie right beside accepted numbers, so a check by range would be caught.
  for (const int code : {0, 5, 13, 27, 113}) EXPECT_FALSE(isNoSpace(code)) << code;
  // The text does not count: an exception that says "disk full" but carries no such number is not
  // taken for one.
  EXPECT_FALSE(isNoSpace(AppException(QStringLiteral("disk full"))));
  // The reverse case: the text says nothing and the number 28 decides.
  EXPECT_TRUE(isNoSpace(ClinicExportWriteError(QStringLiteral("x"), 28)));
}

}  // namespace
}  // namespace qiv
