// The PIN dialog and the screen-lock settings over a real lock service (the
// preferences in a temporary file, the secrets in memory), driven by events.
#include "presentation/features/app_lock/pin_dialog.h"
#include "core/security/secure_storage.h"
#include "data/app_lock/app_lock_service.h"
#include "presentation/features/app_lock/app_lock_settings_tile.h"
#include "support/backend/run_task.h"
#include "support/temp_preferences.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/fields/app_text_field.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace qiv {
namespace {

using test::runTask;
using test::waitUntil;

// Each test drives the real service through this fixture. The session is the test's own: it
// changes uid_ and then calls sessionChanged_, as a sign-in would.
class PinDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { test::applyLook(nullptr, false, false); }
  void TearDown() override {
    // Dialogs made by open() have no parent, so nothing else deletes them. They go before the
    // service, whose pointer they were given.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<PinDialog*>(w)) delete w;
    // The settings tile holds the service as well, so it also has to go first.
    delete host_.data();
    service_.reset();
    test::applyLook(nullptr, false, false);
  }

  AppLockService& service() {
    if (!service_) {
      AppLockServiceDeps deps;
      deps.prefs = &prefs_.prefs();
      deps.secure = &secure_;
      deps.currentUserId = [this] { return uid_; };
      // Keeps the service's callback so a test can fire it by hand. It is empty until the service
      // asks to watch the session, so call service() before using it.
      deps.watchSession = [this](QObject*, std::function<void()> onChange) { sessionChanged_ = std::move(onChange); };
      deps.hashIterations = 1000;
      service_ = std::make_unique<AppLockService>(deps);
      service_->setOnSignOut([this]() -> QCoro::Task<> {
        ++signOuts_;
        // After a sign-out uid_ is empty, and wrongCount then looks under a key without a user.
        uid_.clear();
        co_return;
      });
      // Started before it is handed out, so the first call to service() also runs the event loop
      // until that is done.
      runTask(service_->start());
    }
    return *service_;
  }
  // A failed assertion in here leaves only this helper; the test itself goes on.
  void lockOnWith(const QString& pin) {
    runTask(service().enable(pin));
    ASSERT_TRUE(service().enabled());
  }
  // Uses show() and not exec(), so it returns at once and the test can press the dialog's buttons.
  // The fixture deletes the dialog in TearDown, which is why its answer can still be read once it
  // has closed.
  PinDialog* open(PinDialogMode mode, bool withService = true) {
    auto* dialog = new PinDialog(mode, withService ? &service() : nullptr);
    dialog->show();
    return dialog;
  }
  static void typeInto(AppTextField* field, const QString& text) {
    for (const QChar c : text) {
      if (c.unicode() < 128) {
        QTest::keyClicks(field->lineEdit(), QString(c));
      } else {
        QTest::sendKeyEvent(QTest::Press, field->lineEdit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, field->lineEdit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
      }
    }
  }
  // Follows uid_, so it gives the count of whoever is signed in now.
  std::optional<QString> wrongCount() { return runTask(secure_.read(QStringLiteral("app_lock_wrong.") + uid_)); }
  // Presses the dialog's confirm button and lets a current-PIN check end;
  // a dialog that answered may be gone by then (its opener deletes it).
  static void confirm(PinDialog* dialog) {
    // Turns null if the dialog is deleted during the wait, which keeps the condition below from
    // touching a dead object.
    const QPointer<PinDialog> shown(dialog);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !shown || !shown->checking(); }));
  }

  test::TempPreferences prefs_;
  InMemorySecureStorage secure_;
  QString uid_ = QStringLiteral("user-a");
  std::function<void()> sessionChanged_;
  std::unique_ptr<AppLockService> service_;
  QPointer<QWidget> host_;
  int signOuts_ = 0;
};

