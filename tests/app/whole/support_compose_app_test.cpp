// The compose page through the app's own wiring: from the help page's New
// message, empty words are refused, the app details are shown before they
// are sent, and a request written offline is stored, opens its thread waiting
// to be sent and reaches the backend with its kind and diagnostics once the
// server is back; a screenshot that cannot go up offline stores nothing and
// stays until it is removed. Screenshots picked online go up to the clinic's
// storage, whole and in order, and show in the thread, where one opens whole.

#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/utils/app_logger.h"
#include "data/sync/sync_engine.h"
#include "presentation/features/help/help_support_page.h"
#include "presentation/features/help/support_compose_page.h"
#include "presentation/features/help/support_diagnostics.h"
#include "presentation/features/help/support_screenshots.h"
#include "presentation/features/help/support_thread_page.h"
#include "presentation/features/radiology/radiology_intake_dialogs.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/backend/support_desk.h"
#include "support/qstring_printer.h"
#include "support/shown_notice.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/remote/r2_image.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <QRawFont>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// The system's open-files dialog answering with the files a test chose.
class ScreenshotDialogs : public FileDialogs {
 public:
  // Returns next as it stands and does not use it up, so a later call gives the same list until
  // the test assigns another. A test must therefore set next before it clicks the add button. The
  // filters of the latest call replace those of the one before.
  QStringList openFiles(const QList<FileDialogFilter>& filters, const std::optional<QString>&) override {
    lastFilters = filters;
    ++opened;
    return next;
  }
  // The folder and save pickers answer with nothing chosen; the tests here pick files through
  // openFiles.
  std::optional<QString> pickFolder() override { return std::nullopt; }
  std::optional<QString> saveFile(const QString&) override { return std::nullopt; }
  QStringList next;
  QList<FileDialogFilter> lastFilters;
  int opened = 0;
};

// A picture of one colour written as a PNG under `name`.
QString writeShot(const QTemporaryDir& dir, const QString& name, QColor colour) {
  // The fixed size leaves the colour as the difference between two shots, so a test that gives
  // each file its own colour can tell by bytes which one arrived.
  QImage image(320, 200, QImage::Format_RGB32);
  image.fill(colour);
  const QString path = dir.filePath(name);
  // The format is named outright because QImage would otherwise take it from the suffix: a file
  // called "settings" has none and still has to be a PNG.
  image.save(path, "PNG");
  return path;
}

// A file that cannot be opened gives an empty array, the same answer as an empty file.
QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Goes straight to the route without passing the help page. A refused navigation gives null, so
// callers assert the result before using it.
SupportComposePage* openCompose(AppHarness& app) {
  if (!app.go(QStringLiteral("/help/new"))) return nullptr;
  return app.pageAs<SupportComposePage>();
}

