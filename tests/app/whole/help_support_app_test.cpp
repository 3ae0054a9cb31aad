// The help and support page through the app's own wiring: the contact values
// of the backend's configuration (hours in Persian only shown in English
// too), the clinic code, the inbox with a request waiting to be sent, copying
// the phone number, writing an e-mail, and the way to the guides.

#include "app/routing/patient_mode_state.h"
#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/settings/preferences.h"
#include "data/sync/sync_engine.h"
#include "domain/support/support_repository.h"
#include "domain/update/update_service.h"
#include "presentation/features/help/help_center_page.h"
#include "presentation/features/help/help_support_page.h"
#include "presentation/features/help/support_ticket_tile.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/sync_status/sync_status_model.h"
#include "support/app/app_harness.h"
#include "support/app/recorded_links.h"
#include "support/app/start_in_english.h"
#include "support/app/support_contacts.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/themed_icon.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>

namespace qiv::test {
namespace {

TEST(WholeAppHelpSupport, ThePageShowsTheContactValuesTheClinicCodeAndTheRequestsWaitingToBeSent) {
  AppHarness app;
  // The contact values and the link recorder are set on the harness before the app starts. The
  // phone is given with a space at either end, so the checks below also cover trimming: " 021 8888
  // 0000 " must arrive as "021 8888 0000".
  offerSupportContacts(app, {{"support_phone", " 021 8888 0000 "},
                             {"support_email", "help@qiv.example"},
                             {"support_hours_fa", "شنبه تا چهارشنبه، ۹ تا ۱۷"}});
  RecordingUrlOpener* links = recordOpenedLinks(app);
  ASSERT_TRUE(startInEnglishAs(app, QStringLiteral("owner")));
  app.root()->window()->resize(1280, 1000);

  ASSERT_TRUE(app.go(QStringLiteral("/help")));
  auto* page = app.pageAs<HelpSupportPage>();
  ASSERT_NE(page, nullptr) << app.location().toStdString();
  // The page reads the configuration again as it opens.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->contact().phone == u"021 8888 0000"; }));
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return page->findChild<QWidget*>(QStringLiteral("help.phone")) != nullptr; }));
  EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("help.email")));
  EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("help.notSetUp")), nullptr);
  EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("help.whatsapp")), nullptr) << "no WhatsApp number configured";
  EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("help.clinicCode")));
  // Seen here first, so that its absence after a ticket is written shows that the tile took its
  // place.
  EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("help.requestsEmpty")));

  // A request written while the server is away waits to be sent.
  app.stopBackend();
  SupportRepository& store = app.registry().get<SupportRepository>();
  // The ticket comes back although the server is stopped, so it already has the id by which the
  // open page is then asked for its tile.
  const SupportTicket ticket =
      runTask(store.openTicket({}, std::nullopt, SupportKind::question,
                               QStringLiteral("سلام، چاپگر رسید کار نمی‌کند")));
  SupportTicketTile* tile = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    tile = page->ticketTile(ticket.id);
    return tile != nullptr;
  }));
  EXPECT_EQ(tile->statusLabel()->text(), u"Waiting to send");
  EXPECT_EQ(tile->kindLine()->text(), u"Question") << "no number yet: the kind alone";
  EXPECT_TRUE(tile->waitingIcon()->isVisibleTo(tile));
  EXPECT_FALSE(tile->unreadBadge()->isVisibleTo(tile));
  EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("help.requestsEmpty")), nullptr);

  // The code is made of the first eight characters of the clinic id in capitals: an id starting
  // with 3f9a01bc would give 3F9A01BC. It is expected unchanged in both languages.
  const QString code = app.demoClinicId().left(8).toUpper();
  // Taken while the server is still stopped, because the status "Waiting to send" has to be on
  // screen; the server starts again only afterwards. With hours given in Persian alone, the
  // English look puts its own word "Hours:" before the Persian text.
  shootAndCheckEveryLook(
      QStringLiteral("help_support_app"), QStringLiteral("help_support"), app.root()->window(),
      [&](bool fa, bool dark) { app.setLook(fa, dark); },
      [&](bool fa) {
        return fa ? QStringList{QStringLiteral("راهنما و پشتیبانی"),
                                QStringLiteral("پیام به پشتیبانی"),
                                QStringLiteral("در انتظار ارسال"),
                                QStringLiteral("کد مطب شما"),
                                code,
                                QStringLiteral("شنبه تا چهارشنبه")}
                  : QStringList{QStringLiteral("Help & support"),
                                QStringLiteral("Message support"),
                                QStringLiteral("Waiting to send"),
                                QStringLiteral("Your clinic code"),
                                code,
                                QStringLiteral("Hours: شنبه تا چهارشنبه"),
                                QStringLiteral("021 8888 0000")};
      });
  app.setLook(false, false);
  ASSERT_TRUE(app.startBackend());

  // Copy and e-mail.
  auto* copyPhone = page->findChild<OrvaneButton*>(QStringLiteral("help.phone.copy"));
  ASSERT_NE(copyPhone, nullptr);
  copyPhone->click();
  EXPECT_EQ(QApplication::clipboard()->text(), u"021 8888 0000");
  EXPECT_TRUE(AppHarness::sawNotice(app.appWindow(), QStringLiteral("Copied")));
  auto* mail = page->findChild<OrvaneButton*>(QStringLiteral("help.email.action"));
  ASSERT_NE(mail, nullptr);
  mail->click();
  // A hard stop, since front() on an empty list is undefined. A count of one also shows that
  // copying the phone number opened no link.
  ASSERT_EQ(links->opened.size(), 1);
  EXPECT_EQ(links->opened.front().scheme(), u"mailto");
  // FullyEncoded keeps the spaces of subject and body as %20, which the default form of toString
  // would show as plain spaces. Only the beginning is compared, so the body may go on after the
  // greeting.
  EXPECT_TRUE(links->opened.front()
                  .toString(QUrl::FullyEncoded)
                  .startsWith(u"mailto:help@qiv.example?subject=Qiv%20support&body=Hello%20Qiv%20support"))
      << links->opened.front().toString(QUrl::FullyEncoded).toStdString();

  // The guides.
  auto* guides = page->findChild<ListRow*>(QStringLiteral("help.guides"));
  ASSERT_NE(guides, nullptr);
  ASSERT_TRUE(app.click(guides));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/help/guides")));
  EXPECT_TRUE(app.pageAs<HelpCenterPage>());
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
}

