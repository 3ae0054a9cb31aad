// The first run through the app's own wiring: a new clinic signs up and
// answers the setup wizard; an invited person joins with a code; an account
// without a clinic creates or joins one; refused codes say why; a clinic
// missing its details gives them once.

#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/settings/preferences.h"
#include "data/clinic_setup/pending_invite.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "presentation/features/auth/account_pages.h"
#include "presentation/features/auth/auth_bloc.h"
#include "presentation/features/auth/auth_frame.h"
#include "presentation/features/auth/login_page.h"
#include "presentation/features/auth/recovery_codes_dialogs.h"
#include "presentation/features/auth/sms_password_reset_form.h"
#include "presentation/features/auth/voze_sign_up_form.h"
#include "presentation/features/help/help_guide_button.h"
#include "presentation/features/ledger/payment_receipt_pdf.h"
#include "presentation/features/navigation/account_menu.h"
#include "presentation/features/onboarding/clinic_details_fields.h"
#include "presentation/features/onboarding/clinic_details_page.h"
#include "presentation/features/onboarding/create_clinic_page.h"
#include "presentation/features/onboarding/join_team_page.h"
#include "presentation/features/onboarding/setup_wizard_answers.h"
#include "presentation/features/onboarding/setup_wizard_page.h"
#include "presentation/features/onboarding/setup_wizard_parts.h"
#include "presentation/features/patients/patient_form_page.h"
#include "presentation/features/settings/setting_field.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/app/sign_up_code.h"
#include "support/backend/run_task.h"
#include "support/pdf_read_back.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/currency_symbol_field.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/router/router.h"
#include "uikit/theme/orvane_theme_x.h"
#include "uikit/theme/theme_cubit.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace qiv::test {
namespace {

// Drops the query, so "/onboarding/setup?fresh=1" and "/onboarding/setup" both compare equal to
// u"/onboarding/setup". Where the query matters, the tests compare app.location() itself.
QString firstRunPath(AppHarness& app) { return QUrl(app.location()).path(); }

// The pages of someone not yet in a clinic.
bool firstRunEntry(const QString& path) {
  // Three pages are matched whole and the onboarding ones by prefix, so setup, create-clinic and
  // clinic-details all count. The path must come without a query, as firstRunPath gives it:
  // "/login?mode=signup" would not match. Tests wait for the negation of this, which lets them say
  // that a person is in the clinic without naming the page she lands on.
  return path == u"/welcome" || path == u"/join" || path == u"/login" || path.startsWith(u"/onboarding");
}

// Looks the button up by object name on the page shown at this moment and does not wait for it, so
// callers wait for the route first. False means there is no page or no such button on it; true
// says only that the click was sent, and what came of it is for the caller to check.
bool firstRunClick(AppHarness& app, const QString& name) {
  QWidget* page = app.page();
  auto* button = page ? page->findChild<QAbstractButton*>(name) : nullptr;
  if (!button) return false;
  app.click(button);
  return true;
}

// Replaces what the field holds, where app.type adds to it. The ASSERT leaves this helper alone
// when the field is null: the test records the failure but carries on after the call.
void firstRunType(AppHarness& app, AppTextField* field, const QString& text) {
  ASSERT_NE(field, nullptr);
  // A field of several lines has a QPlainTextEdit, which is cleared and typed into directly here;
  // the early return keeps the line edit below for the fields of one line.
  if (QPlainTextEdit* lines = field->textEdit()) {
    lines->setFocus();
    lines->selectAll();
    QTest::keyClick(lines, Qt::Key_Backspace);
    QTest::keyClicks(lines, text);
    return;
  }
  // Selecting all and pressing Backspace empties the field through key events, as a person would.
  // QLineEdit sends textEdited for these but not for setText, so rules that listen to typing run
  // as they do in use.
  field->lineEdit()->selectAll();
  QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
  app.type(field->lineEdit(), text);
}

// The page on top in English and Persian, light and dark, under shots/first_run.
void firstRunShots(AppHarness& app, const QString& name) { app.shootEveryLook(QStringLiteral("first_run"), name); }

// The texts these tests read are the English ones.
void firstRunInEnglish(AppHarness& app) {
  // The task is waited for and the queued events are handled before returning, so a text compared
  // right after this call is read in English. Tests call it again after pictures, which leave the
  // app in another look.
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  QApplication::processEvents();
}

// Sign-up on the open sign-in page: the form filled and sent, the recovery
// codes acknowledged.
void firstRunSignUp(AppHarness& app, const QString& clinic, const QString& username) {
  // The mobile depends on whether a clinic is being founded: 09120006666 with a clinic name,
  // 09120007777 for someone joining with a code. Later checks of clinicMobile and the reset by
  // text message expect the first number, and firstRunSignInWithoutClinic types the same password
  // as below, so these values change together or not at all.
  const QString mobile = clinic.isEmpty() ? QStringLiteral("09120007777") : QStringLiteral("09120006666");
  signUpOnLoginPage(app, clinic, QStringLiteral("Nika Rad"), mobile, username, QStringLiteral("first-run-pass-1"));
}

// One long path from the welcome page to home, where each step rests on the state the step before
// left behind. The answers are followed through three places: the wizard's own fields,
// ClinicConfig on the device, and the clinic_settings row of the backend.
TEST(WholeAppFirstRun, ANewClinicSignsUpAnswersTheWizardAndIsIn) {
  AppHarness app(false);
  ASSERT_TRUE(app.start());
  firstRunInEnglish(app);
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/welcome")));
  ASSERT_TRUE(firstRunClick(app, QStringLiteral("welcome:signUp")));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/login")));
  firstRunSignUp(app, QStringLiteral("Nika Dental"), QStringLiteral("nika.rad"));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/onboarding/setup"))) << app.location().toStdString();
  ClinicConfig& config = ClinicConfig::instance();
  // The route can be reached before the clinic's row is here, and the checks below compare the
  // fields with it, so the wait asks for both. config is a reference to the one instance, which is
  // why later steps read new values through it without fetching it again.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return config.settings.has_value() && app.settled(); }))
      << "the new clinic's row";
  EXPECT_EQ(app.location(), u"/onboarding/setup?fresh=1");
  // A QPointer turns null when the page is destroyed, so the later lambdas and asserts can tell a
  // page that has gone from one that is still open.
  QPointer<SetupWizardPage> wizard = app.pageAs<SetupWizardPage>();
  ASSERT_TRUE(wizard);
  EXPECT_TRUE(wizard->fresh());
  EXPECT_EQ(wizard->step(), 0);
  EXPECT_EQ(wizard->controller(QStringLiteral("clinicName"))->text(), u"Nika Dental");
  EXPECT_EQ(wizard->country(), u"IR");
  // The country's money and clock, on the page to change, though the form was in English.
  EXPECT_EQ(wizard->currencySymbol(), u"تومان");
  EXPECT_EQ(wizard->timezone(), u"Asia/Tehran");
  // The field is tested before its button is asked for, and a null of either ends the test here
  // instead of crashing on the next line.
  ASSERT_TRUE(wizard->timezoneField() && wizard->timezoneField()->zoneButton());
  EXPECT_EQ(wizard->timezoneField()->zoneButton()->text(), u"Asia/Tehran");
  ASSERT_TRUE(wizard->currencyField());
  // Only the start is compared, since the entry may say more after the symbol; currencySymbol()
  // above gives the bare symbol.
  EXPECT_TRUE(wizard->currencyField()->list()->currentText().startsWith(u"تومان"))
      << wizard->currencyField()->list()->currentText().toStdString();
  EXPECT_FALSE(wizard->nextButton()->isEnabled()) << "the details are not complete";
  EXPECT_EQ(wizard->controller(QStringLiteral("clinicMobile"))->text(), u"09120006666")
      << "the clinic mobile starts as the mobile the sign-up just proved";
  // The mobile is not in this list because the sign-up has already filled it. The three that are
  // named, in this order, are the ones still empty, and the text becomes empty once they are typed
  // and the mobile is whole.
  EXPECT_EQ(wizard->stillMissingText(), u"To go on, fill in: Clinic landline, City, Clinic address")
      << "a closed Next says what it waits for";
  // The help of a first run, at the top end corner.
  auto* help = wizard->findChild<HelpGuideButton*>(QStringLiteral("help.on.first-run"));
  ASSERT_TRUE(help);
  EXPECT_TRUE(help->isVisibleTo(wizard));
  // The first callback puts the app into a language and a light or dark look, and the second gives
  // the texts that must be found in that language. The whole window is shot, so the help button is
  // seen in its corner.
  shootAndCheckEveryLook(
      QStringLiteral("first_run"), QStringLiteral("wizard_help"), app.root()->window(),
      [&](bool fa, bool dark) { app.setLook(fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("راه‌اندازی مطب")}
                  : QStringList{QStringLiteral("Set up your clinic")};
      });
  // The pictures end in whichever look came last. Back to English and light, or the English texts
  // compared from here on would not match.
  app.setLook(false, false);

  // The mobile's rule shows while it is typed, and keeps Next closed.
  ClinicDetailsFields* fields = wizard->fields();
  // The fields are fetched after the pictures, not before them, because a change of language
  // builds the page's fields anew and an older pointer would no longer be the field on screen.
  firstRunType(app, fields->field(QStringLiteral("clinicPhone")), QStringLiteral("021 4400 1200"));
  // Nine digits, where the full number 0912 000 6666 has eleven. City and address are filled
  // straight after, so when Next is checked the mobile is the one thing that can be keeping it
  // closed.
  firstRunType(app, fields->field(QStringLiteral("clinicMobile")), QStringLiteral("0912 000 66"));
  firstRunType(app, fields->field(QStringLiteral("clinicCity")), QStringLiteral("Shiraz"));
  firstRunType(app, fields->field(QStringLiteral("clinicAddress")), QStringLiteral("12 Zand Street"));
  EXPECT_FALSE(fields->field(QStringLiteral("clinicMobile"))->shownError().isEmpty());
  EXPECT_FALSE(wizard->nextButton()->isEnabled());
  // Spaces are accepted and kept: the number is complete without them, and the server's row is
  // later expected to hold "0912 000 6666" just as it is typed here.
  firstRunType(app, fields->field(QStringLiteral("clinicMobile")), QStringLiteral("0912 000 6666"));
  EXPECT_TRUE(fields->field(QStringLiteral("clinicMobile"))->shownError().isEmpty());
  ASSERT_TRUE(wizard->nextButton()->isEnabled());
  EXPECT_TRUE(wizard->stillMissingText().isEmpty());
  // Without this wait the splash could still cover the page in the pictures.
  ASSERT_TRUE(app.waitForSplashDone());
  firstRunShots(app, QStringLiteral("setup_clinic_step"));
  // The currency and time zone under the details, scrolled into view.
  shootAndCheckEveryLook(
      QStringLiteral("first_run"), QStringLiteral("setup_clinic_region"), app.root()->window(),
      [&](bool fa, bool dark) {
        app.setLook(fa, dark);
        // The new look has to be laid out before anything is scrolled, since the place of the
        // region depends on the language. The region is also looked up again for each look, as the
        // fields of the last language may be gone.
        settleEvents();
        QWidget* region = wizard->findChild<QWidget*>(QStringLiteral("setup:region"));
        // Climbs from the region to the window and scrolls each scroll area on the way, because
        // bringing it into view in an inner area does not move an outer one. The margins are 0
        // across and 40 pixels up and down. If no region is found the loop does not run, and the
        // check for the texts is left to notice it.
        for (QWidget* w = region; w; w = w->parentWidget())
          if (auto* scroll = qobject_cast<QScrollArea*>(w)) scroll->ensureWidgetVisible(region, 0, 40);
      },
      [](bool fa) {
        // The zone's name is expected as "Asia/Tehran" in both languages; only its label is
        // translated.
        return fa ? QStringList{QStringLiteral("منطقهٔ زمانی"), QStringLiteral("Asia/Tehran")}
                  : QStringList{QStringLiteral("Time zone"), QStringLiteral("Asia/Tehran")};
      });
  app.setLook(false, false);

  QTest::mouseClick(wizard->nextButton(), Qt::LeftButton);
  // Next saves before the wizard is done with the step, so both conditions are waited for: the
  // step alone could be read while the save still runs, and the settings checked below would not
  // be certain to be stored.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return wizard->step() == 1 && !wizard->saving(); }));
  // The first screen of a fresh clinic already stores the defaults, not the finish.
  ASSERT_TRUE(config.settings);
  EXPECT_EQ(config.settings->clinicCity, u"Shiraz");
  EXPECT_EQ(config.settings->operatories, (QList<QString>{QStringLiteral("Chair 1"), QStringLiteral("Chair 2")}));
  EXPECT_EQ(config.settings->workingDays, (QList<int>{1, 2, 3, 6, 7}));
  EXPECT_EQ(config.settings->currencySymbol, u"تومان");
  // Passing the first step stores the answers but does not finish the setup. The flag turns true
  // only after a tile of the second step is tapped, which is checked further down.
  EXPECT_FALSE(config.onboarding.wizardCompleted);
  EXPECT_EQ(app.location(), u"/onboarding/setup?fresh=1") << "the guard keeps the wizard open";
  firstRunShots(app, QStringLiteral("setup_first_move_step"));

  // Back shows the first step with what was typed; then in.
  wizard->back();
  // Going back is immediate and saves nothing to wait for, unlike Next, so the step is compared at
  // once.
  EXPECT_EQ(wizard->step(), 0);
  EXPECT_EQ(wizard->controller(QStringLiteral("clinicCity"))->text(), u"Shiraz");
  // The second pass through Next takes the same road as the first, with answers that are already
  // stored, and has to reach the second step again.
  QTest::mouseClick(wizard->nextButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return wizard->step() == 1 && !wizard->saving(); }));
  // The tile both finishes the setup and chooses where to go: app leads to /home here, while
  // patient leads to /patients/new in the tests below.
  wizard->tile(SetupWizardPage::FirstMove::app)->tap();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.settled() && firstRunPath(app) == u"/home"; }))
      << app.location().toStdString();
  EXPECT_TRUE(config.onboarding.wizardCompleted);
  // The answers are stored on the device first and go up afterwards, so the backend's row is
  // polled. Until the row exists, r is empty and the wait simply goes on; a row without the mobile
  // reads as an empty string and does not match either.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const auto r = app.backend().row(QStringLiteral("clinic_settings"), ClinicSession::instance().clinicId);
    return r && r->value("clinic_mobile", std::string()) == "0912 000 6666";
  })) << "the answers reach the server";
  {
    const auto r = app.backend().row(QStringLiteral("clinic_settings"), ClinicSession::instance().clinicId);
    ASSERT_TRUE(r);
    // A missing column reads as a null Json, which differs from the text expected, so it shows up
    // as an ordinary failed comparison.
    EXPECT_EQ(r->value("currency_symbol", Json()), Json("تومان"));
    EXPECT_EQ(r->value("default_timezone", Json()), Json("Asia/Tehran"));
  }
  // The new clinic's receipt, read back, is in toman: the sign-up form's English gave it no dollar.
  {
    // The receipt is given an amount but no currency, so the toman found in the document has to
    // come from outside it. The patient's name is Persian in both rounds; only the language of the
    // document changes.
    PaymentReceipt receipt;
    receipt.reference = QStringLiteral("PR-1");
    receipt.patientName = QStringLiteral("سارا راد");
    receipt.clinicName = QStringLiteral("Nika Dental");
    receipt.amount = Money::fromReal(500000);
    receipt.paidOn = DateTime::utc(2027, 1, 1, 10);
    receipt.receiptNumber = QStringLiteral("R-1");
    for (const bool fa : {true, false}) {
      QTemporaryDir dir;
      // Each round writes into a folder of its own, so the English text cannot be read from the
      // Persian file of the round before.
      const QString path = dir.filePath(QStringLiteral("receipt.pdf"));
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(PaymentReceiptPdf::buildDocument(fa, receipt)->toBytes());
      // Closed before it is read back: bytes still held in the QFile's buffer would be missing
      // from the file that pdfTextOfFile opens.
      file.close();
      const QString text = pdfTextOfFile(path);
      EXPECT_TRUE(text.contains(fa ? QStringLiteral("تومان") : QStringLiteral("Toman"))) << text.toStdString();
      // The same 500000 is written with Persian digits and the Persian thousands sign in one
      // language, and as 500,000 in the other.
      EXPECT_TRUE(text.contains(fa ? QStringLiteral("۵۰۰٬۰۰۰") : QStringLiteral("500,000"))) << text.toStdString();
      EXPECT_FALSE(text.contains(u'$')) << text.toStdString();
    }
  }

  // The guard lets the member past the wizard from now on.
  ASSERT_TRUE(app.go(QStringLiteral("/patients")));
  EXPECT_EQ(firstRunPath(app), u"/patients");
  ASSERT_TRUE(app.go(QStringLiteral("/onboarding/setup")));
  // The address asked for and the page reached differ here: the guard sends the member on, so the
  // test waits for the path of home instead of the one passed to go.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.settled() && firstRunPath(app) == u"/home"; }))
      << "a finished setup leaves for home";
}

