// The clinic's interview set-up, pressed as staff press it: every change is
// saved into the clinic settings at once, the controls wait while a save
// runs, a failed save keeps what was shown, and the exit code is asked twice
// and only its scrambled form is stored.

#include "presentation/features/interview_settings/interview_settings_page.h"

#include "data/session/clinic_config.h"
#include "domain/entities/clinic_settings.h"
#include "domain/interview/exit_code.h"
#include "domain/interview/interview_catalog.h"
#include "settings_test_repository.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/shown_notice.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

namespace qiv::test {
namespace {

// Types as a keyboard with Persian digits does: one key event per letter.
void typeLetters(QWidget* field, const QString& text) {
  // The character travels as the event's text with Key_unknown, because QTest::keyClicks maps text
  // to ASCII keys and can't carry a Persian digit. One QChar per event is enough here, since each
  // of these digits is a single UTF-16 unit.
  for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

class InterviewSettingsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The repository row and the config start from the same default settings. A test that changes
    // the row has to apply it to the config again before it builds a page, as the bounds test
    // does.
    repository_.row = ClinicSettings{};
    repository_.saveTurns = 1;
    config_.apply(*repository_.row);
  }
  // Builds and shows a page over the fixture's repository and config. The caller owns the page,
  // but the page holds pointers into the fixture, so it must not outlive the test. The assistant
  // flag is captured by value because the lambda is kept after this call returns.
  std::unique_ptr<InterviewSettingsPage> page(bool assistant = true) {
    InterviewSettingsPage::Services s;
    s.settings = &repository_;
    s.config = &config_;
    s.clinicId = QStringLiteral("clinic-1");
    s.assistantAllowed = [assistant] { return assistant; };
    // A coroutine lambda with no captures: the catalog is built inside its body, so nothing in it
    // depends on how long the lambda object lives.
    s.loadCatalog = []() -> QCoro::Task<InterviewCatalog> {
      InterviewCatalog catalog;
      // One file for each wording the page has to show: signed with a signer, signed without one,
      // and a draft.
      catalog.files = {{QStringLiteral("base_form"), 3, CatalogStatus::signedOff, QStringLiteral("Dr. Rahimi")},
                       {QStringLiteral("traps"), 2, CatalogStatus::signedOff, std::nullopt},
                       {QStringLiteral("texts"), 5, CatalogStatus::draft, std::nullopt}};
      co_return catalog;
    };
    // Routes are only recorded, so a test can tell that nothing was opened as well as what was.
    s.open = [this](QWidget*, const QString& route) { opened_ << route; };
    auto p = std::make_unique<InterviewSettingsPage>(std::move(s));
    p->resize(900, 1400);
    p->show();
    return p;
  }
  // Gives null both when the part is missing and when it is some other kind of widget, so a
  // renamed part shows up as a failed check.
  static SettingsStepper* stepper(InterviewSettingsPage& p, const QString& name) {
    return qobject_cast<SettingsStepper*>(p.part(name));
  }

  InMemorySettingsRepository repository_;
  ClinicConfig config_;
  QStringList opened_;
};

TEST_F(InterviewSettingsPageTest, EachPressSavesAtOnceAndTheControlsWaitForTheSave) {
  auto p = page();
  SettingsStepper* stale = stepper(*p, QStringLiteral("staleMonths"));
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->shownText(), "12 months");
  QTest::mouseClick(stale->plus(), Qt::LeftButton);
  // Read straight after the click, before any wait runs the event loop; once the loop has turned,
  // the save could be over and the locked state missed.
  EXPECT_TRUE(p->saving());
  EXPECT_FALSE(stale->plus()->isEnabled()) << "no second save while one runs";
  EXPECT_FALSE(p->part(QStringLiteral("exitCode:button"))->isEnabled());
  // Only the controls that save are locked; this part stays usable during a save.
  EXPECT_TRUE(p->part(QStringLiteral("appointmentTypes"))->isEnabled());
  EXPECT_EQ(stale->shownText(), "12 months") << "the old value until the save is done";
  ASSERT_TRUE(waitUntil([&] { return !p->saving(); }));
  EXPECT_EQ(stale->shownText(), "13 months");
  EXPECT_EQ(repository_.row->interview.staleMonths, 13);
  EXPECT_EQ(config_.interview.staleMonths, 13) << "every reader sees the new value";

