// The booking link page over the real store, the clinic settings repository
// and the local backend's link-name question, driven by clicks; the poster is
// read back from the saved PDF; screenshots in English and Persian.

#include "presentation/features/scheduling/booking_link_page.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/local/tables/outbox_entries_table.h"
#include "data/session/clinic_config.h"
#include "data/settings/offline_clinic_settings_repository.h"
#include "data/sync/outbox_store.h"
#include "data/sync/sync_engine.h"
#include "support/backend/backend_fixture.h"
#include "support/clinic_data_schema.h"
#include "support/qstring_printer.h"
#include "support/store_unit.h"
#include "support/test_paths.h"
#include "support/test_time.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/app_card.h"
#include "uikit/components/orvane_button.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/theme/orvane_theme.h"
#include "uikit/theme/orvane_theme_x.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <utility>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

const QString kBase = QStringLiteral("https://book.example.test");

// Stands in for the desktop's file opener: it notes the path and reports success, so the export
// finishes as usual without starting a viewer.
class RecordingBookingOpener : public FileOpener {
 public:
  bool open(const QString& path) override {
    opened.append(path);
    return true;
  }
  QStringList opened;
};

// Holds a one-thread pool until the test opens it: its thread is taken by a
// task that waits for the gate, so work handed to the pool meanwhile waits
// behind it.
class HeldWorkers {
 public:
  explicit HeldWorkers(QThreadPool& pool) : pool_(pool) {
    // With a single thread, the waiting task below takes all the pool has, and any later work has
    // to queue.
    pool_.setMaxThreadCount(1);
    pool_.start([this] { gate_.acquire(); });
  }
  // Opens the gate even when a failed assertion ends the test early. It then waits for the pool,
  // because the waiting task uses gate_ through this object and must finish before the object is
  // gone.
  ~HeldWorkers() {
    open();
    pool_.waitForDone();
  }
  void open() {
    // The gate is released at most once: a test may open it, and the destructor's second call then
    // does nothing.
    if (!std::exchange(opened_, true)) gate_.release();
  }

 private:
  QThreadPool& pool_;
  QSemaphore gate_;
  bool opened_ = false;
};

// Returns what the program printed, or an empty string if it could not start or did not finish in
// time. A missing tool therefore shows up as a failed text comparison in the test.
QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(safetyNetMs(30000))) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

class BookingLinkPageTest : public BackendFixture {
 protected:
  void SetUp() override {
    // The base must be set up first, since the signed-in owner and the client come from it.
    BackendFixture::SetUp();
    clinicId_ = owner_.clinicId;
    db_ = std::make_unique<AppDatabase>(fixedKeyStore(dir_.filePath("app.db")));
    client_ = &signedInClient(owner_);
    SyncEngineHooks hooks;
    hooks.clinicId = [this] { return clinicId_; };
    hooks.userId = [this] { return owner_.userId; };
    // Keeps queued writes in the outbox for the whole test. The pending view exists just as long
    // as such a write is waiting, so an early push would change what the tests look at.
    hooks.pushGather = std::chrono::hours(1);
    engine_ = std::make_unique<SyncEngine>(*db_, *client_, hooks);
    repo_ = std::make_unique<OfflineClinicSettingsRepository>(*db_, *engine_, *client_);
    pdf_ = std::make_shared<PdfExport>();
    // Posters are saved below the test's own directory, which lets a test count the files there.
    pdf_->setFolders([this] { return dir_.filePath("downloads"); }, [] { return QString(); });
    pdf_->setFileOpener(opener_);
    desktop_.pdf = pdf_;
    desktop_.workers = &workers_;
    // The hooks read the fixture's members when called, not when set up, so a test can flip
    // shareWorks while the page is open.
    desktop_.share = [this](const QString& message, QPoint) {
      shared.append(message);
      return shareWorks;
    };
    desktop_.openUrl = [this](const QUrl& url) {
      previewed.append(url.toString());
      return true;
    };
    desktop_.navigate = [this](const QString& location) { navigated.append(location); };
    setLanguage(false);
  }
  void TearDown() override {
    // The page goes before the repository it uses, and the engine is disposed before the database
    // closes. The base is torn down last, because the engine works with the client taken from it.
    page_.reset();
    runTask(engine_->dispose());
    repo_.reset();
    engine_.reset();
    runTask(db_->close());
    setLanguage(false);
    BackendFixture::TearDown();
  }