TEST_F(PinDialogTest, ChoosingChecksTheRuleAndTheRepeatAndReturnsLatinDigits) {
  // Works without a service, as there is no current PIN to check.
  PinDialog* dialog = open(PinDialogMode::choose, false);
  EXPECT_EQ(dialog->currentField(), nullptr) << "a first PIN has no current one";
  ASSERT_TRUE(dialog->newField() && dialog->repeatField());

  // Both entries agree, so only the length rule can turn them down.
  typeInto(dialog->newField(), QStringLiteral("123"));
  typeInto(dialog->repeatField(), QStringLiteral("123"));
  confirm(dialog);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->newField()->shownError(), QStringLiteral("4 to 8 digits."));

  // No ninth digit; the two entries differ.
  typeInto(dialog->newField(), QStringLiteral("456789"));
  // A refused confirm keeps what was typed: 123 plus 45678 fills the eight places, and the 9 is
  // dropped.
  EXPECT_EQ(dialog->newField()->lineEdit()->text(), QStringLiteral("12345678"));
  confirm(dialog);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->newField()->shownError(), QString());
  // The repeat still holds 123. The new PIN now passes the length rule, so the complaint moves to
  // the repeat field.
  EXPECT_EQ(dialog->repeatField()->shownError(), QStringLiteral("The two PINs are different."));

  // Persian digits typed into both come back Latin.
  dialog->newField()->lineEdit()->clear();
  // Needed before typing again, because the new PIN's field is full and would take no more digits.
  dialog->repeatField()->lineEdit()->clear();
  typeInto(dialog->newField(), QStringLiteral("۲۴۶۸"));
  typeInto(dialog->repeatField(), QStringLiteral("۲۴۶۸"));
  // Return in the last field confirms just as the button does.
  QTest::keyClick(dialog->repeatField()->lineEdit(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(dialog->answer(), QStringLiteral("2468"));
}

TEST_F(PinDialogTest, ChangingAsksTheCurrentPinAndAWrongOneCountsTowardTheLockScreensLimit) {
  lockOnWith(QStringLiteral("2468"));
  PinDialog* dialog = open(PinDialogMode::change);
  ASSERT_TRUE(dialog->currentField() && dialog->newField() && dialog->repeatField());

  // Empty current field: the rule text under it.
  typeInto(dialog->newField(), QStringLiteral("1357"));
  typeInto(dialog->repeatField(), QStringLiteral("1357"));
  confirm(dialog);
  EXPECT_EQ(dialog->currentField()->shownError(), QStringLiteral("4 to 8 digits."));
  // An empty field is turned down before any PIN is compared, so it costs no try.
  EXPECT_FALSE(wrongCount());

  typeInto(dialog->currentField(), QStringLiteral("1111"));
  confirm(dialog);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(dialog->wrongPin());
  EXPECT_EQ(dialog->currentField()->shownError(),
            QStringLiteral("That isn't your PIN. 4 tries left before you are logged out."));
  // The count is stored as text. One wrong try of five leaves the four named in the message.
  EXPECT_EQ(wrongCount(), QStringLiteral("1"));
  // Typing clears the message.
  typeInto(dialog->currentField(), QStringLiteral("2"));
  EXPECT_FALSE(dialog->wrongPin());
  EXPECT_EQ(dialog->currentField()->shownError(), QString());

  // The lock screen goes on counting from there.
  EXPECT_EQ(runTask(service().unlock(QStringLiteral("9999"))), UnlockResult::wrongPin(3));

  // Clears the lone 2 typed above and anything still in front of it, which would spoil the PIN.
  dialog->currentField()->lineEdit()->clear();
  typeInto(dialog->currentField(), QStringLiteral("2468"));
  confirm(dialog);
  ASSERT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
  EXPECT_EQ(dialog->answer(), QStringLiteral("1357")) << "the new PIN is the answer";
  EXPECT_FALSE(wrongCount()) << "a right PIN ends the row";
}

TEST_F(PinDialogTest, TurningOffReturnsTheCurrentPinOnlyOnceItMatchedAndCancelReturnsNothing) {
  lockOnWith(QStringLiteral("2468"));
  PinDialog* dialog = open(PinDialogMode::turnOff);
  // Turning off chooses no new PIN, so the dialog has only the current one to ask for.
  EXPECT_EQ(dialog->newField(), nullptr);
  EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("Turn off"));
  typeInto(dialog->currentField(), QStringLiteral("2467"));
  confirm(dialog);
  EXPECT_TRUE(dialog->isVisible());
  // No answer is given while the PIN is unproved, so an opener cannot take a wrong one for a
  // confirmed one.
  EXPECT_FALSE(dialog->answer());
  dialog->currentField()->lineEdit()->clear();
  typeInto(dialog->currentField(), QStringLiteral("2468"));
  confirm(dialog);
  ASSERT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
  EXPECT_EQ(dialog->answer(), QStringLiteral("2468"));

  // The first dialog is hidden but not deleted; both wait for TearDown.
  PinDialog* cancelled = open(PinDialogMode::turnOff);
  typeInto(cancelled->currentField(), QStringLiteral("2468"));
  QTest::mouseClick(cancelled->cancelButton(), Qt::LeftButton);
  EXPECT_FALSE(cancelled->isVisible());
  // The right PIN had been typed, but it was never confirmed, so it must not be handed out.
  EXPECT_FALSE(cancelled->answer());
  // The first dialog was accepted and the lock is still on: the dialog only answers, and switching
  // off is its opener's work.
  EXPECT_TRUE(service().enabled());
}