TEST(WholeAppHelpSupport, WithNothingConfiguredThePageSaysSoAndStillShowsTheClinicCode) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist")));
  ASSERT_TRUE(app.go(QStringLiteral("/help")));
  auto* page = app.pageAs<HelpSupportPage>();
  ASSERT_NE(page, nullptr);
  // The last of the three checks below expects a widget to be missing, and there is nothing to
  // wait for in that case, so the app has to come to rest first.
  ASSERT_TRUE(app.waitIdle());
  EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("help.notSetUp")));
  EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("help.clinicCode")));
  EXPECT_EQ(page->findChild<QWidget*>(QStringLiteral("help.phone")), nullptr);
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));

  // The notice reads the sync state: a device that reaches its server is not
  // asked to connect; one whose server is away is.
  const auto notice = [&] {
    // Takes the page anew at each call, because the test leaves and reopens it in between, and
    // joins the texts of the labels inside the notice. Without the page or the notice the result
    // is empty, which satisfies a check that some words are missing; the check for "connected"
    // next to it rules that out.
    auto* shown = app.pageAs<HelpSupportPage>();
    auto* line = shown ? shown->findChild<QWidget*>(QStringLiteral("help.notSetUp")) : nullptr;
    QStringList texts;
    if (line)
      for (const QLabel* l : line->findChildren<QLabel*>()) texts << l->text();
    return texts.join(u' ');
  };
  SyncEngine& sync = app.registry().get<SyncEngine>();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return sync.snapshot().live || sync.snapshot().lastSyncedAt; }));
  // Leaving and coming back opens the page again, now with the sync state reached above.
  ASSERT_TRUE(app.go(QStringLiteral("/home")));
  ASSERT_TRUE(app.go(QStringLiteral("/help")));
  ASSERT_TRUE(app.waitIdle());
  EXPECT_FALSE(notice().contains(u"Connect to the internet")) << notice().toStdString();
  EXPECT_TRUE(notice().contains(u"connected")) << notice().toStdString();

  app.stopBackend();
  // Has the engine try the stopped server now; the wait below then holds until its snapshot no
  // longer counts the server as reached.
  runTask(sync.syncNow());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !syncReachesServer(sync.snapshot()); }))
      << int(syncHeadlineOf(sync.snapshot()));
  ASSERT_TRUE(app.go(QStringLiteral("/home")));
  ASSERT_TRUE(app.go(QStringLiteral("/help")));
  ASSERT_TRUE(app.waitIdle());
  EXPECT_TRUE(notice().contains(u"Connect to the internet")) << notice().toStdString();
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
}