  void setLanguage(bool fa) {
    const QLocale locale =
        fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English, QLocale::UnitedStates);
    QLocale::setDefault(locale);
    AppTheme::instance().setTheme(OrvaneTheme::light(locale));
    if (page_) {
      page_->setLocale(locale);
      page_->setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
    }
  }

  // Returns without waiting, so a test can look at the loading view. A second call builds a new
  // page and then destroys the old one, which is how a test changes canEdit.
  BookingLinkPage* open(bool canEdit = true) {
    page_ = std::make_unique<BookingLinkPage>(*repo_, clinicId_, config_, kBase, canEdit, desktop_);
    page_->resize(1000, 720);
    page_->show();
    return page_.get();
  }
  // Polls the view for up to five seconds, because store changes and server answers reach the page
  // asynchronously. It gives false if the view never comes.
  bool shows(BookingLinkView view) {
    return waitUntil([&] { return page_->shownView() == view; }, 5s);
  }

  // The clinic's settings row as a pull brings it.
  void pullSettings(bool enabled, const std::optional<QString>& slug, const QString& name = "Lotus Dental",
                    const QString& hours = {}) {
    Json row{{"id", clinicId_},
             {"clinic_id", clinicId_},
             {"updated_at", "2026-03-01T10:00:00.000Z"},
             {"clinic_name", name},
             {"clinic_phone", "021 5555 1234"},
             {"working_hours", hours},
             {"public_booking_enabled", enabled}};
    // A missing link name is sent as an explicit null, so the row always has this key.
    row["public_booking_slug"] = slug ? Json(*slug) : Json(nullptr);
    // Goes through applyRemote and not through a save, so the row arrives without a waiting write
    // and the link can be ready at once. The lambda takes its own copy of the row.
    onStore(*db_, [row](Connection& c) { OfflineClinicSettingsRepository::applyRemote(c, row); });
  }
  // A settings save of this device still waiting to be sent.
  void queue(Json payload) {
    // Adds the ids to the caller's copy, so a test names just the setting being changed. Which
    // setting it is matters: a waiting link name makes the page ask the server, a waiting switch
    // does not.
    payload["id"] = clinicId_;
    payload["clinic_id"] = clinicId_;
    runTask(engine_->enqueueUpsert(OfflineClinicSettingsRepository::kRemoteTable, clinicId_, payload));
  }
  // Marks the waiting settings writes as refused, without a server having to refuse them. With -1
  // attempts the page's state is expected to report linkSync.refused.
  void setAttempts(qint64 attempts) {
    onStore(*db_, [attempts](Connection& c) {
      for (const auto& e : c.selectRows<OutboxEntriesTable>("WHERE remote_table = 'clinic_settings'"))
        OutboxStore(c).recordRefusal(e.id, attempts, QStringLiteral("23505"));
    });
  }
  // Leaves the outbox as it would be after a successful push. The settings row is untouched, and
  // the open page is expected to notice by itself.
  void clearOutbox() {
    onStore(*db_, [](Connection& c) { c.execute("DELETE FROM outbox_entries WHERE id > 0"); });
  }
  void shoot(const QString& name) {
    const QString dir = qiv::test::testBuildDir() + QStringLiteral("/../shots/scheduling");
    QDir().mkpath(dir);
    savePicture(page_->grab(), dir + QLatin1Char('/') + name + QStringLiteral(".png"));
  }
  // Empty when no notice is up, so a missing notice fails the comparison and does not crash the
  // test.
  QString noticeText() {
    auto* host = SnackBarHost::of(page_->window());
    return host && host->current() ? host->current()->request().message : QString();
  }

  QString clinicId_;
  std::unique_ptr<AppDatabase> db_;
  BackendClient* client_ = nullptr;
  std::unique_ptr<SyncEngine> engine_;
  std::unique_ptr<OfflineClinicSettingsRepository> repo_;
  ClinicConfig config_;
  std::shared_ptr<PdfExport> pdf_;
  std::shared_ptr<RecordingBookingOpener> opener_ = std::make_shared<RecordingBookingOpener>();
  // desktop_ keeps a plain pointer to this pool, so it is declared before desktop_ and page_ and
  // outlives both.
  QThreadPool workers_;  // the poster's layout
  BookingLinkDesktop desktop_;
  std::unique_ptr<BookingLinkPage> page_;
  QStringList shared, previewed, navigated;
  // False at first, so the first share in a test takes the fallback path.
  bool shareWorks = false;
};