// Nothing signs the member out while a form holds what she typed without
// asking first: the wizard's footer (which Tab never reaches) and the
// profile menu's Log out over a half-typed patient both ask, and Stay keeps
// the member in with every letter.
TEST(WholeAppFirstRun, TypedWorkAsksBeforeAnySignOut) {
  AppHarness app(false);
  ASSERT_TRUE(app.start());
  firstRunInEnglish(app);
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/welcome")));
  ASSERT_TRUE(firstRunClick(app, QStringLiteral("welcome:signUp")));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/login")));
  firstRunSignUp(app, QStringLiteral("Nika Dental"), QStringLiteral("nika.rad"));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/onboarding/setup"))) << app.location().toStdString();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return ClinicConfig::instance().settings.has_value() && app.settled(); }));
  QPointer<SetupWizardPage> wizard = app.pageAs<SetupWizardPage>();
  ASSERT_TRUE(wizard);
  ClinicDetailsFields* fields = wizard->fields();
  firstRunType(app, fields->field(QStringLiteral("clinicPhone")), QStringLiteral("021 4400 1200"));
  firstRunType(app, fields->field(QStringLiteral("clinicMobile")), QStringLiteral("0912 000 6666"));
  firstRunType(app, fields->field(QStringLiteral("clinicAddress")), QStringLiteral("12 Zand Street"));
  // City is left out on purpose. The wizard then holds typed answers that have not been saved,
  // which is the state in which a sign-out has to ask.
  ASSERT_FALSE(wizard->nextButton()->isEnabled()) << "City is still empty";
  auto* signOut = wizard->findChild<QAbstractButton*>(QStringLiteral("setup:signOut"));
  ASSERT_TRUE(signOut);

  // Tab from the first field round the whole page: never onto the footer.
  QWidget* first = fields->field(QStringLiteral("clinicName"))->lineEdit();
  first->setFocus();
  QApplication::processEvents();
  QSet<QWidget*> reached;
  // Forty Tabs are meant to be more than one round of the page. Each key goes to the widget that
  // has the focus at that moment, and since reached is a set, widgets met twice do no harm. The
  // ASSERT stops the walk if the focus is lost, as there would be nothing to send the next key to.
  for (int i = 0; i < 40; ++i) {
    QWidget* now = QApplication::focusWidget();
    ASSERT_TRUE(now);
    reached.insert(now);
    QTest::keyClick(now, Qt::Key_Tab);
  }
  EXPECT_FALSE(reached.contains(signOut)) << "the sign-out is outside the fields' tab order";
  // Shows that the walk really moved through the fields. Without it, a focus stuck on the first
  // field would also satisfy the check that the footer was not reached.
  EXPECT_TRUE(reached.contains(fields->field(QStringLiteral("clinicCity"))->lineEdit()));

  // A Space on the footer asks; Stay keeps the member in with what she typed.
  signOut->setFocus();
  // The focus was set by code because Tab does not lead to the footer. A Space is the key someone
  // might press by accident, and it must open the question rather than sign out.
  QTest::keyClick(signOut, Qt::Key_Space);
  QDialog* question = nullptr;
  // If the sign-out went ahead unasked, the page could be destroyed during the wait. The QPointer
  // is then null and the lambda gives a null question instead of searching a page that is gone.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    question = wizard ? wizard->findChild<QDialog*>(QStringLiteral("setup:dropTyping")) : nullptr;
    return question && question->isVisible();
  })) << "a sign-out over typed answers asks first";
  shootAndCheckEveryLook(
      QStringLiteral("first_run"), QStringLiteral("setup_sign_out_question"), question,
      [&](bool fa, bool dark) { app.setLook(fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("آنچه نوشته‌اید از دست برود؟")}
                  : QStringList{QStringLiteral("Lose what you typed?")};
      });
  app.setLook(false, false);
  // question still points to the dialog found before the pictures, so the dialog has to live
  // through the changes of language made while it is open.
  QTest::mouseClick(question->findChild<QAbstractButton*>(QStringLiteral("setup:keepTyping")), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.settled(); }));
  // Staying must leave the very same page open. The pointer is null if that page was destroyed,
  // even when another one like it stands in its place.
  ASSERT_TRUE(wizard);
  EXPECT_EQ(firstRunPath(app), u"/onboarding/setup");
  // A user id in the session means that the person is still signed in; the path alone would not
  // show it.
  EXPECT_TRUE(ClinicSession::instance().userId.has_value());
  EXPECT_EQ(wizard->controller(QStringLiteral("clinicPhone"))->text(), u"021 4400 1200");
  EXPECT_EQ(wizard->controller(QStringLiteral("clinicMobile"))->text(), u"0912 000 6666");

  // Finished, then a patient half typed: the profile menu's Log out asks through the form.
  // The pictures rebuilt the page in each language: its fields are new ones.
  firstRunType(app, wizard->fields()->field(QStringLiteral("clinicCity")), QStringLiteral("Shiraz"));
  // City was the last empty detail, so Next is open again and the step that was refused a sign-out
  // is now saved.
  QTest::mouseClick(wizard->nextButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return wizard->step() == 1 && !wizard->saving(); }));
  wizard->tile(SetupWizardPage::FirstMove::patient)->tap();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.settled() && firstRunPath(app) == u"/patients/new"; }))
      << app.location().toStdString();
  QPointer<PatientFormPage> form = app.pageAs<PatientFormPage>();
  ASSERT_TRUE(form);
  QDialog* discard = nullptr;
  // The form hands over its dialog by signal, so the test gets the exact dialog without knowing
  // its name. The variable is captured by reference and read by the wait below.
  QObject::connect(form, &PatientFormPage::dialogOpened, [&](QDialog* d) { discard = d; });
  app.type(form->field(PatientFormPage::firstName)->lineEdit(), QStringLiteral("Sara"));
  auto* account = app.appWindow()->findChild<AccountMenuButton*>();
  ASSERT_TRUE(account);
  ASSERT_TRUE(account->entries().contains(AccountAction::logOut));
  // The new clinic's changes may still be on their way up: that warning comes first.
  const auto logOutPastUnsent = [&] {
    // The log-out is asked for once, then the wait deals with whatever comes up. The warning about
    // unsent changes may or may not appear, depending on how far the upload has got, so it is
    // answered inside the poll rather than expected as a step. The wait ends only when the form's
    // own question is visible.
    account->run(AccountAction::logOut);
    return AppHarness::waitUntil([&] {
      if (auto* unsent = app.appWindow()->findChild<QDialog*>(QStringLiteral("signOut:unsent"));
          unsent && unsent->isVisible())
        unsent->findChild<QAbstractButton*>(QStringLiteral("signOut:anyway"))->click();
      return discard && discard->isVisible();
    });
  };
  ASSERT_TRUE(logOutPastUnsent()) << "the half-typed patient asks before the sign-out";
  discard->findChild<QPushButton*>(QStringLiteral("keepEditing"))->click();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.settled(); }));
  EXPECT_EQ(firstRunPath(app), u"/patients/new");
  EXPECT_TRUE(ClinicSession::instance().userId.has_value());
  ASSERT_TRUE(form);
  EXPECT_EQ(form->field(PatientFormPage::firstName)->controller()->text(), u"Sara");

  // Asked again, Discard signs out once, with no second question.
  discard = nullptr;
  // discard was set to null just before, so this wait can be met only by a dialog opened by the
  // second log-out, not by the one already answered.
  ASSERT_TRUE(logOutPastUnsent());
  discard->findChild<QPushButton*>(QStringLiteral("discard"))->click();
  // Nothing here answers a further question, so if one were shown the route would not reach /login
  // and the wait would run out. That is how "no second question" is checked.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.settled() && firstRunPath(app) == u"/login"; }))
      << app.location().toStdString();
  EXPECT_FALSE(ClinicSession::instance().userId.has_value());
}

