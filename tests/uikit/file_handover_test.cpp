/*
 * Drives FileHandover and AppShareDir against real files in a temporary folder. Bytes to be saved
 * wait in the share folder, are placed at a target, and the target's path then goes to an opener
 * that only records it. The fixture supplies the folders and the save dialog's answer through
 * callbacks, so a test steers a call by setting fields first. Afterwards the tests look at what
 * lies at the target, what is left in the share folder and which paths were opened. Mode bits and
 * links are checked only where the system is not Windows.
 */
#include "uikit/files/file_handover.h"
#include "core/errors/app_exception.h"
#include "core/files/app_share_dir.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace qiv;

namespace {

// Stands in for the system's opener: it keeps the paths in the order they were asked for, repeats
// included, and launches nothing. Setting answer to false plays a system that could not open the
// file.
class RecordingOpener : public FileOpener {
 public:
  bool open(const QString& path) override {
    opened << path;
    return answer;
  }
  QStringList opened;
  bool answer = true;
};

// A file that cannot be opened and an empty one both come back as an empty array, so a comparison
// proves that the file exists only when the expected bytes are not empty.
QByteArray contents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

#ifndef Q_OS_WIN
// The mode bits as the system keeps them (QFile's permissions fold owner and user together).
int modeOf(const QString& path) {
  // lstat looks at a link itself and not at what it points to. The -1 for a failed call equals no
  // masked mode, so a missing file fails a comparison with 0600.
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  // The mask drops the file type and the special bits: a regular file's 0100600 becomes 0600.
  return int(st.st_mode & 0777);
}
#endif

// The callbacks given to handover_ capture the fixture and read its fields at each call, so a test
// may change downloads_, documents_ or chosen after SetUp and the same handover_ sees it. root_ is
// declared first and therefore destroyed last, after the objects that work inside it.
class FileHandoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test works on paths under a
    // folder that was not made.
    ASSERT_TRUE(root_.isValid());
    // A folder name a command interpreter would read as commands and variables.
    downloads_ = root_.filePath(QStringLiteral("Down & loads ^x %PATH% ; $(id)"));
    documents_ = root_.filePath(QStringLiteral("Documents"));
    // Neither support nor share is made here. The tests rely on AppShareDir to make both levels
    // when the folder is first asked for.
    sharePath_ = root_.filePath(QStringLiteral("support/share"));
    share_ = std::make_shared<AppShareDir>([this] { return sharePath_; });
    FileHandover::Places places;
    places.downloads = [this] { return downloads_; };
    places.documents = [this] { return documents_; };
    // Plays the save dialog. It runs in the middle of the call under test, which is the one moment
    // when the waiting file can be seen, so the state of the share folder is recorded here and
    // compared after the call returns.
    places.askWhere = [this](const QString& suggested) -> std::optional<QString> {
      asked << suggested;
      waitingWhileAsked = QDir(sharePath_).entryList(QDir::Files | QDir::Hidden);
#ifndef Q_OS_WIN
      // Modes are added to the list, while waitingWhileAsked is replaced at each question. A test
      // that asks twice would find the modes of both rounds here.
      for (const QString& name : waitingWhileAsked) waitingModes << modeOf(QDir(sharePath_).filePath(name));
      folderModeWhileAsked = modeOf(sharePath_);
#endif
      return chosen;
    };
    handover_ = std::make_unique<FileHandover>(share_, opener_, places);
  }

  // Hidden and system entries are listed too, so a leftover under a dot name counts as left
  // behind. Subfolders are not listed.
  QStringList shareFiles() const { return QDir(sharePath_).entryList(QDir::Files | QDir::Hidden | QDir::System); }

  QTemporaryDir root_;
  QString downloads_, documents_, sharePath_;
  std::shared_ptr<AppShareDir> share_;
  std::shared_ptr<RecordingOpener> opener_ = std::make_shared<RecordingOpener>();
  std::unique_ptr<FileHandover> handover_;
  // Empty until a test sets it, which the dialog callback hands on as a cancelled choice.
  std::optional<QString> chosen;
  QStringList asked, waitingWhileAsked;
  QList<int> waitingModes;
  // Stays at -1 until the dialog callback has run, so it cannot pass for a recorded mode.
  int folderModeWhileAsked = -1;
};