TEST_F(BookingLinkPageTest, WaitsForTheSettingsThenOffersClinicSettingsWhileBookingIsOff) {
  open();
  // Nothing is supposed to change here, so there is no event to wait for; the pause gives a wrong
  // change time to show.
  QTest::qWait(100);
  EXPECT_EQ(page_->shownView(), BookingLinkView::loading) << "no row and no word yet that the clinic has none";
  // No row can mean not loaded yet or not there at all. This call settles it, and the page moves
  // from loading to its empty state.
  config_.markSettingsAbsent();
  ASSERT_TRUE(shows(BookingLinkView::notConfigured));
  EXPECT_EQ(page_->emptyState()->title(), "Online booking is off");

  pullSettings(false, QString("lotus"));
  // The view was already notConfigured and stays so, which means waiting for the view would prove
  // nothing. The settings in the state show that the row has arrived.
  ASSERT_TRUE(waitUntil([&] { return page_->cubit().state().settings.has_value(); }));
  EXPECT_EQ(page_->shownView(), BookingLinkView::notConfigured);
  ASSERT_NE(page_->emptyState()->primaryButton(), nullptr);
  QTest::mouseClick(page_->emptyState()->primaryButton(), Qt::LeftButton);
  EXPECT_EQ(navigated, QStringList{"/admin/clinic/booking"});

  // On, but with a name that is no link name: still nothing to share.
  pullSettings(true, QString("ab"));
  // The view must stay as it is again, so a fixed pause is used in place of a wait.
  QTest::qWait(150);
  EXPECT_EQ(page_->shownView(), BookingLinkView::notConfigured);

  // A member without the settings right is told whom to ask, with no button.
  open(false);
  ASSERT_TRUE(shows(BookingLinkView::notConfigured));
  EXPECT_EQ(page_->emptyState()->message(), "Ask an admin to turn on online booking in Clinic settings.");
  EXPECT_EQ(page_->emptyState()->primaryButton(), nullptr);
}

// The stored name " Lotus " has spaces and a capital, yet the link must carry "lotus": the page
// cleans the name before building the address.
TEST_F(BookingLinkPageTest, TheReadyLinkIsCopiedSharedPreviewedAndFollowsItsLanguage) {
  pullSettings(true, QString(" Lotus "));
  open();
  ASSERT_TRUE(shows(BookingLinkView::ready));
  const QString en = kBase + "/en/book?c=lotus";
  EXPECT_EQ(page_->linkField()->text(), en);
  EXPECT_EQ(page_->qrCode()->text(), en);
  // The smallest QR code is 21 modules wide, so anything above 20 means a code was really made.
  EXPECT_GT(page_->qrCode()->matrix().size(), 20);
  EXPECT_TRUE(page_->languageButton("en")->isChecked());

  QTest::mouseClick(page_->copyButton(), Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), en);
  EXPECT_EQ(noticeText(), "Copied to clipboard");

  // Sharing that the desktop cannot do copies the link alone.
  QApplication::clipboard()->clear();
  QTest::mouseClick(page_->shareButton(), Qt::LeftButton);
  ASSERT_EQ(shared.size(), 1);
  // The two invisible characters isolate the clinic's name, so that its writing direction does not
  // disturb the text around it, for example a Latin name inside the Persian message.
  EXPECT_EQ(shared[0], QString("Book an appointment at \u2068Lotus Dental\u2069: ") + en);
  // The clipboard was emptied just before, so this text comes from the failed share and not from
  // the earlier copy.
  EXPECT_EQ(QApplication::clipboard()->text(), en);

  QTest::mouseClick(page_->previewButton(), Qt::LeftButton);
  EXPECT_EQ(previewed, QStringList{en});

  // The Persian form: the link, its QR code and the message change with it.
  QTest::mouseClick(page_->languageButton("fa"), Qt::LeftButton);
  // The language is part of the path and the rest stays the same: /en/book?c=lotus becomes
  // /fa/book?c=lotus.
  const QString fa = kBase + "/fa/book?c=lotus";
  EXPECT_EQ(page_->linkField()->text(), fa);
  EXPECT_EQ(page_->qrCode()->text(), fa);
  shareWorks = true;
  QTest::mouseClick(page_->shareButton(), Qt::LeftButton);
  EXPECT_EQ(shared.last(), QString("نوبت خود را در \u2068Lotus Dental\u2069 رزرو کنید: ") + fa);

  // The row inside the card takes the click as a person makes it.
  QTest::mouseClick(page_->waitlistCard()->child(), Qt::LeftButton);
  EXPECT_EQ(navigated, QStringList{"/waitlist"});
}