TEST(WholeAppFirstRun, AnInvitedPersonJoinsFromTheWelcomePageWithTheInvitationsRoleAndLinks) {
  AppHarness app;
  // The dentist of the demo clinic: a provider other members can be linked to.
  QString dentistMember, dentistProvider;
  // Both ids are taken from the same row, and a dentist without a provider is passed over. There
  // is no break, so with several such dentists the last one is used.
  for (const Json& row : app.backend().rows(QStringLiteral("clinic_members")))
    if (row.value("role", std::string()) == "dentist" && !row.value("provider_id", Json()).is_null()) {
      dentistMember = QString::fromStdString(row.value("id", std::string()));
      dentistProvider = QString::fromStdString(row.value("provider_id", std::string()));
    }
  // With empty ids the checks at the end would compare nothing with nothing, so the test stops
  // here if the demo clinic has no such dentist.
  ASSERT_FALSE(dentistMember.isEmpty());
  BackendStandIn::Invite invite;
  invite.role = QStringLiteral("assistant");
  invite.isProvider = true;
  invite.providerId = dentistProvider;
  // The link is made with the dentist's member id, while providerId above is the provider's id.
  // The session is expected to turn the link into the provider id, as the check of
  // assignedDoctorIds shows.
  invite.doctorMemberId = dentistMember;
  app.backend().addInvite(QStringLiteral("7K3M9PQ1"), app.demoClinicId(), invite);

  ASSERT_TRUE(app.start());
  firstRunInEnglish(app);
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/welcome")));
  ASSERT_TRUE(firstRunClick(app, QStringLiteral("welcome:join")));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/join")));
  auto* join = app.pageAs<JoinTeamPage>();
  ASSERT_NE(join, nullptr);
  // Half a code stays on the page and says so; the next keystroke takes the line away.
  app.type(join->codeField()->lineEdit(), QStringLiteral("qlv 7k3m"));
  EXPECT_EQ(join->codeField()->lineEdit()->text(), u"QLV 7K3M") << "typed in capitals";
  app.click(join->continueButton());
  EXPECT_TRUE(join->badCode());
  EXPECT_TRUE(join->shownError().startsWith(u"That isn't a whole invite code."));
  EXPECT_EQ(firstRunPath(app), u"/join");
  ASSERT_TRUE(app.waitForSplashDone());
  firstRunShots(app, QStringLiteral("join_bad_code"));
  // Pasted with the look-alikes a reader makes of the prefix and the code.
  app.type(join->codeField()->lineEdit(), QStringLiteral(" 9pql"));
  EXPECT_FALSE(join->badCode());
  app.click(join->continueButton());
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/login"))) << app.location().toStdString();
  // The query opens the form on its sign-up side for an invited person. The empty clinic name
  // passed to firstRunSignUp below goes with that: she joins a clinic and founds none.
  EXPECT_EQ(app.location(), u"/login?mode=signup&as=invite");

  firstRunSignUp(app, QString(), QStringLiteral("mina.assistant"));
  ASSERT_TRUE(app.waitForSession());
  ClinicSession& session = ClinicSession::instance();
  // The clinic's id by itself does not mean the session is complete. scopeKnown is waited for too,
  // so the role and the links are not read while they are still being worked out.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return session.clinicId == app.demoClinicId() && session.scopeKnown; }))
      << session.clinicId.toStdString();
  EXPECT_EQ(session.role, UserRole::assistant);
  EXPECT_EQ(session.providerId, std::optional<QString>(dentistProvider));
  EXPECT_TRUE(session.isProvider);
  EXPECT_TRUE(session.hasDoctorLinks);
  EXPECT_EQ(session.assignedDoctorIds, QStringList{dentistProvider}) << "the linked dentist's patients";
  // The page an assistant lands on is not what this test is about, so it accepts any path that is
  // not one of the first-run pages.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.settled() && !firstRunEntry(firstRunPath(app)); }))
      << app.location().toStdString();
}

