/*
 * Runs PdfExport against a temporary folder, a fixed clock and an opener that only records, so
 * file names are predictable and no viewer starts. A producer coroutine yields the bytes or the
 * document; the exporter then writes the file, hands its path to the opener and puts a notice with
 * buttons in a window. The tests follow that path from naming through saving and failure to the
 * notice.
 */
#include "uikit/pdf/pdf_export.h"
#include "core/errors/backend_errors.h"
#include "pdf_readback.h"
#include "support/backend/run_task.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_text.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QWidget>

using namespace qiv;

namespace {

// Keeps the two kinds of request in separate lists, so a test can tell which one was made. The
// answer is the result of both calls; false plays a system that can't open the file.
class RecordingOpener : public FileOpener {
 public:
  bool open(const QString& path) override {
    opened.append(path);
    return answer;
  }
  bool showInFolder(const QString& path) override {
    shown.append(path);
    return answer;
  }
  QStringList opened;
  QStringList shown;
  bool answer = true;
};

// The app's language, as the app keeps it (the default locale), for one case.
class AppLanguageForTest {
 public:
  explicit AppLanguageForTest(const QLocale& language) { QLocale::setDefault(language); }
  ~AppLanguageForTest() { QLocale::setDefault(before_); }
  AppLanguageForTest(const AppLanguageForTest&) = delete;
  AppLanguageForTest& operator=(const AppLanguageForTest&) = delete;

 private:
  // Built before the constructor body runs, so it takes the default locale of that moment, the one
  // the destructor brings back.
  QLocale before_;
};

// Month, day, hour, minute and second are each one digit, so the stamp 20240305-090703 shows the
// zero padding.
const QDateTime kNoon(QDate(2024, 3, 5), QTime(9, 7, 3));

class PdfExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    // A folder name a command interpreter would read as commands and variables.
    downloads_ = root_.filePath(QStringLiteral("Down & loads ^x %PATH% ; $(id)"));
    documents_ = root_.filePath(QStringLiteral("Documents"));
    exporter_.setFileOpener(opener_);
    exporter_.setFolders([this] { return downloads_; }, [this] { return documents_; });
    exporter_.setClock([] { return kNoon; });
  }

  // The closure keeps its own copy of the data, and the coroutine reads it without suspending, so
  // the closure needn't live past the call.
  static PdfExport::BytesProducer bytes(QByteArray data) {
    return [data]() -> QCoro::Task<QByteArray> { co_return data; };
  }

  QTemporaryDir root_;
  QString downloads_;
  QString documents_;
  std::shared_ptr<RecordingOpener> opener_ = std::make_shared<RecordingOpener>();
  // The last member is destroyed first, while the folder paths its callbacks read through this
  // still exist.
  PdfExport exporter_;
};

}  // namespace

TEST(PdfExportNameTest, DownloadFilename) {
  struct Case {
    QString stem;
    QDateTime time;
    QString name;
  };
  // A run of characters other than ASCII letters, digits, underscores and hyphens becomes one
  // underscore: ": " in the first case, "../../" in the last, the whole Persian stem in the third.
  // Outer spaces are dropped, and a stem with nothing left becomes "document". The year isn't
  // padded: 987 gives 9870102.
  const QList<Case> cases = {
      {QStringLiteral("Treatment plan: x/2"), kNoon, QStringLiteral("Treatment_plan_x_2-20240305-090703.pdf")},
      {QStringLiteral("   "), kNoon, QStringLiteral("document-20240305-090703.pdf")},
      {QStringLiteral("طرح درمان"), kNoon, QStringLiteral("_-20240305-090703.pdf")},
      {QStringLiteral(" rx_note-7 "), QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)),
       QStringLiteral("rx_note-7-20251231-235959.pdf")},
      {QStringLiteral("old"), QDateTime(QDate(987, 1, 2), QTime(0, 0, 0)), QStringLiteral("old-9870102-000000.pdf")},
      {QStringLiteral("../../etc/passwd"), kNoon, QStringLiteral("_etc_passwd-20240305-090703.pdf")},
  };
  for (const Case& c : cases) EXPECT_EQ(PdfExport::downloadFilename(c.stem, c.time), c.name) << c.stem.toStdString();
}