TEST_F(FileHandoverTest, AProducedFileWaitsInTheUsersOwnFolderAndIsGoneOnceSavedWhereTheUserChose) {
  // The folder "chosen" does not exist yet, so the save has to make it before the file can be
  // placed.
  const QString where = root_.filePath(QStringLiteral("chosen/interviews.json"));
  chosen = where;
  const std::optional<QString> saved = handover_->saveAs("{\"format\":1}", QStringLiteral("interviews.json"));

  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, where);
  EXPECT_EQ(contents(where), QByteArray("{\"format\":1}"));
  // The dialog offered the downloads folder's file of that name.
  EXPECT_EQ(asked, QStringList{QDir(downloads_).filePath(QStringLiteral("interviews.json"))});
  // While the user chose, the bytes waited in the share folder, the user's alone.
  ASSERT_EQ(waitingWhileAsked.size(), 1);
#ifndef Q_OS_WIN
  EXPECT_EQ(folderModeWhileAsked, 0700);
  EXPECT_EQ(waitingModes, QList<int>{0600});
  // The file keeps the narrow mode after it leaves the share folder, instead of taking the wider
  // one that the process's umask would usually allow.
  EXPECT_EQ(modeOf(where), 0600);
#endif
  // Handed over: nothing of it is left waiting, and the saved file was opened as it is.
  EXPECT_TRUE(shareFiles().isEmpty());
  EXPECT_EQ(opener_->opened, QStringList{where});
}

TEST_F(FileHandoverTest, ACancelledSaveWritesNothingAndLeavesNothingWaiting) {
  chosen = std::nullopt;
  EXPECT_FALSE(handover_->saveAs("secret", QStringLiteral("interviews.json")));
  // One question and one waiting file show that the bytes were already written when the user
  // cancelled. The empty share folder below is therefore the result of a removal, not of nothing
  // having been written.
  EXPECT_EQ(asked.size(), 1);
  EXPECT_EQ(waitingWhileAsked.size(), 1);
  EXPECT_TRUE(shareFiles().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(QDir(downloads_).filePath(QStringLiteral("interviews.json"))));
  EXPECT_TRUE(opener_->opened.isEmpty());
}

TEST_F(FileHandoverTest, ChoosingFirstAndSavingAfterPlacesTheFileWhereTheUserChose) {
  chosen = std::nullopt;
  EXPECT_FALSE(handover_->chooseTarget(QStringLiteral("a.json")));
  const QString where = root_.filePath(QStringLiteral("picked/a.json"));
  chosen = where;
  const std::optional<QString> target = handover_->chooseTarget(QStringLiteral("a.json"));
  // Fatal on purpose: target is dereferenced below, which is undefined for an empty optional.
  ASSERT_EQ(target, where);
  // Choosing only answers a path. The file appears with saveTo, which also opens it, as saveAs
  // does.
  EXPECT_FALSE(QFileInfo::exists(where));
  EXPECT_EQ(handover_->saveTo("{}", *target), where);
  EXPECT_EQ(contents(where), QByteArray("{}"));
  EXPECT_EQ(opener_->opened, QStringList{where});
  EXPECT_TRUE(shareFiles().isEmpty());
}

TEST_F(FileHandoverTest, DeliveringOneNameTwiceReplacesTheFirstFileAndOpensBoth) {
  const QString first = handover_->deliver("first", QStringLiteral("report.pdf"));
  const QString second = handover_->deliver("second", QStringLiteral("report.pdf"));
  EXPECT_EQ(first, QDir(downloads_).filePath(QStringLiteral("report.pdf")));
  EXPECT_EQ(second, first);
  EXPECT_EQ(contents(second), QByteArray("second"));
  // One file in the folder rules out a numbered second copy beside the replaced one.
  EXPECT_EQ(QDir(downloads_).entryList(QDir::Files).size(), 1);
  // The extra parentheses are needed because the preprocessor would split the braces at the comma
  // and see a third macro argument.
  EXPECT_EQ(opener_->opened, (QStringList{first, first}));
  EXPECT_TRUE(shareFiles().isEmpty());
}