// An account of the backend that belongs to no clinic, signed in on the sign-in page.
void firstRunSignInWithoutClinic(AppHarness& app, const QString& username) {
  // Goes to the page only when it is not already open. The name tells of an account without a
  // clinic, but the helper signs in any account with the shared test password, and one test uses
  // it for an owner too.
  if (firstRunPath(app) != u"/login") {
    ASSERT_TRUE(app.go(QStringLiteral("/login")));
  }
  auto* login = app.pageAs<LoginPage>();
  ASSERT_NE(login, nullptr);
  app.type(login->findChild<AppTextField*>(QStringLiteral("login:identifier"))->lineEdit(), username);
  auto* password = login->findChild<AppTextField*>(QStringLiteral("login:password"));
  app.type(password->lineEdit(), QStringLiteral("first-run-pass-1"));
  // The form takes no sign-in while the sign-out before it still runs (a
  // slower build reached the form first and its Return did nothing).
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !app.registry().get<AuthBloc>().busy(); }));
  QTest::keyClick(password->lineEdit(), Qt::Key_Return);
}

// A signed-in client of the backend, as another person's device.
class FirstRunOtherDevice {
 public:
  // Holds a client of its own, apart from the app's, so what it does leaves the app's session as
  // it was. The sign-in is waited for here, so call can be used at once, and an object made only
  // to be dropped tries a username and password.
  FirstRunOtherDevice(AppHarness& app, const QString& email, const QString& password) {
    BackendConfig config;
    config.baseUrl = app.backend().baseUrl();
    config.anonKey = app.backend().anonKey();
    client_ = std::make_unique<BackendClient>(config, nullptr);
    runTask(client_->auth().signInWithPassword(email, password));
  }
  // Hands back the data of the reply and nothing else. The calls that revoke or use a code ignore
  // it; that they worked is shown later, when the page refuses those codes.
  Json call(const QString& function, const Json& body) {
    return runTask(client_->functions().invoke(function, body)).data;
  }

 private:
  std::unique_ptr<BackendClient> client_;
};

