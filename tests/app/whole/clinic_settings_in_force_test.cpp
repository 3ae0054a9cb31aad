/*
 * Signs the app in against a local backend, has a second signed-in client change part of the
 * clinic's settings row, and checks that the running app takes the change over. The second client
 * writes to the server alone, so the app has to learn of the change by itself; the test waits on
 * the process-wide ClinicConfig before it reads the other settings. The printed letterhead takes
 * no settings as arguments and shows what is in force at the moment of the call. The start without
 * the backend comes last, because the backend is not started again afterwards.
 */
#include "backend/backend_client.h"
#include "core/locale/locale_cubit.h"
#include "core/settings/preferences.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/sync_date.h"
#include "data/session/clinic_config.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_fonts.h"
#include "uikit/pdf/pdf_letterhead.h"
#include "uikit/pdf/pdf_readback.h"
#include "uikit/pdf/pdf_text.h"
#include "uikit/theme/brand_color.h"
#include "uikit/theme/orvane_theme_x.h"
#include "uikit/theme/theme_cubit.h"

#include <gtest/gtest.h>
#include <QDir>

namespace qiv::test {
namespace {

// Another device of the clinic, signed in as the demo owner, writing the
// settings row as a device writes it: the changed columns and a merge patch.
class SecondDevice {
 public:
  // The client is built from the harness's address and key but is separate from the app's own, so
  // signing in here leaves the app's session alone. The sign-in runs through runTask in the
  // constructor, so write() can be called as soon as the object exists.
  SecondDevice(AppHarness& app, const QString& role) : app_(app) {
    BackendConfig config;
    config.baseUrl = app.backend().baseUrl();
    config.anonKey = app.backend().anonKey();
    client_ = std::make_unique<BackendClient>(config, nullptr);
    const auto& user = app.demoUser(role);
    runTask(client_->auth().signInWithPassword(user.username + app.backend().syntheticDomain(), user.password));
  }
  // The argument is taken by value because the key columns and the time are added to it. The
  // clinic's id serves as both id and clinic_id, so the upsert meets the clinic's existing row
  // instead of adding a second one. Columns left out of the argument are not sent.
  void write(Json write) {
    write["id"] = app_.demoClinicId();
    write["clinic_id"] = app_.demoClinicId();
    write["updated_at"] = SyncDate::toIso(DateTime::now());
    runTask(client_->rest().upsert(QStringLiteral("clinic_settings"), Json::array({write})));
  }