TEST_F(FileHandoverTest, DeliveringANewFileNeverReplacesOneOfTheSameName) {
  const QString first = handover_->deliverNew("1", QStringLiteral("Receipt.pdf"));
  const QString second = handover_->deliverNew("2", QStringLiteral("Receipt.pdf"));
  EXPECT_TRUE(first.endsWith(u"/Receipt.pdf"));
  // The number goes before the extension and starts at 2: with Receipt.pdf taken, the next file is
  // Receipt-2.pdf.
  EXPECT_TRUE(second.endsWith(u"/Receipt-2.pdf"));
  EXPECT_EQ(contents(first), QByteArray("1"));
  EXPECT_EQ(contents(second), QByteArray("2"));
  EXPECT_TRUE(shareFiles().isEmpty());
}

// The return value tells where the file was saved, not whether it opened: with the opener
// answering false, deliver still gives the path and does not throw.
TEST_F(FileHandoverTest, AFailedOpenStillAnswersTheSavedPath) {
  opener_->answer = false;
  const QString path = handover_->deliver("x", QStringLiteral("care-sheet.pdf"));
  EXPECT_EQ(contents(path), QByteArray("x"));
  EXPECT_EQ(opener_->opened, QStringList{path});
}

TEST_F(FileHandoverTest, WithoutDownloadsTheDocumentsFolderTakesItAndWithNeitherTheCallerIsTold) {
  // An empty path plays a system without that folder. The existing handover_ notices because it
  // asks for the folder at each call.
  downloads_.clear();
  EXPECT_EQ(handover_->target(QStringLiteral("a.json")), QDir(documents_).filePath(QStringLiteral("a.json")));
  EXPECT_EQ(contents(handover_->deliver("a", QStringLiteral("a.json"))), QByteArray("a"));
  documents_.clear();
  EXPECT_THROW(handover_->deliver("b", QStringLiteral("b.json")), AppException);
  EXPECT_TRUE(shareFiles().isEmpty());
}

// A file made in the share folder the way a large export is: streamed by the
// program that makes it, with the usual mode.
QString produce(const QString& folder, const QString& name, const QByteArray& bytes) {
  // The file is flushed and closed when out goes out of scope, so the caller gets the path of a
  // complete, closed file. A failed open gives an empty path instead.
  QFile out(QDir(folder).filePath(name));
  if (!out.open(QIODevice::WriteOnly)) return {};
  out.write(bytes);
  return out.fileName();
}

TEST_F(FileHandoverTest, AFileProducedInTheShareFolderIsMovedWhereItGoesReplacingAndIsGoneFromTheShareFolder) {
  const QString produced = produce(share_->get(), QStringLiteral("export.zip.part"), "PK\x03\x04 whole");
  const QString target = handover_->target(QStringLiteral("export.zip"));
  // QFile makes no folders, so the downloads folder must exist before the earlier export can be
  // written into it.
  ASSERT_TRUE(QDir().mkpath(downloads_));
  {
    // The inner scope closes this file before placeProduced runs, so its bytes are on disk and no
    // handle is open on the target when it is replaced.
    QFile earlier(target);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier export");
  }
  EXPECT_EQ(handover_->placeProduced(produced, target), target);
  EXPECT_EQ(contents(target), QByteArray("PK\x03\x04 whole"));
  EXPECT_TRUE(shareFiles().isEmpty());
#ifndef Q_OS_WIN
  // produce leaves the usual mode on the file, so 0600 here means that placing it narrowed the
  // mode.
  EXPECT_EQ(modeOf(target), 0600);
#endif
  // Placed, not opened: the caller opens it when its work is done, through the same list.
  EXPECT_TRUE(opener_->opened.isEmpty());
  EXPECT_TRUE(handover_->handOver(target));
  EXPECT_EQ(opener_->opened, QStringList{target});
}

