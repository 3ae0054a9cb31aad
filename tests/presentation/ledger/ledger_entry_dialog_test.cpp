// The entry dialog: what an entry does to the balance before it is saved, the
// checks at their fields, typed amounts read straight into money, and the
// stored date on the clinic's clock (Tehran) while the device keeps Los
// Angeles's, across Nowruz.

#include "presentation/features/ledger/ledger_entry_dialog.h"
#include "data/session/clinic_config.h"
#include "presentation/features/lab_case/lab_date_field.h"
#include "presentation/ledger/ledger_screen_fixture.h"
#include "uikit/components/orvane_button.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace qiv::test {
namespace {

// Opens the dialog on a given balance with its clock standing still, and types into it as a user
// would. Tests drive it through choose, typeAmount, setDay and save, then read its texts, its
// errors and entry(), which stays empty until a save passes the checks.
class LedgerEntryDialogTest : public LedgerScreenTest {
 protected:
  // The default time is half an hour into 21 March in Tehran, which is 21:00 UTC on 20 March, so
  // clinic and device disagree on the date unless a test says otherwise. When a parent is given,
  // declare it before the returned dialog: the dialog is then destroyed first and leaves its
  // parent's children, and is not deleted twice.
  std::unique_ptr<LedgerEntryDialog> open(Money balance, DateTime now = clinicAt(2026, 3, 21, 0, 30),
                                          QWidget* parent = nullptr) {
    LedgerEntryDialogSources sources;
    sources.now = [now] { return now; };
    return std::make_unique<LedgerEntryDialog>(QStringLiteral("p1"), balance, sources, parent);
  }
  // Key by key, any script (QTest's key clicks take only ASCII).
  static void typeAmount(LedgerEntryDialog& d, const QString& text) {
    // Emptied first, so the text replaces an earlier amount. The characters then arrive as key
    // events and pass through the field's own input handling, which setting the text directly
    // would skip.
    d.amountField()->clear();
    for (QChar ch : text)
      QTest::sendKeyEvent(QTest::Click, d.amountField(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
  }
};

// Each row works out balance, sign and wording together. A payment of 150 on 100 gives -50, shown
// as a credit of 50 without a warning; a discount of the same size gives the same line and does
// warn. A refund of 20 on a credit of 10 leaves 10 owing and warns.
TEST_F(LedgerEntryDialogTest, TheBalanceAfterAndTheOvershootWarningFollowTheTypedAmount) {
  enum class Line { none, balance, credit };
  enum class Warn { none, credit, owing };
  struct Case {
    double balance;
    LedgerEntryChoice choice;
    const char* typed;
    Line line;
    // The size of the resulting balance without its sign, since the wording says whether it is a
    // credit: -50 is written here as 50.
    double shown;
    Warn warning;
  };
  // The edges: a discount of exactly 100 on 100 leaves 0, which is still a balance and no
  // overshoot. A charge of 0.005 leaves 100.005, which must read like 100.01. Zero, a negative
  // number and letters give no line at all.
  const Case cases[] = {
      {100, LedgerEntryChoice::payment, "150", Line::credit, 50, Warn::none},
      {100, LedgerEntryChoice::discount, "150", Line::credit, 50, Warn::credit},
      {-10, LedgerEntryChoice::refund, "20", Line::balance, 10, Warn::owing},
      {100, LedgerEntryChoice::refund, "20", Line::balance, 120, Warn::owing},
      {100, LedgerEntryChoice::charge, "0.005", Line::balance, 100.01, Warn::none},
      {100, LedgerEntryChoice::discount, "100", Line::balance, 0, Warn::none},
      {100, LedgerEntryChoice::payment, "0", Line::none, 0, Warn::none},
      {100, LedgerEntryChoice::payment, "-5", Line::none, 0, Warn::none},
      {100, LedgerEntryChoice::payment, "abc", Line::none, 0, Warn::none},
  };
  for (const Case& c : cases) {
    auto d = open(Money::fromReal(c.balance));
    d->choose(c.choice);
    typeAmount(*d, QString::fromUtf8(c.typed));
    // Built with the clinic's own formatter, so the test fixes the sentences around the amount but
    // not the currency or its layout.
    const QString money = ClinicConfig::instance().isolatedMoney(false, c.shown);
    const QString line = c.line == Line::none     ? QString()
                         : c.line == Line::credit ? QStringLiteral("Credit after: ") + money
                                                  : QStringLiteral("Balance after: ") + money;
    EXPECT_EQ(d->balanceAfterText(), line) << c.typed;
    const QString warning =
        c.warning == Warn::none ? QString()
        : c.warning == Warn::credit
            ? QStringLiteral("This is more than the patient owes: it leaves them a credit of ") + money + u'.'
            : QStringLiteral("This is more than the patient's credit: it leaves them owing ") + money + u'.';
    EXPECT_EQ(d->warningText(), warning) << c.typed;
  }
  // No choice: no line, whatever is typed.
  auto d = open(100_money);
  // Without a choice the amount has no sign, so there is no balance to work out.
  typeAmount(*d, QStringLiteral("10"));
  EXPECT_TRUE(d->balanceAfterText().isEmpty());
}

TEST_F(LedgerEntryDialogTest, EveryCheckIsShownAtItsFieldAndTheDialogStaysOpen) {
  auto d = open(0_money);
  // Saving the blank dialog reports the missing choice and the bad amount together, not one after
  // the other.
  d->save();
  EXPECT_EQ(d->choiceError(), QStringLiteral("Choose what kind of entry this is."));
  EXPECT_EQ(d->amountError(), QStringLiteral("Enter a valid amount"));
  EXPECT_FALSE(d->entry());
  // A refund needs its reason; picking a charge clears that error, a discount keeps it.
  d->choose(LedgerEntryChoice::refund);
  EXPECT_TRUE(d->choiceError().isEmpty());
  typeAmount(*d, QStringLiteral("20"));
  // Typing a valid amount takes the error away at once, without another save.
  EXPECT_TRUE(d->amountError().isEmpty());
  d->save();
  EXPECT_EQ(d->descriptionError(), QStringLiteral("Say why — it prints on the statement."));
  d->choose(LedgerEntryChoice::discount);
  // The discount needs a reason just as the refund does, so the error still holds.
  EXPECT_FALSE(d->descriptionError().isEmpty());
  d->choose(LedgerEntryChoice::charge);
  EXPECT_TRUE(d->descriptionError().isEmpty());
  // The chosen chip stays chosen when tapped again.
  QTest::mouseClick(d->chip(LedgerEntryChoice::charge), Qt::LeftButton);
  // A second tap on a checkable button would normally uncheck it, which would leave the dialog
  // without a kind of entry.
  EXPECT_EQ(d->choice(), LedgerEntryChoice::charge);
  EXPECT_TRUE(d->chip(LedgerEntryChoice::charge)->isChecked());
  // A charge without a description is saved with an empty one, once.
  d->save();
  ASSERT_TRUE(d->entry());
  const LedgerEntry first = *d->entry();
  EXPECT_EQ(first.type, QStringLiteral("Charge"));
  // The 20 typed under the refund outlives the changes of choice, and is positive now because a
  // charge keeps its sign.
  EXPECT_EQ(first.amount, 20_money);
  EXPECT_TRUE(first.description.isEmpty());
  EXPECT_EQ(first.patientId, QStringLiteral("p1"));
  d->save();
  // The same id after a second save shows that a repeated press makes no second entry.
  EXPECT_EQ(d->entry()->id, first.id);
}

// Checks how a choice maps to type and sign: refunds are payments with a negative amount,
// discounts are adjustments with a positive one. The user types a positive number in each case.
TEST_F(LedgerEntryDialogTest, EachChoiceIsStoredWithItsTypeAndSignAndPersianDigitsReadExactly) {
  struct Case {
    LedgerEntryChoice choice;
    const char16_t* typed;
    const char* type;
    Money amount;
  };
  // Money counts ten thousandths, so 120005000 units are 12,000.5, the first row's amount with
  // Persian digits and separators. Comparing Money values exactly would show up any rounding in
  // the reading of 1,234.56 or 0.1.
  const Case cases[] = {
      {LedgerEntryChoice::charge, u"۱۲٬۰۰۰٫۵", "Charge", Money::fromUnits(120005000)},
      {LedgerEntryChoice::payment, u"1,234.56", "Payment", 1234.56_money},
      {LedgerEntryChoice::refund, u"۲۰", "Payment", -20_money},
      {LedgerEntryChoice::discount, u"0.1", "Adjustment", 0.1_money},
  };
  for (const Case& c : cases) {
    auto d = open(0_money);
    d->choose(c.choice);
    typeAmount(*d, QString::fromUtf16(c.typed));
    // Typed Persian digits show as Latin ones.
    EXPECT_FALSE(d->amountField()->text().contains(QChar(0x06F2)));
    // Typed for every row, because the refund and the discount are not saved without a reason.
    QTest::keyClicks(d->descriptionField(), QStringLiteral("why"));
    d->save();
    ASSERT_TRUE(d->entry()) << QString::fromUtf16(c.typed).toStdString();
    EXPECT_EQ(d->entry()->type, QString::fromUtf8(c.type));
    EXPECT_EQ(d->entry()->amount, c.amount) << d->entry()->amount.toString().toStdString();
    EXPECT_EQ(d->entry()->description, QStringLiteral("why"));
  }
}

// Three cases decide the stored time: the clinic's today takes the present instant, an earlier day
// takes noon at the clinic, and a later day is refused.
TEST_F(LedgerEntryDialogTest, TheStoredDateIsOnTheClinicsClockAcrossNowruz) {
  // 00:30 of 1 Farvardin in Tehran is still the evening before in Los Angeles.
  const DateTime now = clinicAt(2026, 3, 21, 0, 30);
  // Makes sure the two zones really disagree here; if both showed the 21st, the checks below would
  // prove nothing about whose day is used.
  ASSERT_EQ(now.toLocal().day(), 20);
  auto today = open(0_money, now);
  // The dialog opens on the clinic's 21st, not on the device's 20th.
  EXPECT_EQ(today->day(), DateTime::local(2026, 3, 21));
  struct Case {
    DateTime day;
    // Empty for a day that must be refused.
    std::optional<DateTime> stored;
  };
  // Noon at the clinic is 08:30 UTC, which is 01:30 in Los Angeles on 20 March and 00:30 on 1
  // December, so a past day keeps its date in either zone.
  const Case cases[] = {
      {DateTime::local(2026, 3, 21), now},
      {DateTime::local(2026, 3, 20), clinicAt(2026, 3, 20, 12, 0)},
      {DateTime::local(2025, 12, 1), clinicAt(2025, 12, 1, 12, 0)},
      {DateTime::local(2026, 3, 22), std::nullopt},
  };
  for (const Case& c : cases) {
    auto d = open(0_money, now);
    d->choose(LedgerEntryChoice::payment);
    typeAmount(*d, QStringLiteral("5"));
    d->setDay(c.day);
    d->save();
    if (c.stored) {
      ASSERT_TRUE(d->entry()) << c.day.toIso8601String().toStdString() << " " << d->dateError().toStdString()
                              << d->amountError().toStdString() << d->choiceError().toStdString() << " wall "
                              << ClinicClock::wall(now).toIso8601String().toStdString() << " day "
                              << d->day().toIso8601String().toStdString();
      EXPECT_EQ(d->entry()->date, *c.stored) << c.day.toIso8601String().toStdString();
      EXPECT_TRUE(d->dateError().isEmpty());
    } else {
      // A refused day leaves no entry behind, only the error at the date.
      EXPECT_FALSE(d->entry());
      EXPECT_EQ(d->dateError(), QStringLiteral("An entry can't be dated in the future."));
    }
  }
  // The clinic's 22nd is refused although it begins just 23 and a half hours later. Measured
  // against the device's date, the 20th, today's entry would be refused as well.
  EXPECT_TRUE(isFutureClinicLedgerDay(DateTime::local(2026, 3, 22), now));
  EXPECT_FALSE(isFutureClinicLedgerDay(DateTime::local(2026, 3, 21), now));
}

// The currency beside the amount is written as the clinic's money is in the
// dialog's language: "Toman" in English for a clinic whose symbol is "تومان",
// after the amount in both, and it follows a change of language.
TEST_F(LedgerEntryDialogTest, TheCurrencyBesideTheAmountIsWrittenInTheDialogsLanguage) {
  // The configuration is one object for the whole process, so the symbol is kept here and put back
  // at the end for the tests that follow.
  ClinicConfig& config = ClinicConfig::instance();
  const QString kept = config.currencySymbol;
  config.currencySymbol = QStringLiteral("تومان");
  QWidget host;
  applyLook(&host, false, false);
  auto d = open(100_money, clinicAt(2026, 3, 21, 0, 30), &host);
  // Found once and read again after the switch, so the test also shows that the label is updated
  // in place and not replaced.
  auto* currency = d->findChild<QLabel*>(QStringLiteral("ledgerEntry:currency"));
  ASSERT_TRUE(currency);
  EXPECT_EQ(currency->text(), QStringLiteral("Toman"));
  // The look is applied to the dialog itself, which is a window of its own with the host as its
  // parent.
  applyLook(d.get(), true, false);
  EXPECT_EQ(currency->text(), QStringLiteral("تومان"));
  applyLook(nullptr, false, false);
  config.currencySymbol = kept;
}

// A check shown in one language is said again in the other when the
// language changes with the dialog open.
TEST_F(LedgerEntryDialogTest, AShownCheckFollowsAChangeOfLanguage) {
  QWidget host;
  applyLook(&host, true, false);
  auto d = open(100_money, clinicAt(2026, 3, 21, 0, 30), &host);
  d->choose(LedgerEntryChoice::discount);
  typeAmount(*d, QStringLiteral("50"));
  // The amount is valid and only the reason is missing, so exactly one check has something to say
  // again in the other language.
  d->save();
  EXPECT_EQ(d->descriptionError(),
            QStringLiteral("دلیل را بنویسید؛ روی صورت‌حساب چاپ می‌شود."));
  applyLook(d.get(), false, false);
  EXPECT_EQ(d->descriptionError(), QStringLiteral("Say why — it prints on the statement."));
  EXPECT_EQ(d->amountError(), QString()) << "only the checks that failed are shown";
  applyLook(nullptr, false, false);
}

// Fills the dialog so that its optional parts show at the same time: 150 off a balance of 100
// brings the credit line and the warning, the choice brings the hint, and saving without a reason
// brings the error.
TEST_F(LedgerEntryDialogTest, ThePersianDialogSpeaksPersianAndShowsEveryPart) {
  QWidget host;
  applyLook(&host, true, false);
  host.resize(900, 700);
  host.show();
  auto d = open(100_money, clinicAt(2026, 3, 21, 0, 30), &host);
  d->choose(LedgerEntryChoice::discount);
  typeAmount(*d, QStringLiteral("150"));
  // Only the opening words are compared; the formatted amount follows them.
  EXPECT_TRUE(d->balanceAfterText().startsWith(QStringLiteral("بستانکاری پس از ثبت: ")));
  EXPECT_TRUE(d->warningText().startsWith(QStringLiteral("این بیش از بدهی بیمار است و ")));
  EXPECT_EQ(
      d->hintText(),
      QStringLiteral(
          "بخشی از صورت‌حساب را می‌بخشد. مانده را کم می‌کند، ولی پولی دریافت نشده است."));
  // Refused for want of a reason, so the dialog stays open and its error is there when the looks
  // are captured.
  d->save();
  EXPECT_EQ(d->descriptionError(),
            QStringLiteral("دلیل را بنویسید؛ روی صورت‌حساب چاپ می‌شود."));
  d->show();
  shootEveryLook(QStringLiteral("ledger"), QStringLiteral("entry_dialog"), d.get(), [&](bool fa, bool dark) {
    // Host and dialog are both switched, so the dialog and the window behind it share one language
    // and theme in each look.
    applyLook(&host, fa, dark);
    applyLook(d.get(), fa, dark);
  });
}

}  // namespace
}  // namespace qiv::test