TEST_F(PinDialogTest, TheFifthWrongPinInARowSignsOutAndClosesTheDialog) {
  lockOnWith(QStringLiteral("2468"));
  // Two wrong on the lock screen before; three more in the dialog end it.
  runTask(service().unlock(QStringLiteral("0000")));
  runTask(service().unlock(QStringLiteral("0000")));
  // Two tries are gone already, so 2 + 3 = 5 reaches the limit on the loop's last pass.
  PinDialog* dialog = open(PinDialogMode::turnOff);
  for (int i = 0; i < 3; ++i) {
    // Each pass starts from an empty field, so that exactly 1111 is checked.
    dialog->currentField()->lineEdit()->clear();
    typeInto(dialog->currentField(), QStringLiteral("1111"));
    confirm(dialog);
  }
  ASSERT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
  // Closing through a sign-out counts as a rejection, so the opener does not go on as if a PIN had
  // been confirmed.
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_FALSE(dialog->answer());
  EXPECT_EQ(signOuts_, 1);
}

TEST_F(PinDialogTest, PersianTextsUsePersianDigits) {
  // Set before the dialog is built, as its texts and direction are expected in Persian from the
  // start.
  test::applyLook(nullptr, true, false);
  lockOnWith(QStringLiteral("2468"));
  EXPECT_EQ(PinDialog::ruleText(true), QStringLiteral("۴ تا ۸ رقم."));
  PinDialog* dialog = open(PinDialogMode::change);
  EXPECT_EQ(dialog->layoutDirection(), Qt::RightToLeft);
  // The dialog is mirrored for Persian, but a PIN still runs from left to right inside its field.
  EXPECT_EQ(dialog->currentField()->lineEdit()->layoutDirection(), Qt::LeftToRight);
  // Typed in Persian digits, this has to be read as a well-formed but wrong PIN. Digits that were
  // not understood would bring up the length rule instead.
  typeInto(dialog->currentField(), QStringLiteral("۱۱۱۱"));
  typeInto(dialog->newField(), QStringLiteral("۱۳۵۷"));
  typeInto(dialog->repeatField(), QStringLiteral("۱۳۵۷"));
  confirm(dialog);
  EXPECT_EQ(
      dialog->currentField()->shownError(),
      QStringLiteral(
          "این پین شما نیست. ۴ بار دیگر می‌توانید امتحان کنید؛ پس از آن از حساب خارج می‌شوید."));
  // The height is asked for after the error has appeared, so the picture has room for that line
  // too.
  dialog->resize(440, dialog->sizeHint().height());
  test::saveScreenshot(dialog, QStringLiteral("pin_dialog_change_wrong_fa"));
}

TEST(AppLockSettingsTileTest, MinutesReadInTheInterfacesWordsAndDigits) {
  struct Case {
    bool fa;
    int minutes;
    const char16_t* text;
  };
  // The cases cover the English singular at 1, the plural, and Persian, where the noun stays the
  // same and the digits change.
  for (const Case& c :
       {Case{false, 1, u"1 minute idle"}, Case{false, 5, u"5 minutes idle"}, Case{false, 30, u"30 minutes idle"},
        Case{true, 5, u"۵ دقیقه بیکاری"}, Case{true, 15, u"۱۵ دقیقه بیکاری"}})
    EXPECT_EQ(AppLockSettingsTile::minutesLabel(c.fa, c.minutes), QString::fromUtf16(c.text)) << c.minutes;
  EXPECT_EQ(AppLockSettingsTile::idleChoices(), (QList<int>{1, 2, 5, 10, 15, 30}));
}