 private:
  // Held by reference, so the harness must outlive this object; the test declares the harness
  // first.
  AppHarness& app_;
  std::unique_ptr<BackendClient> client_;
};

// The letterhead of a document printed now, read back as text; its first
// page is kept as a picture for a person to look at.
QString printedLetterhead(bool fa = false) {
  PdfDocument document(PdfFonts::theme(), fa ? Qt::RightToLeft : Qt::LeftToRight);
  document.add(PdfLetterhead::block(std::nullopt, std::nullopt, fa));
  document.add(pdfStoredText((fa ? QStringLiteral("جمع ") : QStringLiteral("Total ")) + pdfMoney(fa, 120), fa));
  // The text is read from the finished bytes, so the checks see what the PDF holds and not what
  // was handed to the builder.
  const PdfReadback readback(document.toBytes());
  readback.renderFirstPage(fa ? QStringLiteral("clinic_letterhead_fa") : QStringLiteral("clinic_letterhead_en"));
  return readback.text();
}

void saveScreen(AppHarness& app, const QString& name) {
  // The folder sits beside the test build directory. mkpath creates missing parents and also
  // succeeds when the folder is already there.
  const QString dir = testBuildDir() + QStringLiteral("/../shots");
  QDir().mkpath(dir);
  savePicture(app.root()->grab(), dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

TEST(WholeAppClinicSettings, AnotherDevicesChangesTakeEffectAndTheStoredRowAppliesAtAnOfflineStart) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner"))) << app.location().toStdString();
  // The same reference is read again after the restart below, which works because it names the
  // process-wide instance and is not a copy.
  ClinicConfig& config = ClinicConfig::instance();
  // The row read at the session's start: the demo clinic's details, no wizard to finish.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return config.settings.has_value(); }));
  EXPECT_EQ(config.settings->clinicCity, u"Tehran");
  EXPECT_TRUE(config.onboarding.wizardCompleted);
  EXPECT_FALSE(app.location().startsWith(QStringLiteral("/onboarding"))) << app.location().toStdString();
  saveScreen(app, QStringLiteral("clinic_settings_before"));

  SecondDevice other(app, QStringLiteral("owner"));
  // The merge patch adds days and removes none, so the exact match on {1, 2, 3} below also relies
  // on the row having held no other day. The onboarding patch names one finished task, and
  // wizardCompleted must still be true after it.
  other.write(Json{{"default_timezone", "Asia/Tehran"},
                   {"day_start_hour", 7},
                   {"day_end_hour", 15},
                   {"break_start_hour", 12},
                   {"break_end_hour", 13},
                   {"reminder_lead_days", 3},
                   {"tooth_numbering", "universal"},
                   {"default_locale", "fa"},
                   {"brand_color", "#0E7C66"},
                   {"clinic_phone", "+98 21 5555 0100"},
                   {"currency_symbol", "ریال"},
                   {"merge_patch",
                    {{"working_days_csv", {{"add", {"1", "2", "3"}}, {"remove", Json::array()}}},
                     {"onboarding_json", {{"done_add", {"branding"}}}}}}});

  // The expectations that follow read the config once, without waiting, so both waits have to come
  // before them.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return ClinicConfig::timezone() == u"Asia/Tehran"; }));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return config.workingDays == QList<int>{1, 2, 3}; }));
  EXPECT_EQ(ClinicClock::clinicZoneName(), u"Asia/Tehran");
  // The order is day start, day end, break start, break end: 7 to 15 with a break from 12 to 13,
  // as written above.
  EXPECT_EQ(config.day(), (ClinicDay{7, 15, 12, 13}));
  EXPECT_TRUE(config.worksOn(2));
  EXPECT_FALSE(config.worksOn(5));
  EXPECT_EQ(config.reminderLeadDays, 3);
  EXPECT_EQ(config.toothNumbering, ToothNumberingSystem::universal);
  // Tooth 11 in two-digit FDI notation is 8 in the universal system, which counts the upper right
  // teeth from 18 as 1 down to 11 as 8.
  EXPECT_EQ(config.tooth(11, false), u"8");
  EXPECT_TRUE(config.onboarding.done.contains(OnboardingTask::branding));
  EXPECT_TRUE(config.onboarding.wizardCompleted);
  // The theme is tinted with the clinic's colour; the language is kept for the next start.
  EXPECT_EQ(ThemeBrand::instance().color(), QColor(QStringLiteral("#0E7C66")));
  EXPECT_EQ(SettingsPreferences().getString(QString::fromLatin1(LocaleCubit::kClinicDefaultKey)), u"fa");
  saveScreen(app, QStringLiteral("clinic_settings_brand"));
  ASSERT_TRUE(app.go(QStringLiteral("/patients")));
  app.shootEveryLook(QStringLiteral("clinic_settings"), QStringLiteral("brand_tinted"));

  // Documents print the clinic's address, phone and currency.
  const QString letterhead = printedLetterhead();
  // The second device sent no address, so finding it here also shows that the partial write left
  // that column as it was.
  EXPECT_TRUE(letterhead.contains(QStringLiteral("Vali-e Asr"))) << letterhead.toStdString();
  EXPECT_TRUE(letterhead.contains(QStringLiteral("5555"))) << letterhead.toStdString();
  EXPECT_TRUE(letterhead.contains(QStringLiteral("120"))) << letterhead.toStdString();
  const QString persianLetterhead = printedLetterhead(true);
  EXPECT_TRUE(persianLetterhead.contains(QStringLiteral("Vali-e Asr"))) << persianLetterhead.toStdString();
  // The phone in the Persian paper's digits.
  EXPECT_TRUE(persianLetterhead.contains(QStringLiteral("۵۵۵۵"))) << persianLetterhead.toStdString();
  // Finding the Persian digits is not enough, as the number could be printed both ways; the Latin
  // form must be absent too.
  EXPECT_FALSE(persianLetterhead.contains(QStringLiteral("5555"))) << persianLetterhead.toStdString();

  // Without the backend, the row stored on the device applies at the start.
  app.stopBackend();
  ASSERT_TRUE(app.restart());
  // There is no second sign-in: with the backend stopped, the session has to come back from what
  // the device kept.
  ASSERT_TRUE(app.waitForSession());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return ClinicConfig::timezone() == u"Asia/Tehran"; }));
  EXPECT_EQ(config.toothNumbering, ToothNumberingSystem::universal);
  EXPECT_EQ(config.reminderLeadDays, 3);
  EXPECT_EQ(ThemeBrand::instance().color(), QColor(QStringLiteral("#0E7C66")));
}

}  // namespace
}  // namespace qiv::test