// Four codes are prepared before the app starts: EEEE4444 has expired, GGGG7777 is revoked,
// VVVV6666 is used up by another person, and RRRR5555 is good. The first three must give the same
// message, and none of them may stop the last from working.
TEST(WholeAppFirstRun, AnAccountWithoutAClinicIsToldWhyCodesAreRefusedThenJoins) {
  AppHarness app;
  const QString domain = app.backend().syntheticDomain();
  app.backend().createUser(QStringLiteral("sam") + domain, QStringLiteral("first-run-pass-1"), QStringLiteral("Sam"),
                           true, QStringLiteral("sam"));
  BackendStandIn::Invite stale;
  // A negative span puts the end of the invitation before the present, so it is stale from the
  // moment it is added.
  stale.expiresIn = -1;
  app.backend().addInvite(QStringLiteral("EEEE4444"), app.demoClinicId(), stale);
  app.backend().addInvite(QStringLiteral("RRRR5555"), app.demoClinicId(), QStringLiteral("receptionist"));
  app.backend().addInvite(QStringLiteral("VVVV6666"), app.demoClinicId(), QStringLiteral("receptionist"));
  app.backend().addInvite(QStringLiteral("GGGG7777"), app.demoClinicId(), QStringLiteral("assistant"));
  // The owner revokes one; another person uses one.
  const auto& owner = app.demoUser(QStringLiteral("owner"));
  FirstRunOtherDevice ownerDevice(app, owner.username + domain, owner.password);
  // Revoking needs the invitation's id, which addInvite does not hand back here, so the owner's
  // device lists what is pending. The one to revoke is told by its role: assistant, where the two
  // other usable codes are for a receptionist.
  const Json pending = ownerDevice.call(QStringLiteral("manage-member"), Json{{"action", "list_pending"}});
  for (const Json& entry : pending.value("invitations", Json::array()))
    if (entry.value("role", std::string()) == "assistant") {
      ownerDevice.call(QStringLiteral("manage-member"),
                       Json{{"action", "revoke_invitation"}, {"invitation_id", entry["id"]}});
      break;
    }
  app.backend().createUser(QStringLiteral("tara") + domain, QStringLiteral("first-run-pass-1"), QStringLiteral("Tara"),
                           true, QStringLiteral("tara"));
  // The temporary device lives until the end of this statement, long enough for its one call. The
  // code is passed as a person would write it, QIV-VVVV-6666, for the VVVV6666 held by the
  // backend.
  FirstRunOtherDevice(app, QStringLiteral("tara") + domain, QStringLiteral("first-run-pass-1"))
      .call(QStringLiteral("accept-invitation"), Json{{"code", "QIV-VVVV-6666"}});

  ASSERT_TRUE(app.start());
  firstRunInEnglish(app);
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/welcome")));
  // An expired code typed on the join page; the person already has an account.
  ASSERT_TRUE(firstRunClick(app, QStringLiteral("welcome:join")));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/join")));
  app.type(app.pageAs<JoinTeamPage>()->codeField()->lineEdit(), QStringLiteral("QIV-EEEE-4444"));
  // Sign in is pressed here instead of Continue. The typed code has to be remembered all the same,
  // because the page after the sign-in is expected to try it.
  ASSERT_TRUE(firstRunClick(app, QStringLiteral("join:signIn")));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/login")));
  firstRunSignInWithoutClinic(app, QStringLiteral("sam"));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/onboarding/create-clinic"))) << app.location().toStdString();
  QPointer<CreateClinicPage> page;
  // The lambda assigns the page as it waits, so page is set as soon as the wait succeeds and turns
  // null by itself if that page is later destroyed.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (page = app.pageAs<CreateClinicPage>()) != nullptr; }));
  // The remembered code leads and is tried by itself.
  EXPECT_TRUE(page->inviteFirst());
  EXPECT_EQ(page->title(), u"Join your team");
  EXPECT_FALSE(page->showsCreate());
  const QString refused = QStringLiteral("That code isn't valid or has expired — ask for a new one.");
  // Nothing was clicked, so "not joining" is also true before the automatic try has begun. Asking
  // for an error text as well makes sure that the try is over.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->joining() && !page->joinError().isEmpty(); }));
  EXPECT_EQ(page->joinError(), refused) << "expired";
  // A code left in the preferences would be tried again at the next visit of this page and refused
  // again.
  EXPECT_FALSE(PendingInvite::held(app.registry().get<Preferences>())) << "a refused code is not tried again";
  ASSERT_TRUE(app.waitForSplashDone());
  // The refusal is said again in the language the page turns to.
  shootAndCheckEveryLook(
      QStringLiteral("first_run"), QStringLiteral("create_clinic_join_refused"), app.appWindow(),
      [&app](bool fa, bool dark) { app.setLook(fa, dark); },
      [&refused](bool fa) {
        return QStringList{
            fa ? QStringLiteral(
                     "این کد معتبر نیست یا منقضی شده؛ کد تازه‌ای بگیرید.")
               : refused};
      });
  firstRunInEnglish(app);

  // The field and the button are looked up after the last change of language, so they are the ones
  // the page shows now.
  auto* code = page->findChild<AppTextField*>(QStringLiteral("createClinic:code"));
  auto* joinButton = page->findChild<QAbstractButton*>(QStringLiteral("createClinic:join"));
  for (const QString& typed : {QStringLiteral("QIV-GGGG-7777"), QStringLiteral("QIV-VVVV-6666")}) {
    firstRunType(app, code, typed);
    QTest::mouseClick(joinButton, Qt::LeftButton);
    ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->joining(); }));
    EXPECT_EQ(page->joinError(), refused) << typed.toStdString() << (typed.contains(u'G') ? " revoked" : " used");
  }
  // Small letters are accepted, and a good code still works on this page after three refusals in a
  // row.
  firstRunType(app, code, QStringLiteral("qiv-rrrr-5555"));
  QTest::mouseClick(joinButton, Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.settled() && !firstRunEntry(firstRunPath(app)); }))
      << app.location().toStdString() << " " << page->joinError().toStdString();
  ClinicSession& session = ClinicSession::instance();
  EXPECT_EQ(session.clinicId, app.demoClinicId());
  // The role comes with the invitation: RRRR5555 was added for a receptionist. Joining a clinic
  // does not make the person its owner, unlike creating one in the next test.
  EXPECT_EQ(session.role, UserRole::receptionist);
  EXPECT_FALSE(session.isOwner);
}