// A patient holds the device.
class HeldByAPatient final : public PatientModeState {
 public:
  // Answers true from the first question on, so the app is in patient mode as soon as it starts,
  // with no steps in the test to switch it on.
  bool active() const override { return true; }
};

// In patient mode the page keeps to what a patient may read: the intro, the
// hours, the clinic code and the privacy line; no guides, requests, contact
// ways, notice or web site, even with every contact value configured.
TEST(WholeAppHelpSupport, InPatientModeThePageShowsOnlyWhatAPatientMayRead) {
  AppHarness app;
  offerSupportContacts(app, {{"support_whatsapp", "0912 345-6789"},
                             {"support_phone", "021 8888 0000"},
                             {"support_email", "help@qiv.example"},
                             {"support_hours_en", "Sat-Wed, 9 to 17"}});
  // Must be set before the start. The fake is registered under the interface PatientModeState, so
  // code that asks the registry for that type gets it, and it is made only when first asked for.
  app.overrides = [](ServiceRegistry& registry) {
    registry.registerLazySingleton<PatientModeState>([] { return std::make_unique<HeldByAPatient>(); });
  };
  ASSERT_TRUE(startInEnglishAs(app, QStringLiteral("owner")));
  ASSERT_TRUE(app.go(QStringLiteral("/help")));
  auto* page = app.pageAs<HelpSupportPage>();
  ASSERT_NE(page, nullptr) << app.location().toStdString();
  // The hours come from the configured contacts, so once they are there the missing phone, e-mail
  // and WhatsApp rows cannot be put down to values still on their way.
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return page->findChild<QWidget*>(QStringLiteral("help.hours")) != nullptr; }));
  // Treats a widget that was never built and one that is hidden alike, both as not shown. A
  // missing key is therefore fine in the list of hidden ones, but fails the three checks before
  // it.
  const auto shown = [&](const char* key) {
    auto* w = page->findChild<QWidget*>(QString::fromLatin1(key));
    return w && w->isVisibleTo(page);
  };
  EXPECT_TRUE(shown("help.hours"));
  EXPECT_TRUE(shown("help.clinicCode"));
  EXPECT_TRUE(shown("help.privacy"));
  for (const char* hidden : {"help.guides", "help.inbox", "help.newMessage", "help.whatsapp", "help.phone",
                             "help.email", "help.notSetUp", "help.website"})
    EXPECT_FALSE(shown(hidden)) << hidden;
  shootAndCheckEveryLook(
      QStringLiteral("help_support_app"), QStringLiteral("patient_mode"), page,
      [&](bool fa, bool dark) { app.setLook(fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("کد مطب شما")} : QStringList{QStringLiteral("Your clinic code")};
      });
  app.setLook(false, false);
  ASSERT_TRUE(waitForAppWorkBack(app.registry()));
}

}  // namespace
}  // namespace qiv::test