TEST_F(BookingLinkPageTest, ANameOnItsWayToTheServerIsPendingUnlessAnotherClinicHoldsIt) {
  // Gives the name rose-dental to another clinic in the backend, so a question about it is
  // answered with no.
  standIn_->putRow(
      "clinic_settings",
      Json{{"id", "other-clinic"}, {"public_booking_slug", "rose-dental"}, {"updated_at", "2026-03-01T10:00:00.000Z"}});
  // Booking switched on while offline: the switch waits, the name is known.
  pullSettings(true, QString("lotus"));
  queue(Json{{"public_booking_enabled", true}});
  open();
  ASSERT_TRUE(shows(BookingLinkView::pending));
  EXPECT_EQ(page_->emptyState()->title(), "Your link isn't confirmed yet");
  clearOutbox();
  // With nothing left waiting, the same settings row is enough for the link to be ready.
  ASSERT_TRUE(shows(BookingLinkView::ready));

  // A free name still on its way stays pending once the server has answered.
  queue(Json{{"public_booking_slug", "lotus"}});
  ASSERT_TRUE(shows(BookingLinkView::pending));
  // First waits until the question was put, then pauses so the answer can arrive. The name is
  // free, but the write has not reached the server, so the view must still be pending.
  ASSERT_TRUE(waitUntil([&] { return page_->cubit().state().lastAskedSlug == QString("lotus"); }));
  QTest::qWait(300);
  EXPECT_EQ(page_->shownView(), BookingLinkView::pending);

  // A name another clinic holds is said to be taken before the server refuses the write.
  clearOutbox();
  pullSettings(true, QString("rose-dental"));
  queue(Json{{"public_booking_slug", "rose-dental"}});
  // The refusal comes from the answer to the question; the write itself is still waiting in the
  // outbox.
  ASSERT_TRUE(shows(BookingLinkView::taken));
  EXPECT_EQ(page_->emptyState()->title(), "Another clinic uses this link name");
  ASSERT_NE(page_->emptyState()->primaryButton(), nullptr);
  const int asked = standIn_->requestCount("/rest/v1/rpc/is_booking_slug_available");
  // One question for lotus and one for rose-dental make two. The waiting switch at the start asked
  // nothing, as its name was not on the way.
  EXPECT_EQ(asked, 2);

  // Once the server refused the write it is taken, whatever the question said; never asked again.
  setAttempts(-1);
  // The view is already taken at this point, so the wait is on the refusal in the state. The
  // unchanged request count then shows that no further question was sent.
  ASSERT_TRUE(waitUntil([&] { return page_->cubit().state().linkSync.refused; }));
  EXPECT_EQ(page_->shownView(), BookingLinkView::taken);
  EXPECT_EQ(standIn_->requestCount("/rest/v1/rpc/is_booking_slug_available"), asked);
}

TEST_F(BookingLinkPageTest, AQuestionWithoutAnAnswerLeavesTheLinkPending) {
  // Makes the question itself fail. A failure says nothing about the name, so the page may call it
  // neither taken nor ready.
  standIn_->addFault({.path = "/rest/v1/rpc/is_booking_slug_available", .status = 503});
  pullSettings(true, QString("lotus"));
  queue(Json{{"public_booking_slug", "lotus"}});
  open();
  ASSERT_TRUE(shows(BookingLinkView::pending));
  // Waits until the question has reached the backend, then leaves time for the failed answer to
  // come back before the view is checked.
  ASSERT_TRUE(waitUntil([&] { return standIn_->requestCount("/rest/v1/rpc/is_booking_slug_available") == 1; }));
  QTest::qWait(200);
  EXPECT_EQ(page_->shownView(), BookingLinkView::pending);
}