  // Each interview kind has its own stepper, named by "pages:" and the enum's number, so the name
  // follows the enum if its values move.
  SettingsStepper* recall = stepper(*p, QStringLiteral("pages:") + QString::number(int(InterviewKind::recall)));
  ASSERT_TRUE(recall);
  const int before = p->shown().pagesFor(InterviewKind::recall);
  QTest::mouseClick(recall->minus(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !p->saving(); }));
  EXPECT_EQ(repository_.row->interview.pagesFor(InterviewKind::recall), before - 1);

  auto* unrecorded = qobject_cast<QCheckBox*>(p->part(QStringLiteral("askUnrecorded")));
  ASSERT_TRUE(unrecorded);
  // A check box reacts only over its box and label, so the click goes 8 pixels in from the left
  // edge; the middle of a wide one could miss.
  QTest::mouseClick(unrecorded, Qt::LeftButton, {}, QPoint(8, unrecorded->height() / 2));
  ASSERT_TRUE(waitUntil([&] { return !p->saving(); }));
  EXPECT_FALSE(repository_.row->interview.askUnrecorded);
  EXPECT_FALSE(unrecorded->isChecked());
  // One save for each of the three presses, so a press that saved twice would be caught here.
  EXPECT_EQ(repository_.saves, 3);
}

TEST_F(InterviewSettingsPageTest, TheBoundsOfTheSteppersAndAFailedSave) {
  // Both values sit on a bound before the page is built: 60 months turns plus off and leaves minus
  // on, and 1 page turns minus off.
  repository_.row->interview.staleMonths = 60;
  repository_.row->interview.maxPages = {{InterviewKind::newProblem, 1}};
  config_.apply(*repository_.row);
  auto p = page();
  EXPECT_FALSE(stepper(*p, QStringLiteral("staleMonths"))->plus()->isEnabled());
  EXPECT_TRUE(stepper(*p, QStringLiteral("staleMonths"))->minus()->isEnabled());
  SettingsStepper* pages = stepper(*p, QStringLiteral("pages:") + QString::number(int(InterviewKind::newProblem)));
  EXPECT_FALSE(pages->minus()->isEnabled());

  // Set just before the click so that the failure meets this save. The press asks for 59, and both
  // the label and the stored row must still say 60 afterwards.
  repository_.failNext = std::make_exception_ptr(SettingsNotReadyException());
  QTest::mouseClick(stepper(*p, QStringLiteral("staleMonths"))->minus(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !p->saving(); }));
  EXPECT_EQ(stepper(*p, QStringLiteral("staleMonths"))->shownText(), "60 months") << "what was shown stays";
  EXPECT_EQ(repository_.row->interview.staleMonths, 60);
  EXPECT_TRUE(stepper(*p, QStringLiteral("staleMonths"))->minus()->isEnabled());
}

TEST_F(InterviewSettingsPageTest, TheAssistantSwitchOnlyWhereTheAssistantIsAllowed) {
  EXPECT_TRUE(page(true)->part(QStringLiteral("offerAssistant")));
  EXPECT_FALSE(page(false)->part(QStringLiteral("offerAssistant")));
}

TEST_F(InterviewSettingsPageTest, TheExitCodeIsAskedTwiceAndStoredScrambled) {
  auto p = page();
  auto* state = qobject_cast<ThemedLabel*>(p->part(QStringLiteral("exitCode:state")));
  EXPECT_EQ(state->text(), "Not set — patient mode can't start until it is.");
  auto* button = qobject_cast<OrvaneButton*>(p->part(QStringLiteral("exitCode:button")));
  EXPECT_EQ(button->text(), "Set the exit code");
  QTest::mouseClick(button, Qt::LeftButton);
  ExitCodeDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = p->window()->findChild<ExitCodeDialog*>()) != nullptr; }));
  QTest::keyClicks(dialog->codeField(), QStringLiteral("12345"));
  // The repeat field is still empty, so the codes differ too; the length message shows that length
  // is checked first.
  dialog->trySave();
  EXPECT_EQ(dialog->errorText(), "The code is six digits.");
  // The refused save left 12345 in the field, so this one digit completes 123456.
  typeLetters(dialog->codeField(), QString::fromUtf16(u"۶"));
  EXPECT_EQ(dialog->codeField()->text(), "123456") << "Persian digits typed become ASCII";
  QTest::keyClicks(dialog->repeatField(), QStringLiteral("123457x"));
  EXPECT_EQ(dialog->repeatField()->text(), "123457") << "digits only";
  dialog->trySave();
  EXPECT_EQ(dialog->errorText(), "The two codes don't match.");
  // The field still holds 123457 and has to be emptied before the code is typed again.
  dialog->repeatField()->clear();
  typeLetters(dialog->repeatField(), QString::fromUtf16(u"۱۲۳۴۵۶"));
  QTest::keyClick(dialog->repeatField(), Qt::Key_Return);
  // Both conditions are needed: saving() can still be false before the save has begun, and the
  // save count alone doesn't say that the page has finished.
  ASSERT_TRUE(waitUntil([&] { return repository_.saves == 1 && !p->saving(); }));
  const std::optional<QString> stored = repository_.row->interview.exitCodeHash;
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->contains(u"123456"));
  EXPECT_TRUE(runTask(verifyExitCode(QStringLiteral("123456"), stored)));
  EXPECT_EQ(state->text(), "Set. Staff type it to take the device back from a patient.");
  EXPECT_EQ(button->text(), "Change");

  // Cancelled: the stored code stays.
  QTest::mouseClick(button, Qt::LeftButton);
  // The search may find the earlier dialog if it still exists, so only a visible one counts.
  ASSERT_TRUE(waitUntil([&] {
    dialog = p->window()->findChild<ExitCodeDialog*>();
    return dialog && dialog->isVisible();
  }));
  dialog->reject();
  QCoreApplication::processEvents();
  EXPECT_EQ(repository_.row->interview.exitCodeHash, stored);
  EXPECT_EQ(repository_.saves, 1);
}