TEST_F(PinDialogTest, TheSettingsTileTurnsTheLockOnAndOffThroughTheDialog) {
  // Without a service the tile takes no room in the layout and builds no switch, so callers must
  // expect null from lockSwitch().
  AppLockSettingsTile none(nullptr, false);
  EXPECT_EQ(none.maximumSize(), QSize(0, 0));
  EXPECT_TRUE(none.isHidden());
  EXPECT_EQ(none.lockSwitch(), nullptr);

  auto* tile = new AppLockSettingsTile(&service(), false);
  // Hands the tile to the fixture, so TearDown deletes it even when an assertion ends the test
  // early.
  host_ = tile;
  tile->show();
  EXPECT_FALSE(tile->lockSwitch()->isChecked());
  EXPECT_FALSE(tile->minutesBox()->isVisible());
  EXPECT_FALSE(tile->changeButton()->isVisible());

  // Switched on, then cancelled: still off.
  QTest::mouseClick(tile->lockSwitch(), Qt::LeftButton);
  EXPECT_FALSE(tile->lockSwitch()->isChecked()) << "the switch shows the lock, not the click";
  PinDialog* dialog = nullptr;
  // The dialog opens through the event loop as a child of the tile, so it is looked up again on
  // each pass.
  ASSERT_TRUE(waitUntil([&] { return (dialog = tile->findChild<PinDialog*>()) && dialog->isVisible(); }));
  EXPECT_EQ(dialog->mode(), PinDialogMode::choose);
  QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
  // Gives the tile a chance to act on the cancelled dialog, so the checks below would catch a lock
  // switched on by mistake.
  QApplication::processEvents();
  EXPECT_FALSE(service().enabled());
  EXPECT_FALSE(tile->lockSwitch()->isChecked());

  // Switched on with a PIN: the minutes (5 for a stored value outside the
  // six choices) and Change PIN appear.
  prefs_.prefs().setInt(QStringLiteral("app_lock_minutes.user-a"), 7);
  QTest::mouseClick(tile->lockSwitch(), Qt::LeftButton);
  // Visibility and mode are both checked, so the dialog cancelled above cannot be taken for the
  // new one.
  ASSERT_TRUE(waitUntil([&] {
    dialog = tile->findChild<PinDialog*>();
    return dialog && dialog->isVisible() && dialog->mode() == PinDialogMode::choose;
  }));
  typeInto(dialog->newField(), QStringLiteral("2468"));
  typeInto(dialog->repeatField(), QStringLiteral("2468"));
  QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
  // The switch follows the service in a later step, so the wait covers both.
  ASSERT_TRUE(waitUntil([&] { return service().enabled() && tile->lockSwitch()->isChecked(); }));
  EXPECT_TRUE(tile->minutesBox()->isVisible());
  EXPECT_TRUE(tile->changeButton()->isVisible());
  EXPECT_EQ(tile->minutesBox()->currentData().toInt(), 5);

  const int ten = tile->minutesBox()->findData(10);
  tile->minutesBox()->setCurrentIndex(ten);
  // setCurrentIndex does not emit activated, which a combo box sends only for a choice made by the
  // user. It is emitted by hand to stand for that choice.
  Q_EMIT tile->minutesBox()->activated(ten);
  EXPECT_EQ(service().minutes(), 10);

  // Another user on this device sees their own lock: off.
  uid_ = QStringLiteral("user-b");
  // Called after uid_ has changed, because the service asks for the current user when it is told
  // of the change. No lock was ever stored for user-b.
  sessionChanged_();
  ASSERT_TRUE(waitUntil([&] { return !tile->lockSwitch()->isChecked(); }));
  EXPECT_FALSE(tile->minutesBox()->isVisible());
  uid_ = QStringLiteral("user-a");
  sessionChanged_();
  // The lock of user-a comes back from the stores without a new PIN, so the change of user erased
  // nothing.
  ASSERT_TRUE(waitUntil([&] { return tile->lockSwitch()->isChecked(); }));

  // Off asks for the PIN; a wrong one keeps the lock on and the dialog open.
  QTest::mouseClick(tile->lockSwitch(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] {
    dialog = tile->findChild<PinDialog*>();
    return dialog && dialog->isVisible() && dialog->mode() == PinDialogMode::turnOff;
  }));
  typeInto(dialog->currentField(), QStringLiteral("1111"));
  confirm(dialog);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(service().enabled());
  dialog->currentField()->lineEdit()->clear();
  typeInto(dialog->currentField(), QStringLiteral("2468"));
  confirm(dialog);
  // Removing the lock takes effect through the event loop, so both the service and the switch are
  // waited for.
  ASSERT_TRUE(waitUntil([&] { return !service().enabled() && !tile->lockSwitch()->isChecked(); }));
  EXPECT_FALSE(tile->minutesBox()->isVisible());
  EXPECT_EQ(service().minutes(), 10) << "the idle choice outlives the lock";
}

}  // namespace
}  // namespace qiv