// Holds the poster's layout back, asks for printing three times, then lets it run and checks the
// one PDF with outside tools for its text, page count and QR code.
TEST_F(BookingLinkPageTest, PrintingTwiceQuicklyMakesOnePosterThatReadsBack) {
  pullSettings(true, QString("lotus"), "Lotus Dental", "Sat-Wed 9:00-18:00");
  open();
  ASSERT_TRUE(shows(BookingLinkView::ready));
  // The poster's layout waits on the held workers, so the second press and
  // the direct call land while the first print runs.
  HeldWorkers workers(workers_);
  QTest::mouseClick(page_->printButton(), Qt::LeftButton);
  // Checked without a wait: the printing state must be set during the click itself, or the next
  // press could start a second poster.
  ASSERT_TRUE(page_->cubit().state().printing);
  EXPECT_TRUE(page_->printButton()->busy());
  QTest::mouseClick(page_->printButton(), Qt::LeftButton);
  // Calls the method past the busy button, so the guard against a second print must hold without
  // the button's help.
  page_->printPoster();
  EXPECT_TRUE(opener_->opened.isEmpty());
  workers.open();
  ASSERT_TRUE(waitUntil([&] { return !page_->cubit().state().printing; }, 20s));
  ASSERT_EQ(opener_->opened.size(), 1);
  // Counts saved files as well as opened ones, since a second poster could have been saved without
  // being opened.
  EXPECT_EQ(QDir(dir_.filePath("downloads")).entryList(QDir::Files).size(), 1);
  const QString path = opener_->opened[0];
  EXPECT_TRUE(QFileInfo(path).fileName().startsWith("booking-poster-"));
  // The final dash sends the text to standard output, which is where run() reads it.
  const QString text = run("pdftotext", {"-layout", path, "-"});
  EXPECT_TRUE(text.contains("Lotus Dental")) << text.toStdString();
  EXPECT_TRUE(text.contains("Book your appointment online"));
  EXPECT_TRUE(text.contains(kBase + "/en/book?c=lotus"));
  EXPECT_TRUE(text.contains("Working Hours: Sat-Wed 9:00-18:00"));
  // The newline after the 1 matters: without it, a count such as 12 would match too.
  EXPECT_EQ(run("pdfinfo", {path}).contains(QRegularExpression("Pages:\\s+1\\n")), true);
  // The name has no ending because pdftoppm adds .png itself, and -singlefile keeps it from adding
  // a page number.
  const QString png = dir_.filePath("poster");
  run("pdftoppm", {"-png", "-r", "100", "-singlefile", path, png});
  // Scans the picture of the printed page, so the code must be readable at 100 dots per inch and
  // lead to the same link as the text. The output ends in a newline, hence the trim.
  EXPECT_EQ(run("zbarimg", {"--quiet", "--raw", png + ".png"}).trimmed(), kBase + "/en/book?c=lotus");
  EXPECT_FALSE(page_->printButton()->busy());
}

// Takes the ready page in both languages, then the pending and the switched-off views, all on one
// open page.
TEST_F(BookingLinkPageTest, ScreenshotsInEnglishAndPersian) {
  pullSettings(true, QString("lotus"), "Lotus Dental", "Sat-Wed 9:00-18:00");
  open();
  ASSERT_TRUE(shows(BookingLinkView::ready));
  for (bool fa : {false, true}) {
    setLanguage(fa);
    QApplication::processEvents();
    // No language button was pressed, so the link's language follows the page's locale.
    EXPECT_EQ(page_->cubit().language(), fa ? "fa" : "en");
    shoot(fa ? "booking_link_fa" : "booking_link_en");
  }
  // The loop ended in Persian, so the pending view is pictured in that language.
  queue(Json{{"public_booking_slug", "lotus"}});
  ASSERT_TRUE(shows(BookingLinkView::pending));
  shoot("booking_link_pending_fa");
  // The last picture is in English. The queue is emptied and booking switched off with no link
  // name at all, which brings the page to its empty state.
  setLanguage(false);
  clearOutbox();
  pullSettings(false, std::nullopt);
  ASSERT_TRUE(shows(BookingLinkView::notConfigured));
  shoot("booking_link_off_en");
}

}  // namespace
}  // namespace qiv::test