// The fixture only names the folder, so finding the file also shows that the export creates it.
TEST_F(PdfExportTest, SavesInDownloadsAndOpensThePathAsItIs) {
  const QString path = test::runTask(exporter_.presentBytes(bytes("%PDF-1.4 one"), QStringLiteral("Statement")));
  EXPECT_EQ(path, QDir(downloads_).filePath(QStringLiteral("Statement-20240305-090703.pdf")));
  QFile saved(path);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), QByteArray("%PDF-1.4 one"));
  // The opener gets the whole path, unquoted and unchanged.
  EXPECT_EQ(opener_->opened, QStringList{path});
}

TEST_F(PdfExportTest, SameNameInTheSameSecondGetsACounter) {
  const QString first = test::runTask(exporter_.presentBytes(bytes("first"), QStringLiteral("Receipt")));
  const QString second = test::runTask(exporter_.presentBytes(bytes("second"), QStringLiteral("Receipt")));
  const QString third = test::runTask(exporter_.presentBytes(bytes("third"), QStringLiteral("Receipt")));
  EXPECT_TRUE(first.endsWith(QStringLiteral("/Receipt-20240305-090703.pdf")));
  EXPECT_TRUE(second.endsWith(QStringLiteral("/Receipt-20240305-090703-2.pdf")));
  EXPECT_TRUE(third.endsWith(QStringLiteral("/Receipt-20240305-090703-3.pdf")));
  // Read only after the third save, so a save that overwrote an earlier file would show.
  for (const auto& [path, content] : {std::pair{first, "first"}, {second, "second"}, {third, "third"}}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(content));
  }
}

TEST_F(PdfExportTest, WithoutDownloadsFolderSavesInDocuments) {
  exporter_.setFolders([] { return QString(); }, [this] { return documents_; });
  const QString path = test::runTask(exporter_.presentBytes(bytes("x"), QStringLiteral("Claim")));
  EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(documents_).absoluteFilePath());
}

TEST_F(PdfExportTest, OpenFailureStillSaves) {
  // The opener reports failure, but presentBytes must still return the path and leave the file in
  // place.
  opener_->answer = false;
  const QString path = test::runTask(exporter_.presentBytes(bytes("x"), QStringLiteral("Plan")));
  EXPECT_TRUE(QFile::exists(path));
}

TEST_F(PdfExportTest, SlowOrFailingBuildWritesNothing) {
  exporter_.setTimeLimit(std::chrono::milliseconds(50));
  // Takes 100 ms against a limit of 50, so the export gives up while the build is still running.
  auto slow = []() -> QCoro::Task<QByteArray> {
    QTimer timer;
    timer.start(std::chrono::milliseconds(100));
    co_await timer;
    co_return QByteArray("late");
  };
  auto failing = []() -> QCoro::Task<QByteArray> {
    throw AppException(QStringLiteral("layout failed"));
    // Never reached, but co_return makes the lambda a coroutine: the exception is kept in the task
    // and thrown where it is awaited, not at the call.
    co_return QByteArray();
  };
  EXPECT_THROW(test::runTask(exporter_.presentBytes(slow, QStringLiteral("Report"))), TimeoutException);
  EXPECT_THROW(test::runTask(exporter_.presentBytes(failing, QStringLiteral("Report"))), AppException);
  // Let the slow build finish: its late result is dropped, not saved.
  QTimer done;
  // The slow build began about 50 ms earlier at least, so another 150 ms carries past its end at
  // 100.
  done.start(std::chrono::milliseconds(150));
  QCoro::waitFor(qCoro(done).waitForTimeout());
  EXPECT_TRUE(QDir(downloads_).entryList(QDir::Files).isEmpty());
  EXPECT_TRUE(opener_->opened.isEmpty());
}

TEST_F(PdfExportTest, PresentsABuiltDocument) {
  auto build = []() -> QCoro::Task<std::shared_ptr<PdfDocument>> {
    auto document = std::make_shared<PdfDocument>(PdfFonts::theme(), Qt::LeftToRight);
    document->add(pdfStoredText(QStringLiteral("Treatment plan for Sara"), false));
    co_return document;
  };
  const QString path = test::runTask(exporter_.present(build, QStringLiteral("Treatment plan")));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const test::PdfReadback back(file.readAll());
  EXPECT_EQ(back.pageCount(), 1);
  EXPECT_TRUE(back.text().contains(QStringLiteral("Treatment plan for Sara")));
}

