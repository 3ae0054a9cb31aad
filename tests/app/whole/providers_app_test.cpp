// The providers page through the app's own wiring, on the local backend: the
// owner adds a provider from "/providers?new=1", comes back and links the
// dentist's login to her on the team page; a provider
// with a booked visit cannot be deleted and is marked inactive instead; a
// free one is deleted and brought back with Undo; a receptionist cannot reach
// the page, and the store refuses the receptionist's provider rows.

#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/utils/detached_task.h"
#include "core/utils/sync_date.h"
#include "data/sync/sync_engine.h"
#include "domain/team/provider_repository.h"
#include "presentation/features/providers/provider_editor.h"
#include "presentation/features/providers/providers_page.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/team/admin_shell_page.h"
#include "presentation/features/team/admin_team_view.h"
#include "presentation/features/team/provider_link_dialog.h"
#include "presentation/features/team/team_confirm_dialog.h"
#include "presentation/features/team/team_member_tile.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/team_rows.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/router/router.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QMenu>
#include <QRadioButton>
#include <QUrl>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// Reads the backend's table and not the device's store, so a row written in the app is found here
// only once a sync has carried it over. The name must match exactly, and rows flagged as deleted
// are not filtered out. Without a match the result is empty, which callers poll on.
std::optional<Json> providersRow(AppHarness& app, const QString& name) {
  for (const Json& row : app.backend().rows(QStringLiteral("providers")))
    if (QString::fromStdString(row.value("name", std::string())) == name) return row;
  return std::nullopt;
}

// Polls until a notice is up that is not already on its way out, so one closed by an earlier call
// is not read twice. If none appears before the wait gives up, the text stays empty and the
// caller's comparison fails. Since reading also closes the notice, a test that needs its action
// button must go to the host directly.
QString providersNotice(AppHarness& app) {
  QString text;
  AppHarness::waitUntil([&] {
    SnackBarHost* host = SnackBarHost::of(app.root()->window());
    if (host && host->current() && !host->current()->closing()) text = host->current()->request().message;
    return !text.isEmpty();
  });
  // Read once: the next notice is the next one shown.
  if (SnackBarHost* host = SnackBarHost::of(app.root()->window()); host && host->current())
    host->current()->close(false);
  return text;
}

// Blocks for one sync run, with 30 seconds as the limit. The tests call it in both directions: to
// send the app's writes before looking at backend rows, and to fetch rows that were put straight
// into the backend.
void providersSync(AppHarness& app) { runTask(app.registry().get<SyncEngine>().syncNow(), 30s); }