TEST(WholeAppSupportCompose, ARequestWrittenOfflineOpensItsThreadAndReachesTheDeskWithItsDetails) {
  // Declared before the app, so it is destroyed after it: the picked files stay on disk for as
  // long as the app lives.
  QTemporaryDir files;
  // A plain pointer kept for the test to steer the answers. The registry becomes the owner in the
  // override below, so the test must not delete it, and the override may run only once, as a
  // second run would make a second owner.
  auto* dialogs = new ScreenshotDialogs;
  AppHarness app;
  app.overrides = [dialogs](ServiceRegistry& registry) {
    registry.registerSingleton<FileDialogs>(std::unique_ptr<FileDialogs>(dialogs));
  };
  ASSERT_TRUE(app.start());
  // The notices, labels and status texts below are compared in English, so the language is fixed
  // instead of taken from the machine.
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  app.root()->window()->resize(1280, 900);
  ASSERT_TRUE(app.go(QStringLiteral("/help")));
  auto* help = app.pageAs<HelpSupportPage>();
  ASSERT_NE(help, nullptr);
  auto* write = help->findChild<OrvaneButton*>(QStringLiteral("help.newMessage"));
  ASSERT_NE(write, nullptr);
  ASSERT_TRUE(app.click(write));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/help/new")));
  auto* page = app.pageAs<SupportComposePage>();
  ASSERT_NE(page, nullptr);

  // The text field has not been touched yet, so this send is refused, and the same page goes on
  // being used below.
  page->sendButton()->click();
  EXPECT_TRUE(AppHarness::sawNotice(app.appWindow(), QStringLiteral("Write a few words first.")));

  // What is sent, shown first: scrubbed JSON, left to right, with the log's
  // lines in letters its font draws (their emoji marks left out).
  AppLogger::warning(QStringLiteral("Test"), QStringLiteral("a warning line for the details"));
  page->detailsButton()->click();
  auto* dialog = app.shownDialog<QDialog>();
  ASSERT_NE(dialog, nullptr);
  auto* text = dialog->findChild<QPlainTextEdit*>(QStringLiteral("help.details.text"));
  ASSERT_NE(text, nullptr);
  // The space after the colon is part of the match: the same JSON written compactly, as "v":1,
  // would not be found.
  EXPECT_TRUE(text->toPlainText().contains(u"\"v\": 1"));
  EXPECT_TRUE(text->toPlainText().contains(u"\"locale\": \"en\""));
  EXPECT_EQ(text->layoutDirection(), Qt::LeftToRight);
  EXPECT_TRUE(text->toPlainText().contains(u"a warning line for the details"));
  // A raw font stands for one physical font, without the fallback fonts Qt uses when it draws
  // text, so a character missing from it is noticed even where the screen would show a substitute.
  // Going through UCS-4 checks a character beyond U+FFFF as one code point and not as two
  // surrogate halves.
  const QRawFont drawn = QRawFont::fromFont(text->font());
  for (const char32_t c : text->toPlainText().toUcs4())
    EXPECT_TRUE(c == U'\n' || c == U' ' || drawn.supportsCharacter(c)) << "U+" << std::hex << uint(c);
  dialog->accept();

  // The first function switches language and darkness for each look, the second names the texts to
  // be found in that language.
  shootAndCheckEveryLook(
      QStringLiteral("support_compose_app"), QStringLiteral("compose"), app.root()->window(),
      [&](bool fa, bool dark) { app.setLook(fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("دربارهٔ چیست؟"), QStringLiteral("پیشنهاد"), QStringLiteral("ارسال")}
                  : QStringList{QStringLiteral("What is it about?"), QStringLiteral("Idea"),
                                QStringLiteral("Include app details"), QStringLiteral("Send")};
      });
  // Back to English and light, since the checks below compare English texts.
  app.setLook(false, false);

  app.stopBackend();
  page->kindChip(SupportKind::idea)->click();
  EXPECT_EQ(page->kind(), SupportKind::idea);
  page->textField()->textEdit()->setPlainText(QStringLiteral("Could the day sheet show the lab cases due?"));
  // A screenshot cannot go up while the server is away: nothing is stored, and
  // the words, the kind and the screenshot stay for another try.
  SupportScreenshotsField* shots = page->screenshotsField();
  ASSERT_NE(shots, nullptr);
  dialogs->next = {writeShot(files, QStringLiteral("day-sheet.png"), Qt::darkCyan)};
  shots->addButton()->click();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return shots->shots().size() == 1; }));
  // Cleared so that the notice found next can only come from this send and not from an earlier
  // one.
  clearNotices(page);
  page->sendButton()->click();
  EXPECT_TRUE(AppHarness::sawNotice(app.appWindow(),
                                    QStringLiteral("The screenshots didn't upload. Check the connection and send "
                                                   "again, or remove them to send the words now.")));
  // Work still running could write a ticket after the check, so the app has to come to rest before
  // the empty store means anything.
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
  EXPECT_EQ(app.location(), u"/help/new");
  auto watched = app.registry().get<SupportRepository>().watchThreads();
  // The watch has no value until its first result arrives; the next line dereferences it, so it
  // has to wait.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return watched->value().has_value(); }));
  EXPECT_TRUE(watched->value()->isEmpty()) << "nothing half-sent";
  EXPECT_EQ(page->textField()->textEdit()->toPlainText(), u"Could the day sheet show the lab cases due?");
  EXPECT_EQ(page->kind(), SupportKind::idea);
  EXPECT_EQ(shots->shots().size(), 1);
  EXPECT_TRUE(page->sendButton()->isEnabled());
  // Removed, the words go alone.
  auto* remove = shots->findChild<QAbstractButton*>(QStringLiteral("help.shot.0.remove"));
  // The number in the button's name is the screenshot's position, counted from 0.
  ASSERT_NE(remove, nullptr);
  remove->click();
  EXPECT_TRUE(shots->shots().isEmpty());
  // The backend is still stopped here. With no screenshot left to upload, the words are stored on
  // the device and the route moves on to the new thread.
  page->sendButton()->click();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.location().startsWith(u"/help/requests/"); }));
  ASSERT_TRUE(app.waitSettled());
  auto* thread = app.pageAs<SupportThreadPage>();
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return thread->statusLabel()->text() == u"Waiting to send"; }));
  // What follows the prefix is the ticket's id: "/help/requests/abc" gives "abc". It is the key
  // for the backend's row below.
  const QString ticketId = app.location().mid(QStringLiteral("/help/requests/").size());
  // The compose page went: Back returns to the help page.
  EXPECT_TRUE(app.router().canPop());

  ASSERT_TRUE(app.startBackend());
  runTask(app.registry().get<SyncEngine>().syncNow(), 30s);
  // Polled until the row exists, because the next line dereferences it.
  ASSERT_TRUE(waitUntil([&] { return app.backend().row(QStringLiteral("support_tickets"), ticketId).has_value(); }));
  const Json sent = *app.backend().row(QStringLiteral("support_tickets"), ticketId);
  // A missing key falls back to an empty string, so the check fails with a readable difference
  // instead of an exception.
  EXPECT_EQ(sent.value("kind", std::string()), "idea");
  EXPECT_EQ(sent.value("title", std::string()), "Could the day sheet show the lab cases due?");
  // Has to stop the test when the key is missing: reading an absent key of a const Json with
  // square brackets is undefined.
  ASSERT_TRUE(sent.contains("diagnostics"));
  EXPECT_EQ(sent["diagnostics"].value("v", 0), 1);
  // The system the app runs on.
  EXPECT_EQ(sent["diagnostics"].value("platform", std::string()), supportPlatformName().toStdString());