TEST(WholeAppFirstRun, AnAccountWithoutAClinicCreatesOneAndStartsWithItsFirstPatient) {
  AppHarness app(false);
  app.backend().createUser(QStringLiteral("omid") + app.backend().syntheticDomain(), QStringLiteral("first-run-pass-1"),
                           QStringLiteral("Omid"), true, QStringLiteral("omid"));
  ASSERT_TRUE(app.start());
  firstRunInEnglish(app);
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/welcome")));
  ASSERT_TRUE(firstRunClick(app, QStringLiteral("welcome:signIn")));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/login")));
  firstRunSignInWithoutClinic(app, QStringLiteral("omid"));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/onboarding/create-clinic"))) << app.location().toStdString();
  auto* page = app.pageAs<CreateClinicPage>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->title(), u"Create your clinic");
  EXPECT_FALSE(page->showsJoin());
  ASSERT_TRUE(app.waitForSplashDone());
  firstRunShots(app, QStringLiteral("create_clinic"));
  auto* name = page->findChild<AppTextField*>(QStringLiteral("createClinic:name"));
  // Three spaces are something typed but no name. The form has to refuse them itself: the error is
  // there straight after Return, and the count of requests shows that the backend was not asked.
  app.type(name->lineEdit(), QStringLiteral("   "));
  QTest::keyClick(name->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(name->shownError(), u"Required");
  EXPECT_EQ(app.backend().requestCount(QStringLiteral("/functions/v1/create-clinic")), 0);
  // The spaces at both ends are there to be trimmed; further down the clinic's name is expected to
  // be "Omid Dental".
  firstRunType(app, name, QStringLiteral(" Omid Dental "));
  QTest::keyClick(name->lineEdit(), Qt::Key_Return);
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/onboarding/setup"))) << app.location().toStdString();
  EXPECT_EQ(app.location(), u"/onboarding/setup") << "created from an account, not on sign-up";
  ASSERT_TRUE(AppHarness::waitUntil([&] { return ClinicConfig::instance().settings.has_value() && app.settled(); }));
  QPointer<SetupWizardPage> wizard = app.pageAs<SetupWizardPage>();
  ASSERT_TRUE(wizard);
  EXPECT_EQ(ClinicConfig::instance().settings->clinicName, u"Omid Dental");
  EXPECT_EQ(ClinicSession::instance().role, UserRole::owner);
  ClinicDetailsFields* fields = wizard->fields();
  firstRunType(app, fields->field(QStringLiteral("clinicPhone")), QStringLiteral("021 4400 1200"));
  // The mobile is typed here because this account was made directly in the backend and has proved
  // none, so the wizard has no number to start from.
  firstRunType(app, fields->field(QStringLiteral("clinicMobile")), QStringLiteral("09120005555"));
  firstRunType(app, fields->field(QStringLiteral("clinicCity")), QStringLiteral("Tabriz"));
  firstRunType(app, fields->field(QStringLiteral("clinicAddress")), QStringLiteral("3 Imam Street"));
  QTest::mouseClick(wizard->nextButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return wizard->step() == 1 && !wizard->saving(); }));
  EXPECT_FALSE(ClinicConfig::instance().onboarding.wizardCompleted);
  wizard->tile(SetupWizardPage::FirstMove::patient)->tap();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.settled() && firstRunPath(app) == u"/patients/new"; }))
      << app.location().toStdString();
  EXPECT_TRUE(ClinicConfig::instance().onboarding.wizardCompleted);
}

TEST(WholeAppFirstRun, AnUnfinishedWizardWithoutChairsTakesThemFromTheClinicsAppointments) {
  // A clinic whose setup was never finished and whose settings name no chairs;
  // its pulled appointments use "Chair 1" and "Chair 2", none of the default chairs.
  AppHarness app;
  // The row is copied, changed in a few places and put back whole, so the other details of the
  // demo clinic stay complete. The list of what is done leaves out the finish of the wizard, which
  // is why the owner is sent to it after signing in. This happens before the start, so the app
  // does not meet the old row.
  Json settings = *app.backend().row(QStringLiteral("clinic_settings"), app.demoClinicId());
  settings["onboarding_json"] = R"({"done":["clinicContact","clinicCreated"]})";
  settings["operatories_csv"] = "";
  settings["updated_at"] = "2030-01-01T00:00:00.000Z";
  app.backend().putRow(QStringLiteral("clinic_settings"), settings);
  ASSERT_TRUE(app.start());
  firstRunInEnglish(app);
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/onboarding/setup"))) << app.location().toStdString();
  QPointer<SetupWizardPage> wizard = app.pageAs<SetupWizardPage>();
  ASSERT_TRUE(wizard);
  // A wizard left unfinished is not a fresh one: the clinic already has data, and its chairs must
  // be worked out from that instead of being given the defaults.
  EXPECT_FALSE(wizard->fresh());
  // The expected count and names come from the same function, fed with the clinic's chairs and the
  // two names its appointments use. The check that names is empty, at the end, pins the result
  // down, so the page is not just compared with whatever the function returns.
  const auto [count, names] = SetupWizardAnswers::seedChairs(
      ClinicConfig::instance().operatories, QSet<QString>{QStringLiteral("Chair 1"), QStringLiteral("Chair 2")}, {});
  // The appointments are pulled after the page opens, so the wizard may change its chairs a moment
  // later; hence a wait and not a single comparison.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return wizard && wizard->chairNames() == names; }));
  EXPECT_EQ(wizard->chairCount(), count);
  EXPECT_TRUE(names.isEmpty()) << "the default chairs are not this clinic's: they are generated from the count";
}

TEST(WholeAppFirstRun, AFinishedClinicWithoutItsMobileGivesItOnce) {
  AppHarness app;
  Json settings = *app.backend().row(QStringLiteral("clinic_settings"), app.demoClinicId());
  // Only the mobile is taken away and the setup stays finished, so the owner is sent to the short
  // page for the details and not to the wizard. City still reads Tehran there.
  settings["clinic_mobile"] = Json();
  settings["updated_at"] = "2030-01-01T00:00:00.000Z";
  app.backend().putRow(QStringLiteral("clinic_settings"), settings);
  ASSERT_TRUE(app.start());
  firstRunInEnglish(app);
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/onboarding/clinic-details"))) << app.location().toStdString();
  auto* page = app.pageAs<ClinicDetailsPage>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->controller(QStringLiteral("clinicCity"))->text(), u"Tehran");
  EXPECT_FALSE(page->saveButton()->isEnabled());
  // Another page is not open while the details are missing.
  app.go(QStringLiteral("/patients"));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/onboarding/clinic-details")));
  // The page is fetched again after the attempt to leave, as the one held before may have been
  // replaced on the way back.
  page = app.pageAs<ClinicDetailsPage>();
  ASSERT_NE(page, nullptr);
  // Two digits are a mobile begun but not finished: the field shows its error, and Save opens only
  // with the whole number below.
  firstRunType(app, page->fields()->field(QStringLiteral("clinicMobile")), QStringLiteral("09"));
  EXPECT_FALSE(page->fields()->field(QStringLiteral("clinicMobile"))->shownError().isEmpty());
  firstRunType(app, page->fields()->field(QStringLiteral("clinicMobile")), QStringLiteral("09120004444"));
  ASSERT_TRUE(page->saveButton()->isEnabled());
  ASSERT_TRUE(app.waitForSplashDone());
  firstRunShots(app, QStringLiteral("clinic_details"));
  QTest::mouseClick(page->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.settled() && firstRunPath(app) == u"/home"; }))
      << app.location().toStdString() << " " << (app.pageAs<ClinicDetailsPage>() ? "still on details" : "");
  // The same address that was refused above now opens, since the mobile has been saved.
  ASSERT_TRUE(app.go(QStringLiteral("/patients")));
  EXPECT_EQ(firstRunPath(app), u"/patients") << "asked once";
}