#ifndef Q_OS_WIN
TEST_F(FileHandoverTest, AProducedFileGoingToAnotherDiskIsCopiedWholeAndGoneFromTheShareFolder) {
  // A memory-backed folder is another file system than the temporary folder on most machines.
  QTemporaryDir other(QStringLiteral("/dev/shm/qiv-handover-XXXXXX"));
  // A move within one file system can be a plain rename, which would not exercise the copy. The
  // test is skipped when the folder cannot be made or lies on the same device as root_.
  if (!other.isValid() || QStorageInfo(other.path()).device() == QStorageInfo(root_.path()).device())
    GTEST_SKIP() << "no second file system to place a file on";
  // 3 * 1048576 + 17 = 3145745 bytes. The odd 17 leave a short last piece, and the distinct first
  // and last bytes below would show a lost beginning or end.
  QByteArray bytes(3 * (1 << 20) + 17, 'z');  // more than one piece of the copy
  bytes[0] = 'P';
  bytes[bytes.size() - 1] = 'K';
  const QString produced = produce(share_->get(), QStringLiteral("big.zip.part"), bytes);
  const QString target = QDir(other.path()).filePath(QStringLiteral("chosen/big.zip"));
  EXPECT_EQ(handover_->placeProduced(produced, target), target);
  EXPECT_EQ(contents(target), bytes);
  EXPECT_EQ(modeOf(target), 0600);
  EXPECT_TRUE(shareFiles().isEmpty());
  // Only the target may lie in its folder, hidden names included, so a temporary file left there
  // by the copy would fail this.
  EXPECT_TRUE(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden).size() == 1);
}
#endif

TEST_F(FileHandoverTest, OnlyAFileOfTheShareFolderIsPlacedAndOneThatCannotBeIsStillGoneFromIt) {
  const QString target = root_.filePath(QStringLiteral("out/export.zip"));
  // Files that are not the app's to move stay where they are.
  const QString outside = produce(root_.path(), QStringLiteral("theirs.zip"), "theirs");
  // get() makes the share folder, after which the test can use sharePath_ directly.
  ASSERT_TRUE(QDir().mkpath(QDir(share_->get()).filePath(QStringLiteral("nested"))));
  const QString nested = produce(QDir(sharePath_).filePath(QStringLiteral("nested")), QStringLiteral("n.zip"), "n");
  QStringList refused{outside, nested, QDir(sharePath_).filePath(QStringLiteral("../theirs.zip")),
                      QDir(sharePath_).filePath(QStringLiteral("missing.zip"))};
#ifndef Q_OS_WIN
  const QString link = QDir(sharePath_).filePath(QStringLiteral("link.zip"));
  // The link lies directly in the share folder but leads to a file outside it, so the place of its
  // name alone must not be enough for it to be accepted.
  ASSERT_TRUE(QFile::link(outside, link));
  refused << link;
#endif
  // The target is checked after each path, so a failure names the path that let something through.
  // The checks after the loop show that a refusal also leaves the refused files unchanged.
  for (const QString& path : refused) {
    EXPECT_THROW(handover_->placeProduced(path, target), AppException) << path.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target)) << path.toStdString();
  }
  EXPECT_EQ(contents(outside), QByteArray("theirs"));
  EXPECT_EQ(contents(nested), QByteArray("n"));

  // A place that cannot take it (a folder of that name): the caller is told,
  // and the produced file does not stay behind.
  ASSERT_TRUE(QDir().mkpath(target));
  const QString produced = produce(sharePath_, QStringLiteral("export.zip.part"), "PK");
  EXPECT_THROW(handover_->placeProduced(produced, target), AppException);
  EXPECT_FALSE(QFileInfo::exists(produced));
  EXPECT_TRUE(QFileInfo(target).isDir());
  EXPECT_TRUE(opener_->opened.isEmpty());
}