// One long scenario whose steps depend on their order: the id of the first provider, read back
// from the backend, is what the login link, the booked visit and the card lookups further down
// use.
TEST(WholeAppProviders, TheOwnerAddsDeletesAndMarksInactiveAndAReceptionistCannotReachThePage) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  // The assertions below compare literal English texts, so the language is fixed before any page
  // is built.
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  app.root()->window()->resize(1280, 900);
  // This is the screen the pushed page has to return to; the wait after saving checks for exactly
  // this path.
  ASSERT_TRUE(app.go(QStringLiteral("/admin/team")));

  // Asked for from another screen, the page opens the editor and goes back once it saved.
  startDetached(app.router().push(QStringLiteral("/providers?new=1")), QStringLiteral("Test"), QStringLiteral("push"));
  auto* editor = app.shownDialog<ProviderEditor>();
  ASSERT_NE(editor, nullptr) << app.location().toStdString();
  QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
  EXPECT_EQ(editor->nameField()->shownError(), u"Required") << "an empty name is not saved";
  // The surrounding spaces are deliberate input: the row is later looked up as "Sima Tehrani" by
  // exact match, so the test passes only if saving trims the name.
  app.type(editor->nameField()->lineEdit(), QStringLiteral("  Sima Tehrani  "));
  EXPECT_TRUE(editor->nameField()->shownError().isEmpty()) << "typing clears the error";
  app.type(editor->titleField()->lineEdit(), QStringLiteral("DDS"));
  QTest::mouseClick(editor->swatch(5), Qt::LeftButton);
  QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.settled() && QUrl(app.location()).path() == u"/admin/team"; }))
      << app.location().toStdString();
  providersSync(app);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return providersRow(app, QStringLiteral("Sima Tehrani")).has_value(); }));
  const Json sima = *providersRow(app, QStringLiteral("Sima Tehrani"));
  EXPECT_EQ(sima.value("title", std::string()), "DDS");
  // 0xFF00707A is 4278218874, above the signed 32-bit maximum of 2147483647, so the colour of the
  // chosen swatch must travel as a wider or unsigned number to compare equal.
  EXPECT_EQ(sima.value("color_value", Json()), Json(0xFF00707Au));
  // The fallback is the opposite of the expected value, so a row lacking the field fails instead
  // of passing by default. The later checks of "active" and "deleted" do the same.
  EXPECT_EQ(sima.value("active", false), true);
  const QString simaId = QString::fromStdString(sima.value("id", std::string()));

  // The dentist's login is linked to her on the team page.
  ASSERT_TRUE(app.go(QStringLiteral("/admin/team")));
  auto* team = app.pageAs<AdminShellPage>();
  ASSERT_NE(team, nullptr);
  AdminTeamView* view = team->view();
  QString dentist;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // The owner can also be a provider, so ownership is excluded explicitly. The wait also needs
    // the member's tile, because the next lines dereference it.
    for (const ClinicMember& m : view->cubit()->state().members)
      if (m.role == UserRole::dentist && m.isProvider && !m.isOwner) dentist = m.id;
    return !dentist.isEmpty() && view->memberTile(dentist);
  }));
  // The link dialog reads the providers again, so the new one is offered.
  ASSERT_TRUE(view->memberTile(dentist)->actions.contains(TeamAction::linkProvider));
  ASSERT_TRUE(chooseTeamAction(view, dentist, TeamAction::linkProvider));
  auto* link = app.shownDialog<ProviderLinkDialog>();
  ASSERT_NE(link, nullptr);
  ASSERT_NE(link->rowFor(simaId), nullptr);
  link->rowFor(simaId)->click();
  // A disabled button ignores clicks, so this check makes a choice that did not register fail here
  // and not at a later wait.
  ASSERT_TRUE(link->saveButton()->isEnabled());
  QTest::mouseClick(link->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(link->choice().has_value());
  EXPECT_EQ(providersNotice(app), u"Done. The team list updates in a moment.");
  // The link has to be on the backend before the sync that follows, so that this device can pull
  // it.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto member = app.backend().row(QStringLiteral("clinic_members"), dentist);
    return member && QString::fromStdString(member->value("provider_id", std::string())) == simaId;
  }));
  providersSync(app);

  // A visit booked with her next week: she cannot be deleted, and becomes inactive instead.
  const QString patient =
      QString::fromStdString(app.backend().rows(QStringLiteral("patients")).front().value("id", ""));
  // Seven days ahead makes the visit an upcoming one, which the dialog below counts as "1 upcoming
  // visit".
  const DateTime start = DateTime::now().add(std::chrono::hours(24 * 7));
  const QString now = SyncDate::toIso(DateTime::now());
  app.backend().putRow(QStringLiteral("appointments"),
                       Json{{"id", "prov-visit-1"},
                            {"clinic_id", app.demoClinicId()},
                            {"patient_id", patient},
                            {"provider_id", simaId},
                            {"start_time", SyncDate::toIso(start)},
                            {"end_time", SyncDate::toIso(start.add(std::chrono::minutes(30)))},
                            {"status", "Scheduled"},
                            {"visit_status", "scheduled"},
                            {"created_at", now},
                            {"updated_at", now},
                            {"deleted", false}});
  providersSync(app);
  ASSERT_TRUE(app.go(QStringLiteral("/providers")));
  auto* page = app.pageAs<ProvidersPage>();
  ASSERT_NE(page, nullptr) << app.location().toStdString();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->card(simaId) != nullptr; }));
  EXPECT_EQ(page->card(simaId)->title()->text(), u"Sima Tehrani, DDS");
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->card(simaId)->locked(); })) << "a linked login locks her";
  EXPECT_EQ(page->card(simaId)->subtitle()->text(), u"Linked to \u2068Dr. Reza Moradi\u2069's login");
  app.shootEveryLook(QStringLiteral("providers_app"), QStringLiteral("providers"));
  // The page is looked up afresh after the screenshots, so the clicks below do not rely on the
  // earlier pointer.
  page = app.pageAs<ProvidersPage>();
  QTest::mouseClick(page->card(simaId)->trailing(), Qt::LeftButton);
  auto* explain = app.shownDialog<TeamConfirmDialog>();
  ASSERT_NE(explain, nullptr);
  // Each label's whole text becomes one entry, and the list's contains() matches entire entries,
  // so a paragraph with extra words would not count.
  QStringList paragraphs;
  for (QLabel* label : explain->findChildren<QLabel*>()) paragraphs << label->text();
  EXPECT_TRUE(paragraphs.contains(QStringLiteral("1 upcoming visit is booked with this provider.")))
      << paragraphs.join(u'|').toStdString();
  EXPECT_TRUE(paragraphs.contains(QStringLiteral("It is \u2068Dr. Reza Moradi\u2069's login on the Team page.")))
      << paragraphs.join(u'|').toStdString();
  EXPECT_EQ(explain->confirmButton()->text(), u"Mark inactive");
  QTest::mouseClick(explain->confirmButton(), Qt::LeftButton);
  EXPECT_EQ(providersNotice(app), u"\u2068Sima Tehrani, DDS\u2069 is now inactive.");
  providersSync(app);
  // Marking inactive must keep the row: the lookup is dereferenced without a check.
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return providersRow(app, QStringLiteral("Sima Tehrani"))->value("active", true) == false; }));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->card(simaId)->subtitle()->text().endsWith(u" · Inactive"); }))
      << page->card(simaId)->subtitle()->text().toStdString();

  // A provider nothing depends on is deleted, and Undo brings them back.
  QTest::mouseClick(page->addButton(), Qt::LeftButton);
  editor = app.shownDialog<ProviderEditor>();
  ASSERT_NE(editor, nullptr);
  app.type(editor->nameField()->lineEdit(), QStringLiteral("Reza Karimi"));
  // The editor already holds the new provider's id before saving. It is read now because the card
  // is found by id once the editor has closed.
  const QString rezaId = editor->providerId();
  QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->card(rezaId) != nullptr; }));
  QTest::mouseClick(page->card(rezaId)->trailing(), Qt::LeftButton);
  auto* confirm = app.shownDialog<TeamConfirmDialog>();
  ASSERT_NE(confirm, nullptr);
  QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->card(rezaId) == nullptr; }));
  SnackBarHost* host = SnackBarHost::of(app.root()->window());
  // The notice is read from the host here, because providersNotice would close it before Undo
  // could be clicked.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return host->current() && host->current()->actionButton(); }));
  EXPECT_EQ(host->current()->request().message, u"\u2068Reza Karimi\u2069 was deleted.");
  QTest::mouseClick(host->current()->actionButton(), Qt::LeftButton);
  // The card is sought under the same id, so Undo has to restore the provider and not create a new
  // one.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->card(rezaId) != nullptr; })) << "Undo saves them again";
  providersSync(app);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto row = providersRow(app, QStringLiteral("Reza Karimi"));
    return row && row->value("deleted", true) == false;
  }));
}

TEST(WholeAppProviders, AReceptionistReachesNoProvidersPageAndTheStoreRefusesTheirProviderRows) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist")));
  // The outcome of the navigation is not asserted, since it is meant to end elsewhere; the
  // location is read only after the app settles.
  app.go(QStringLiteral("/providers"));
  ASSERT_TRUE(app.waitSettled());
  EXPECT_NE(QUrl(app.location()).path(), u"/providers");
  EXPECT_EQ(app.pageAs<ProvidersPage>(), nullptr);
  // The store refuses the write before anything is queued.
  bool refused = false;
  // runTask passes the task's exception on to its caller, so the refusal is caught around it.
  try {
    runTask(app.registry().get<ProviderRepository>().saveProvider(
        Provider{QStringLiteral("desk-made"), QStringLiteral("Desk Made"), QString(), std::nullopt, true}));
  } catch (const std::exception&) {
    refused = true;
  }
  EXPECT_TRUE(refused);
  EXPECT_FALSE(providersRow(app, QStringLiteral("Desk Made")));
}

}  // namespace
}  // namespace qiv::test