// The clinic's mobile starts as the mobile the signed-in owner proved, not
// only on the run that signed her up: signed out from the wizard and in
// again, or started afresh, the founder finds it in the wizard, and in the
// details a finished clinic without its mobile gives once. An account that
// proved none (made before mobiles were asked) finds the field empty.
TEST(WholeAppFirstRun, TheWizardTakesTheAccountsProvenMobileAfterSigningInAgain) {
  // Two accounts are compared: the founder, who proves 09120006666 as she signs up, and omid, made
  // directly in the backend with no proven mobile. The founder is followed through a new sign-in,
  // a restart and the details page before omid takes his turn on the same device.
  AppHarness app(false);
  app.backend().createUser(QStringLiteral("omid") + app.backend().syntheticDomain(), QStringLiteral("first-run-pass-1"),
                           QStringLiteral("Omid"), true, QStringLiteral("omid"));
  ASSERT_TRUE(app.start());
  firstRunInEnglish(app);
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/welcome")));
  ASSERT_TRUE(firstRunClick(app, QStringLiteral("welcome:signUp")));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/login")));
  firstRunSignUp(app, QStringLiteral("Nika Dental"), QStringLiteral("nika.rad"));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/onboarding/setup"))) << app.location().toStdString();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return ClinicConfig::instance().settings.has_value() && app.settled(); }));
  QPointer<SetupWizardPage> wizard = app.pageAs<SetupWizardPage>();
  ASSERT_TRUE(wizard);
  ASSERT_EQ(wizard->controller(QStringLiteral("clinicMobile"))->text(), u"09120006666");

  // Signs out whichever questions come up: the one about typed answers, the one about unsent
  // changes, both or neither. Each poll looks for both dialogs and, in a visible one, for either
  // leave button; a dialog has just its own, so the other lookup gives null and is skipped.
  const auto signOutFromTheWizard = [&] {
    auto* signOut = wizard->findChild<QAbstractButton*>(QStringLiteral("setup:signOut"));
    ASSERT_TRUE(signOut);
    QTest::mouseClick(signOut, Qt::LeftButton);
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      for (const char* name : {"setup:dropTyping", "signOut:unsent"})
        if (auto* question = app.appWindow()->findChild<QDialog*>(QString::fromLatin1(name));
            question && question->isVisible())
          for (const char* leave : {"setup:dropTypingGo", "signOut:anyway"})
            if (auto* b = question->findChild<QAbstractButton*>(QString::fromLatin1(leave))) b->click();
      return app.settled() && firstRunPath(app) == u"/login";
    })) << app.location().toStdString();
  };
  // Uses EXPECT throughout because ASSERT returns without a value and this lambda gives one back.
  // The caller asserts on the returned pointer, which is null if no wizard came up, so a failed
  // sign-in still stops the test.
  const auto wizardAfterSigningIn = [&](const QString& username) {
    firstRunSignInWithoutClinic(app, username);
    EXPECT_TRUE(app.waitForRoute(QStringLiteral("/onboarding/setup")))
        << app.location().toStdString() << " shows: " << shownTexts(app.page()).join(u'|').toStdString();
    EXPECT_TRUE(AppHarness::waitUntil([&] {
      // The page is read again at each poll, because it can be replaced while the app settles. The
      // assignment goes to the wizard of the test itself, which the later steps use.
      wizard = app.pageAs<SetupWizardPage>();
      return wizard && ClinicConfig::instance().settings.has_value() && app.settled();
    }));
    return wizard;
  };

  // The founder, in again on this run and then on a run started afresh.
  signOutFromTheWizard();
  ASSERT_TRUE(wizardAfterSigningIn(QStringLiteral("nika.rad")));
  EXPECT_EQ(wizard->controller(QStringLiteral("clinicMobile"))->text(), u"09120006666");
  // No sign-in follows the restart: the session is kept, and the mobile has to be found from that
  // alone. The old page is gone, so the wait below fetches the new one.
  ASSERT_TRUE(app.restart());
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    wizard = app.pageAs<SetupWizardPage>();
    return wizard && app.settled();
  })) << app.location().toStdString();
  EXPECT_EQ(wizard->controller(QStringLiteral("clinicMobile"))->text(), u"09120006666") << "the kept session";

  // Her clinic set up, then without its mobile: the details it gives once start from hers too.
  firstRunType(app, wizard->fields()->field(QStringLiteral("clinicPhone")), QStringLiteral("021 4400 1200"));
  // The mobile is not typed in this round. The 09120006666 that the server is expected to hold
  // below is therefore the number the wizard filled in.
  firstRunType(app, wizard->fields()->field(QStringLiteral("clinicCity")), QStringLiteral("Shiraz"));
  firstRunType(app, wizard->fields()->field(QStringLiteral("clinicAddress")), QStringLiteral("12 Zand Street"));
  QTest::mouseClick(wizard->nextButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return wizard->step() == 1 && !wizard->saving(); }));
  wizard->tile(SetupWizardPage::FirstMove::patient)->tap();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.settled() && firstRunPath(app) == u"/patients/new"; }))
      << app.location().toStdString();
  const QString clinicId = ClinicSession::instance().clinicId;
  Json settings;
  // Has to come before the row is changed: an upload still on its way could put the mobile back.
  // The row that ends the wait stays in settings and is the one edited next.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    settings = app.backend().row(QStringLiteral("clinic_settings"), clinicId).value_or(Json());
    return jsonString(settings, "clinic_mobile") == u"09120006666";
  })) << "the wizard's answers reach the server";
  settings["clinic_mobile"] = Json();
  // The device already holds this row with the mobile in it. The late stamp marks the server's
  // copy as the newer one, so the emptied mobile replaces the number on the device.
  settings["updated_at"] = "2030-01-01T00:00:00.000Z";
  app.backend().putRow(QStringLiteral("clinic_settings"), settings);
  ASSERT_TRUE(app.restart());
  // Waits until the emptied row has reached the device; before that the guard would still see a
  // mobile and let her go on to the patients.
  ASSERT_TRUE(AppHarness::waitUntil([] {
    const auto& held = ClinicConfig::instance().settings;
    return held && held->clinicMobile.isEmpty();
  }));
  app.go(QStringLiteral("/patients"));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/onboarding/clinic-details"))) << app.location().toStdString();
  auto* details = app.pageAs<ClinicDetailsPage>();
  ASSERT_TRUE(details);
  EXPECT_EQ(details->controller(QStringLiteral("clinicMobile"))->text(), u"09120006666");
  // Save is open without a key pressed, as the mobile was the one detail missing. For the demo
  // owner in the test above, with no number to start from, it is closed.
  EXPECT_TRUE(details->saveButton()->isEnabled());
  QTest::mouseClick(details->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.settled() && firstRunPath(app) == u"/home"; }))
      << app.location().toStdString();

  // An account without a proven mobile creates its clinic: nothing to take.
  auto* account = app.appWindow()->findChild<AccountMenuButton*>();
  ASSERT_TRUE(account);
  account->run(AccountAction::logOut);
  // As in the wizard's sign-out, the warning about unsent changes is answered only if it appears.
  // No form is open on this page, so no question about typing is expected.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    if (auto* unsent = app.appWindow()->findChild<QDialog*>(QStringLiteral("signOut:unsent"));
        unsent && unsent->isVisible())
      unsent->findChild<QAbstractButton*>(QStringLiteral("signOut:anyway"))->click();
    return app.settled() && firstRunPath(app) == u"/login";
  })) << app.location().toStdString();
  firstRunSignInWithoutClinic(app, QStringLiteral("omid"));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/onboarding/create-clinic")))
      << app.location().toStdString() << " shows: " << shownTexts(app.page()).join(u'|').toStdString();
  auto* name = app.pageAs<CreateClinicPage>()->findChild<AppTextField*>(QStringLiteral("createClinic:name"));
  firstRunType(app, name, QStringLiteral("Omid Dental"));
  QTest::keyClick(name->lineEdit(), Qt::Key_Return);
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/onboarding/setup"))) << app.location().toStdString();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    wizard = app.pageAs<SetupWizardPage>();
    return wizard && ClinicConfig::instance().settings.has_value() && app.settled();
  }));
  EXPECT_EQ(ClinicConfig::instance().settings->clinicName, u"Omid Dental");
  // The founder used this same device just before, so an empty field also shows that her number
  // has not been carried over to the next account.
  EXPECT_EQ(wizard->controller(QStringLiteral("clinicMobile"))->text(), QString());
}