// The saved file is told in a notice of the window, whose buttons open it or
// show its folder.
TEST_F(PdfExportTest, ASavedPdfIsToldWithOpenAndShowInFolder) {
  const struct {
    bool fa;
    QString open, show;
  } cases[] = {
      {false, QStringLiteral("Open"), QStringLiteral("Show in folder")},
      {true, QStringLiteral("باز کردن"), QStringLiteral("نمایش در پوشه")},
  };
  for (const auto& c : cases) {
    QWidget window;
    // The notice takes its language from the window's locale; the export call itself names none.
    if (c.fa) window.setLocale(QLocale(QLocale::Persian, QLocale::Iran));
    window.resize(800, 600);
    window.show();
    // The callback refers to this round's window, which dies with the loop body. Each round sets a
    // new one before exporting, and the last is cleared after the loop.
    exporter_.setNoticeHost([&window] { return &window; });
    opener_->opened.clear();
    opener_->shown.clear();
    const QString path = test::runTask(exporter_.presentBytes(bytes("%PDF-1.4"), QStringLiteral("odontogram")));
    NoticeCard* card = SnackBarHost::of(&window)->current();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->request().message, PdfExport::savedText(path, c.fa));
    // The file name stands whole on one line, isolated from the sentence:
    // no line breaks inside it, at its hyphens least of all.
    const QString message = card->request().message;
    // U+2066 and U+2069 open and close a left-to-right isolate, which keeps the Latin file name in
    // order inside the Persian sentence.
    const qsizetype from = message.indexOf(QChar(0x2066)), to = message.indexOf(QChar(0x2069));
    ASSERT_TRUE(from >= 0 && to > from) << message.toStdString();
    const QString name = message.mid(from + 1, to - from - 1);
    // U+2060 is the word joiner, which forbids a line break without showing. Removing it from a
    // copy must give the real file name.
    EXPECT_EQ(QString(name).remove(QChar(0x2060)), QFileInfo(path).fileName());
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, name);
    // The end of the name is a boundary too and is allowed; -1 means none are left.
    for (qsizetype at = lines.toNextBoundary(); at > 0 && at < name.size(); at = lines.toNextBoundary())
      ADD_FAILURE() << "a line may break the name at " << at << ": " << name.toStdString();
    auto* open = qobject_cast<OrvaneButton*>(card->actionButton());
    auto* show = qobject_cast<OrvaneButton*>(card->secondActionButton());
    ASSERT_TRUE(open && show);
    EXPECT_EQ(open->text(), c.open);
    EXPECT_EQ(show->text(), c.show);
    EXPECT_EQ(opener_->opened, QStringList{path});  // handed over once at saving
    QTest::mouseClick(show, Qt::LeftButton);
    EXPECT_EQ(opener_->shown, QStringList{path});
    EXPECT_EQ(opener_->opened, QStringList{path});
  }
  exporter_.setNoticeHost({});
}

// With no window of the app active (the user went to the viewer the file
// opened in, or to another program while it was built), the notice waits in
// the app's main window, in the app's language.
TEST_F(PdfExportTest, WithNoWindowActiveTheNoticeGoesToTheMainWindowInTheAppsLanguage) {
  for (const bool fa : {false, true}) {
    SCOPED_TRACE(fa ? "Persian" : "English");
    // Declared before the windows, so they are created in this language and gone before the old
    // default returns.
    const AppLanguageForTest language(fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English));
    QMainWindow shell;
    shell.resize(800, 600);
    shell.show();
    // The window last active goes, and none of the app's is active after it.
    QWidget elsewhere;
    elsewhere.show();
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == &elsewhere; }));
    // Hiding the active window leaves the shell visible but inactive. Activation changes arrive
    // through the event loop, so each one is waited for.
    elsewhere.hide();
    ASSERT_TRUE(test::waitUntil([] { return QApplication::activeWindow() == nullptr; }));
    const QString path = test::runTask(exporter_.presentBytes(bytes("%PDF-1.4"), QStringLiteral("statement")));
    NoticeCard* card = SnackBarHost::of(&shell)->current();
    ASSERT_NE(card, nullptr) << "no notice told where the file went";
    EXPECT_EQ(card->request().message, PdfExport::savedText(path, fa));
  }
}