#ifdef Q_OS_LINUX
  // The check above compares the app with its own function; the literal pins what that function
  // returns on Linux.
  EXPECT_EQ(sent["diagnostics"].value("platform", std::string()), "Linux");
#endif
  ASSERT_TRUE(AppHarness::waitUntil([&] { return thread->statusLabel()->text() != u"Waiting to send"; }));
  // Lets the remaining work end before the app and the temporary folder are destroyed.
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
}

TEST(WholeAppSupportCompose, ScreenshotsGoUpToTheClinicsStorageAndShowInTheThread) {
  QTemporaryDir files;
  auto* dialogs = new ScreenshotDialogs;
  AppHarness app;
  app.overrides = [dialogs](ServiceRegistry& registry) {
    registry.registerSingleton<FileDialogs>(std::unique_ptr<FileDialogs>(dialogs));
  };
  ASSERT_TRUE(app.start());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  app.root()->window()->resize(1280, 900);
  SupportComposePage* page = openCompose(app);
  ASSERT_NE(page, nullptr);
  SupportScreenshotsField* shots = page->screenshotsField();
  ASSERT_NE(shots, nullptr);
  // isVisibleTo asks about the note relative to the field, whatever the state of the window around
  // it. With no screenshot picked the note is hidden; it shows once there are some.
  EXPECT_FALSE(shots->findChild<QWidget*>(QStringLiteral("help.shot.note"))->isVisibleTo(shots));

  // Two files; a name without a dot is a PNG, a capital extension lower case.
  const QString first = writeShot(files, QStringLiteral("Printer.PNG"), Qt::darkBlue);
  const QString second = writeShot(files, QStringLiteral("settings"), Qt::darkRed);
  dialogs->next = {first, second};
  shots->addButton()->click();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return shots->shots().size() == 2; }));
  ASSERT_EQ(dialogs->lastFilters.size(), 1);
  EXPECT_EQ(dialogs->lastFilters[0].label, u"images");
  EXPECT_EQ(dialogs->lastFilters[0].extensions, (QStringList{"png", "jpg", "jpeg", "webp"}));
  EXPECT_EQ(shots->shots()[0].extension, u"png");
  EXPECT_EQ(shots->shots()[1].extension, u"png");
  // The bytes are those of the file itself, so a picture encoded again on the way in would fail
  // here.
  EXPECT_EQ(shots->shots()[0].bytes, bytesOf(first));
  EXPECT_TRUE(shots->findChild<QWidget*>(QStringLiteral("help.shot.note"))->isVisibleTo(shots));
  // With room for one, the first of five picked comes.
  const QString third = writeShot(files, QStringLiteral("third.jpg.png"), Qt::darkGreen);
  // Two are in and three fit, so one place is left. The first path differs in colour from the
  // other four, and the bytes below show that it was the one taken.
  dialogs->next = {third, first, first, first, first};
  shots->addButton()->click();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return shots->shots().size() == 3; }));
  EXPECT_EQ(shots->shots()[2].bytes, bytesOf(third));
  EXPECT_FALSE(shots->addButton()->isVisibleTo(shots)) << "three at most";
  // A file that cannot be read adds nothing and says so.
  shots->findChild<QAbstractButton*>(QStringLiteral("help.shot.2.remove"))->click();
  // Removing the third leaves two, which brings the add button back.
  EXPECT_TRUE(shots->addButton()->isVisibleTo(shots));
  // Nothing was ever written under this name, so the path leads to no file.
  dialogs->next = {files.filePath(QStringLiteral("gone.png"))};
  clearNotices(page);
  shots->addButton()->click();
  EXPECT_TRUE(AppHarness::sawNotice(app.appWindow(), QStringLiteral("That picture couldn't be added.")));
  EXPECT_EQ(shots->shots().size(), 2);

  page->kindChip(SupportKind::problem)->click();
  page->textField()->textEdit()->setPlainText(QStringLiteral("The printer stops halfway through the day sheet."));
  // The first download's card out of the way, and the notice.
  runTask(app.registry().get<SyncEngine>().syncNow(), 30s);
  ASSERT_TRUE(app.waitSettled());
  clearNotices(page);
  shootAndCheckEveryLook(
      QStringLiteral("support_compose_app"), QStringLiteral("compose_screenshots"), app.root()->window(),
      [&](bool fa, bool dark) { app.setLook(fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("افزودن تصویر صفحه"),
                                QStringLiteral(
                                    "تصویرها برای پشتیبانی قیو فرستاده می‌شوند.")}
                  : QStringList{QStringLiteral("Add a screenshot"), QStringLiteral("Screenshots go to Qiv support.")};
      });
  app.setLook(false, false);

  page->sendButton()->click();
  // Waits up to 30000 ms, as both screenshots have to go up before the route changes.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.location().startsWith(u"/help/requests/"); }, 30000));
  ASSERT_TRUE(app.waitSettled());
  const QString ticketId = app.location().mid(QStringLiteral("/help/requests/").size());
  auto* thread = app.pageAs<SupportThreadPage>();
  ASSERT_NE(thread, nullptr);
  runTask(app.registry().get<SyncEngine>().syncNow(), 30s);
  // The desk reads the screenshots the request names, whole and in order.
  SupportDesk desk(app.backend());
  Json sent;
  // Each try overwrites sent, so after the wait it holds the very answer that passed the check.
  ASSERT_TRUE(waitUntil([&] {
    sent = desk.thread(ticketId);
    return sent.value("messages", Json::array()).size() == 1;
  }));
  const Json attachments = sent["messages"][0].value("attachments", Json::array());
  // Guards the two indexed reads below. A request without attachments counts as 0 and stops here.
  ASSERT_EQ(attachments.size(), 2u);
  // Each attachment is a string that serves as the key in the storage. The two files differ in
  // colour, so swapped references would fail both checks.
  EXPECT_EQ(app.backend().storedObject(QString::fromStdString(attachments[0].get<std::string>())), bytesOf(first));
  EXPECT_EQ(app.backend().storedObject(QString::fromStdString(attachments[1].get<std::string>())), bytesOf(second));

  // In the thread: a tile for each, loaded from the storage; one opens whole.
  const QString reference = QString::fromStdString(attachments[0].get<std::string>());
  QWidget* tile = nullptr;
  // The tile is looked up anew on each try, as it may not exist yet, and it counts only when its
  // image has reached the shown phase. After success the pointer is not null, which the lines
  // below rely on.
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] {
        tile = thread->findChild<QWidget*>(QStringLiteral("help.thumb.") + reference);
        auto* image = tile ? tile->findChild<R2Image*>() : nullptr;
        return image && image->phase() == R2Image::Phase::shown;
      },
      30000));
  EXPECT_EQ(tile->accessibleName(), u"Open screenshot");
  clearNotices(thread);
  shootAndCheckEveryLook(
      QStringLiteral("support_compose_app"), QStringLiteral("thread_screenshots"), app.root()->window(),
      [&](bool fa, bool dark) { app.setLook(fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("شما")}
                  : QStringList{QStringLiteral("You"), QStringLiteral("The printer stops halfway")};
      });
  app.setLook(false, false);
  R2Image* shown = tile->findChild<R2Image*>();
  // The click goes to the image inside the tile, at its centre, and has to open the viewer from
  // there.
  QTest::mouseClick(shown, Qt::LeftButton, {}, shown->rect().center());
  auto* viewer = app.shownDialog<QDialog>();
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->objectName(), u"help.thumb.viewer");
  auto* close = viewer->findChild<QAbstractButton*>(QStringLiteral("help.thumb.close"));
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->toolTip(), u"Close");
  close->click();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !viewer || !viewer->isVisible(); }));

  // A reply carries a screenshot of its own.
  SupportScreenshotsField* replyShots = thread->screenshotsField();
  ASSERT_NE(replyShots, nullptr);
  // This file was taken out of the compose field earlier but is still on disk, so it can be picked
  // again.
  dialogs->next = {third};
  replyShots->addButton()->click();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return replyShots->shots().size() == 1; }));
  thread->replyField()->textEdit()->setPlainText(QStringLiteral("Here it stops."));
  thread->sendButton()->click();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return replyShots->shots().isEmpty(); }, 30000)) << "sent, the field empties";
  runTask(app.registry().get<SyncEngine>().syncNow(), 30s);
  // The request's own words are message 0 and the reply is message 1. The size is tested first, so
  // index 1 is read only when it exists.
  ASSERT_TRUE(waitUntil([&] {
    const Json now = desk.thread(ticketId);
    const Json messages = now.value("messages", Json::array());
    return messages.size() == 2 && messages[1].value("attachments", Json::array()).size() == 1;
  }));
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
}

}  // namespace
}  // namespace qiv::test