// The owner's mobile, proved by its code at sign-up, is the one a reset by
// text message reaches: the code printed for it sets a new password.
TEST(WholeAppFirstRun, ANewOwnersMobileTakesAResetByTextMessage) {
  AppHarness app(false);
  ASSERT_TRUE(app.start());
  firstRunInEnglish(app);
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/welcome")));
  ASSERT_TRUE(firstRunClick(app, QStringLiteral("welcome:signUp")));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/login")));
  // Set up before the sign-up, so that its code is counted as well. In each recorded signal,
  // argument 1 says what the code is for, "signup" or "reset", and argument 2 is the code itself.
  QSignalSpy printed(&app.backend(), &BackendStandIn::smsCodeRecorded);
  firstRunSignUp(app, QStringLiteral("Nika Dental"), QStringLiteral("nika.rad"));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/onboarding/setup"))) << app.location().toStdString();
  ASSERT_EQ(printed.size(), 1) << "one code, for the sign-up";
  EXPECT_EQ(printed.first().at(1).toString(), u"signup");

  // Signs out through the client and not the menu, so no question about unsaved work gets in the
  // way. Either the welcome or the sign-in page may follow, and the wait takes both.
  runTask(app.registry().get<BackendClient>().auth().signOut(), std::chrono::seconds(30));
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    const QString path = firstRunPath(app);
    return app.settled() && (path == u"/welcome" || path == u"/login");
  })) << app.location().toStdString();
  ASSERT_TRUE(app.go(QStringLiteral("/forgot-password")));
  auto* page = app.pageAs<ForgotPasswordPage>();
  ASSERT_NE(page, nullptr) << app.location().toStdString();
  QTest::mouseClick(page->segment(true), Qt::LeftButton);
  // The form for text messages is asked for after its segment has been chosen, and checked for
  // null before it is used.
  SmsPasswordResetForm* form = page->smsForm();
  ASSERT_NE(form, nullptr);
  // Typed with spaces, while the sign-up used 09120006666. Both ways of writing have to lead to
  // the same account, or no code would be printed for it.
  app.type(form->field(QStringLiteral("mobile"))->lineEdit(), QStringLiteral("0912 000 6666"));
  QTest::mouseClick(form->sendButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return form->codeSent() && !form->busy(); }))
      << form->shownError().toStdString();
  ASSERT_EQ(printed.size(), 2) << "the reset's code is printed for the account's mobile";
  EXPECT_EQ(printed.last().at(1).toString(), u"reset");
  // The code is taken from the last signal, since the first one still holds the code of the
  // sign-up.
  app.type(form->field(QStringLiteral("code"))->lineEdit(), printed.last().at(2).toString());
  app.type(form->field(QStringLiteral("password"))->lineEdit(), QStringLiteral("nika-new-pass-2"));
  app.type(form->field(QStringLiteral("again"))->lineEdit(), QStringLiteral("nika-new-pass-2"));
  QTest::mouseClick(form->resetButton(), Qt::LeftButton);
  // Setting the new password also signs the owner in, so a session is waited for without a visit
  // to the sign-in page.
  ASSERT_TRUE(app.waitForSession()) << (form ? form->shownError().toStdString() : std::string());
  // Signs in from a second client with the new password, which shows that the backend has taken it
  // and that the app did not merely keep a session open.
  FirstRunOtherDevice(app, QStringLiteral("nika.rad") + app.backend().syntheticDomain(),
                      QStringLiteral("nika-new-pass-2"));
}

// A mistyped invite code is mended on the sign-up form itself, and what was
// typed there stays through a step back to the join page and forward again.
TEST(WholeAppFirstRun, AMistypedInviteCodeIsMendedWithoutTypingTheFormAgain) {
  AppHarness app;
  app.backend().addInvite(QStringLiteral("7K3M9PQ1"), app.demoClinicId(), QStringLiteral("receptionist"));
  ASSERT_TRUE(app.start());
  firstRunInEnglish(app);
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/welcome")));
  ASSERT_TRUE(firstRunClick(app, QStringLiteral("welcome:join")));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/join")));
  // The last symbol is 2 where the invitation has 1. The code is whole in form, so the join page
  // lets it pass, and only the backend can refuse it.
  app.type(app.pageAs<JoinTeamPage>()->codeField()->lineEdit(), QStringLiteral("QIV-7K3M-9PQ2"));
  ASSERT_TRUE(firstRunClick(app, QStringLiteral("join:continue")));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/login")));
  VozeSignUpForm* form = app.pageAs<LoginPage>()->signUpForm();
  ASSERT_NE(form, nullptr);
  app.type(form->field(QStringLiteral("name"))->lineEdit(), QStringLiteral("Mina Karimi"));
  app.type(form->field(QStringLiteral("mobile"))->lineEdit(), QStringLiteral("09120008888"));
  app.type(form->field(QStringLiteral("username"))->lineEdit(), QStringLiteral("mina.front"));

  // Back to the join page and forward again: the form is as it was left.
  ASSERT_TRUE(app.click(app.pageAs<LoginPage>()->findChild<AuthFrame*>()->backButton()));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/join")));
  EXPECT_EQ(app.pageAs<JoinTeamPage>()->codeField()->lineEdit()->text(), u"QIV-7K3M-9PQ2");
  ASSERT_TRUE(firstRunClick(app, QStringLiteral("join:continue")));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/login")));
  // The sign-in page was left and opened again, so its form is fetched anew; the old pointer
  // belongs to the page before.
  form = app.pageAs<LoginPage>()->signUpForm();
  ASSERT_NE(form, nullptr);
  // The first three were typed on this form, while the invite code was carried over from the join
  // page. All four must be there after the way back and forth.
  for (const auto& [name, typed] : {std::pair{"name", "Mina Karimi"}, std::pair{"mobile", "09120008888"},
                                    std::pair{"username", "mina.front"}, std::pair{"invite", "QIV-7K3M-9PQ2"}})
    EXPECT_EQ(form->field(QString::fromLatin1(name))->lineEdit()->text(), QString::fromLatin1(typed)) << name;
  app.type(form->field(QStringLiteral("password"))->lineEdit(), QStringLiteral("team-pass-1"));
  app.type(form->field(QStringLiteral("again"))->lineEdit(), QStringLiteral("team-pass-1"));
  QTest::mouseClick(form->submitButton(), Qt::LeftButton);
  const QString refused = QStringLiteral("That code isn't valid or has expired — ask for a new one.");
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return !form->busy() && !form->field(QStringLiteral("invite"))->shownError().isEmpty();
  })) << form->shownError().toStdString();
  EXPECT_EQ(form->field(QStringLiteral("invite"))->shownError(), refused);
  // The invitation is refused before the form moves on to the code for the mobile, so the person
  // can mend it without having to prove her number first.
  EXPECT_FALSE(form->onCodeStep());
  ASSERT_TRUE(app.waitForSplashDone());
  firstRunShots(app, QStringLiteral("sign_up_invite_refused"));

  // The last symbol mended in place; the rest of the form is sent as it stands.
  QLineEdit* code = form->field(QStringLiteral("invite"))->lineEdit();
  code->setFocus();
  // End, Backspace and 1 change QIV-7K3M-9PQ2 into QIV-7K3M-9PQ1. Only the last symbol is touched,
  // since mending in place is what this test is about; firstRunType would have typed the whole
  // code again.
  QTest::keyClick(code, Qt::Key_End);
  QTest::keyClick(code, Qt::Key_Backspace);
  QTest::keyClicks(code, QStringLiteral("1"));
  // The refusal must not have emptied the password, or the second submit would fail for another
  // reason than the code.
  EXPECT_EQ(form->field(QStringLiteral("password"))->lineEdit()->text(), u"team-pass-1");
  QTest::mouseClick(form->submitButton(), Qt::LeftButton);
  ASSERT_TRUE(proveMobileOnSignUp(app, form, QStringLiteral("09120008888"))) << form->shownError().toStdString();
  auto* codes = app.shownDialog<RecoveryCodesDialog>();
  ASSERT_NE(codes, nullptr) << form->shownError().toStdString();
  // The box saying that the codes are saved is ticked before Continue is pressed; the session is
  // awaited only after both.
  QTest::mouseClick(codes->savedBox(), Qt::LeftButton);
  QTest::mouseClick(codes->continueButton(), Qt::LeftButton);
  ASSERT_TRUE(app.waitForSession());
  // The session can begin before the clinic and the role are in it, so these are waited for rather
  // than compared once.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return ClinicSession::instance().clinicId == app.demoClinicId() &&
           ClinicSession::instance().role == UserRole::receptionist;
  }));
}

}  // namespace
}  // namespace qiv::test