TEST_F(InterviewSettingsPageTest, TheRuleFilesTheLinksAndEveryLook) {
  auto p = page();
  // The catalog arrives through a task, so the texts are read only after the row of its last file
  // exists.
  ASSERT_TRUE(waitUntil([&] { return p->part(QStringLiteral("rules"))->findChild<QWidget*>("rule:texts"); }));
  const QStringList shown = shownTexts(p.get());
  EXPECT_TRUE(shown.contains("Approved by Dr. Rahimi · version 3"));
  EXPECT_TRUE(shown.contains("Approved by  · version 2")) << "a signed file without a signer";
  EXPECT_TRUE(shown.contains("Draft, version 5 — needs a dentist's approval"));
  EXPECT_TRUE(shown.contains("Fixed texts for patients"));
  // Without an exit code the tablet, which only the code leaves, says so instead of opening.
  QTest::mouseClick(qobject_cast<QAbstractButton*>(p->part(QStringLiteral("checkInTablet"))), Qt::LeftButton);
  EXPECT_TRUE(opened_.isEmpty());
  EXPECT_TRUE(waitUntil([&] {
    return noticeText(p.get()).startsWith(QStringLiteral("Set the clinic's staff exit code"));
  })) << noticeText(p.get()).toStdString();
  // Only the config gets a code, and a new page is built over it. Parts are looked up again
  // because the old page is destroyed by the assignment.
  config_.interview.exitCodeHash = runTask(hashExitCode(QStringLiteral("246810")));
  p = page();
  ASSERT_TRUE(waitUntil([&] { return p->part(QStringLiteral("rules"))->findChild<QWidget*>("rule:texts"); }));
  QTest::mouseClick(qobject_cast<QAbstractButton*>(p->part(QStringLiteral("checkInTablet"))), Qt::LeftButton);
  // Exactly one route in the list also proves that the refused press on the first page added none.
  EXPECT_EQ(opened_, QStringList{"/interview-check-in"});

  shootAndCheckEveryLook(
      QStringLiteral("interview_settings"), QStringLiteral("page"), p.get(),
      [&](bool fa, bool dark) {
        applyLook(p.get(), fa, dark);
        // The rows must be there before the texts are compared, since the Persian list expects the
        // draft row's wording.
        waitUntil([&] { return p->part(QStringLiteral("rules"))->findChild<QWidget*>("rule:texts") != nullptr; });
      },
      [](bool fa) {
        return fa ? QStringList{QString::fromUtf16(u"کد خروج کارکنان"), QString::fromUtf16(u"۱۲ ماه"),
                                QString::fromUtf16(
                                    u"پیش‌نویس، نسخهٔ ۵؛ تأیید دندان‌پزشک لازم است"),
                                QString::fromUtf16(u"باز کردن تبلت پذیرش اتاق انتظار")}
                  : QStringList{QStringLiteral("Staff exit code"), QStringLiteral("12 months"),
                                QStringLiteral("Medical rules"), QStringLiteral("Check-up")};
      });
}

}  // namespace
}  // namespace qiv::test