// The last extension decides, whatever its case: REPORT.PDF opens, while report.pdf.exe counts as
// exe and does not. A name with no extension, or with nothing after its dot, is not opened either.
TEST_F(FileHandoverTest, OnlyDocumentsAndPicturesGoToTheSystemsProgramNeverAProgramOrScript) {
  struct Case {
    const char* name;
    bool opens;
  };
  const Case cases[] = {{"report.pdf", true},     {"REPORT.PDF", true},      {"interviews.json", true},
                        {"rows.csv", true},       {"plan.png", true},        {"export.zip", true},
                        {"setup.exe", false},     {"report.pdf.exe", false}, {"run.sh", false},
                        {"start.bat", false},     {"a.cmd", false},          {"x.ps1", false},
                        {"x.js", false},          {"app.desktop", false},    {"link.lnk", false},
                        {"installer.msi", false}, {"no-extension", false},   {"report.", false}};
  for (const Case& c : cases)
    EXPECT_EQ(FileHandover::opensWithSystemProgram(QString::fromLatin1(c.name)), c.opens) << c.name;

  // An executable produced by mistake stays saved and is never opened.
  const QString path = handover_->deliver("MZ", QStringLiteral("tool.exe"));
  EXPECT_EQ(contents(path), QByteArray("MZ"));
  EXPECT_FALSE(handover_->handOver(path));
  // Covers both chances to open the file, the one inside deliver and the explicit handOver.
  EXPECT_TRUE(opener_->opened.isEmpty());
}

TEST_F(FileHandoverTest, TheShareFolderIsLocatedWithoutBeingMadeAndMadeTheUsersAloneWhenAskedFor) {
  EXPECT_EQ(share_->locate(), sharePath_);
  EXPECT_FALSE(QFileInfo::exists(sharePath_));
  EXPECT_EQ(share_->get(), sharePath_);
  EXPECT_TRUE(QFileInfo(sharePath_).isDir());
#ifndef Q_OS_WIN
  EXPECT_EQ(modeOf(sharePath_), 0700);
  // A folder left open to others is closed again before anything goes in.
  ASSERT_TRUE(QFile::setPermissions(sharePath_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                    QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                    QFile::ExeOther));
  ASSERT_EQ(modeOf(sharePath_), 0755);
  // write has to restore the folder's mode itself, since get() is not called again after the
  // folder was opened to others.
  const QString file = share_->write(QStringLiteral("copy.png"), "png");
  EXPECT_EQ(modeOf(sharePath_), 0700);
  EXPECT_EQ(modeOf(file), 0600);
#endif
  // The name would lead one level above the share folder. The check after it makes sure that
  // nothing was written there before the refusal.
  EXPECT_THROW(share_->write(QStringLiteral("../escape.png"), "x"), std::runtime_error);
  EXPECT_FALSE(QFileInfo::exists(QDir(sharePath_).filePath(QStringLiteral("../escape.png"))));
  share_->clear();
  EXPECT_TRUE(shareFiles().isEmpty());
}

#ifndef Q_OS_WIN
TEST_F(FileHandoverTest, AShareFolderThatIsALinkIsRefusedAndNothingIsWrittenWhereItPoints) {
  const QString elsewhere = root_.filePath(QStringLiteral("others-tmp"));
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  // A link cannot be made in a folder that does not exist, so the parent of the share folder comes
  // first. The share folder itself must still be missing, because the link takes its name.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(sharePath_).absolutePath()));
  ASSERT_TRUE(QFile::link(elsewhere, sharePath_));

  EXPECT_THROW(share_->get(), std::runtime_error);
  // The same refusal reaches the caller of deliver as an AppException, and the checks below show
  // that the bytes were not sent straight to downloads instead.
  EXPECT_THROW(handover_->deliver("secret", QStringLiteral("report.pdf")), AppException);
  EXPECT_TRUE(QDir(elsewhere).entryList(QDir::Files | QDir::Hidden).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(QDir(downloads_).filePath(QStringLiteral("report.pdf"))));
  // Clearing removes nothing through the link either.
  QFile planted(QDir(elsewhere).filePath(QStringLiteral("theirs.txt")));
  // Planted only now, because the check above needs the linked folder to be empty.
  ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
  planted.close();
  share_->clear();
  EXPECT_TRUE(QFileInfo::exists(planted.fileName()));
}
#endif

}  // namespace
