// The ledger page over the real store: its figures, the empty and missing
// panels, what a tap on an entry offers (the sheet's reasons and buttons),
// voiding with undo, and the labels the rows share; shots in both languages.

#include "presentation/features/ledger/ledger_page.h"
#include "core/utils/app_date.h"
#include "core/utils/money_context.h"
#include "domain/ledger/payment_request_rules.h"
#include "presentation/features/ledger/ledger_entry_sheet.h"
#include "presentation/features/ledger/ledger_entry_tile.h"
#include "presentation/features/ledger/ledger_labels.h"
#include "presentation/ledger/ledger_screen_fixture.h"
#include "uikit/components/orvane_button.h"
#include "uikit/empty/empty_state.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QStackedWidget>

namespace qiv::test {
namespace {

// Builds the page over the fixture's real stores but replaces its three dialogs with stubs. The
// stubs record what the page asked and return answers a test sets beforehand, so a whole tap,
// sheet, confirm and correct sequence runs without a modal window.
class LedgerPageTest : public LedgerScreenTest {
 protected:
  // The page gets raw pointers to the fixture's stores and lambdas that capture the test itself,
  // so it must be destroyed before TearDown resets those stores. Holding the result in a local of
  // the test body ensures that.
  std::unique_ptr<LedgerPage> makePage(const QString& patientId = QStringLiteral("p1")) {
    LedgerPageDeps deps;
    deps.ledger = ledger_.get();
    deps.patients = patients_.get();
    deps.requests = requests_.get();
    deps.canSee = [](QStringView) { return true; };
    // Reads the session's role at each call instead of fixing it here, so the answer follows
    // signInAs.
    deps.isAdmin = [this] { return session_.role == UserRole::owner; };
    // Counts the request and reports success but writes nothing to the ledger, so rows and balance
    // change only through what a test puts or corrects.
    deps.takePayment = [this](QWidget*, QString) -> QCoro::Task<bool> {
      ++paymentsTaken_;
      co_return true;
    };
    deps.openSheet = [this](QWidget* parent,
                            LedgerEntrySheet::Input input) -> QCoro::Task<std::optional<LedgerSheetAction>> {
      sheets_.append(input);
      // The real sheet is built from the same input, so what it shows is checked too.
      shown_ = std::make_shared<LedgerEntrySheet>(input, AppDate::isFa(parent));
      co_return sheetAnswer_;
    };
    // Title and message are joined with a bar, so one recorded string lets a test check how the
    // title begins and how the message ends.
    deps.confirm = [this](QWidget*, QString title, QString message, QString) -> QCoro::Task<bool> {
      questions_.append(title + u'|' + message);
      co_return confirmAnswer_;
    };
    auto page = std::make_unique<LedgerPage>(patientId, std::move(deps));
    page->resize(1100, 760);
    page->show();
    return page;
  }
  // The phase alone is not enough: after a second put the page may still be in the loaded phase
  // with its old rows. Waiting for the expected row count as well, and for progress to end, makes
  // the later checks read the new state.
  static bool loaded(LedgerPage& page, qsizetype rows) {
    return waitUntil([&] {
      return page.bloc().state().phase == LedgerState::Phase::loaded && page.model()->rowCount() == rows &&
             !page.showsProgress();
    });
  }

  int paymentsTaken_ = 0;
  QList<LedgerEntrySheet::Input> sheets_;
  std::shared_ptr<LedgerEntrySheet> shown_;
  // Left empty, this acts as a sheet closed without a choice, so openEntry corrects nothing.
  std::optional<LedgerSheetAction> sheetAnswer_;
  QStringList questions_;
  bool confirmAnswer_ = true;
};

TEST_F(LedgerPageTest, TheHeaderShowsTheBalanceOrTheCreditAndAnEmptyLedgerOffersOneTakePayment) {
  addPatient(QStringLiteral("p1"), QStringLiteral("Sara"), QStringLiteral("Karimi"));
  auto page = makePage();
  ASSERT_TRUE(waitUntil([&] { return page->emptyState()->isVisible(); }));
  EXPECT_EQ(page->titleText(), QStringLiteral("Sara Karimi"));
  EXPECT_EQ(page->captionText(), QStringLiteral("Billing & Ledger"));
  const MoneyContext money(page.get());
  // The expected amount is formatted through the page's own MoneyContext, so this checks the label
  // and the number without fixing a currency format.
  EXPECT_EQ(page->figureLines(), (QList<std::pair<QString, QString>>{{"Total balance", money.money(0)}}));
  EXPECT_EQ(page->emptyState()->title(), QStringLiteral("No ledger entries."));
  // Only the panel's button: the floating one steps aside.
  EXPECT_FALSE(page->takePaymentButton()->isVisible());
  // The signal is emitted directly, and the count is read on the next line with no wait: the
  // handler has to reach the stub synchronously.
  Q_EMIT page->emptyState()->actionTriggered();
  EXPECT_EQ(paymentsTaken_, 1);

  put(entry("c1", "Charge", 20_money, clinicAt(2026, 3, 1)));
  put(entry("p1pay", "Payment", 32.5_money, clinicAt(2026, 3, 2)));
  ASSERT_TRUE(loaded(*page, 2));
  // A charge of 20 less a payment of 32.5 gives -12.5. A balance below zero changes the label to
  // credit and is shown without its sign.
  EXPECT_EQ(page->figureLines(), (QList<std::pair<QString, QString>>{{"Credit balance", money.money(12.5)}}));
  EXPECT_EQ(page->balanceColor(), OrvaneThemeX::mc(page.get()).brandDeep);
  EXPECT_TRUE(page->takePaymentButton()->isVisible());
  EXPECT_FALSE(page->emptyState()->isVisible());
  put(entry("c2", "Charge", 50_money, clinicAt(2026, 3, 3)));
  ASSERT_TRUE(loaded(*page, 3));
  // The further charge of 50 brings -12.5 to 37.5, so the label and the colour must switch back on
  // a page that is already open.
  EXPECT_EQ(page->figureLines(), (QList<std::pair<QString, QString>>{{"Total balance", money.money(37.5)}}));
  EXPECT_EQ(page->balanceColor(), OrvaneThemeX::mc(page.get()).dangerDeep);
  // Newest first.
  EXPECT_EQ(page->model()->idAt(0), QStringLiteral("c2"));
}

TEST_F(LedgerPageTest, APatientNotOnThisDeviceShowsNotFoundWithoutTheFloatingButton) {
  auto page = makePage(QStringLiteral("nobody"));
  ASSERT_TRUE(waitUntil([&] { return page->showsPatientMissing(); }));
  EXPECT_EQ(page->missingState()->title(), QStringLiteral("Patient not found"));
  EXPECT_EQ(page->missingState()->message(),
            QStringLiteral("This patient was removed, or has not reached this device yet."));
  EXPECT_FALSE(page->takePaymentButton()->isVisible());
  EXPECT_EQ(page->titleText(), QString());
  // The ledger still loads underneath.
  EXPECT_TRUE(waitUntil([&] { return page->bloc().state().phase == LedgerState::Phase::loaded; }));
}

TEST_F(LedgerPageTest, ATapOffersWhatTheEntryAllowsAndSaysWhyWhenItCannotBeCorrected) {
  addPatient(QStringLiteral("p1"), QStringLiteral("Sara"), QStringLiteral("Karimi"));
  put(entry("cash", "Payment", 40_money, clinicAt(2026, 3, 2), "cash"));
  put(entry("gone", "Payment", 10_money, clinicAt(2026, 3, 3)));
  // The id is "rev-" plus the id of the entry it reverses, and the amount is the opposite one.
  // That pairing is what makes "gone" count as reversed below.
  put(entry("rev-gone", "Payment", -10_money, clinicAt(2026, 3, 4)));
  put(entry("tp-line1", "Charge", 90_money, clinicAt(2026, 3, 1), "Crown"));
  put(entry("claim-9", "Payment", 25_money, clinicAt(2026, 3, 5)));
  PaymentRequest request;
  request.id = QStringLiteral("3f2a9c00-0000-4000-8000-000000000001");
  request.patientId = QStringLiteral("p1");
  request.amount = 15_money;
  request.reference = paymentReference(request.id);
  request.status = QStringLiteral("paid");
  // The request and the ledger entry put below share this derived id, "pr-" followed by the
  // request's id. The reason expected for that entry names the request's reference, PR-3F2A9C.
  request.ledgerEntryId = paymentEntryIdFor(request.id);
  request.createdAt = clinicAt(2026, 3, 1);
  runTask(requests_->save(request));
  put(entry(paymentEntryIdFor(request.id), "Payment", 15_money, clinicAt(2026, 3, 6), "PR-3F2A9C"));
  auto page = makePage();
  // Six rows, because a reversed payment and its reversing entry both stay listed.
  ASSERT_TRUE(loaded(*page, 6));

  struct Case {
    const char* id;
    bool receipt;
    std::optional<LedgerCorrectionAction> action;
    const char* reasonStart;
  };
  const Case cases[] = {
      // A receptionist reverses; a reversed one offers nothing and says when.
      {"cash", true, LedgerCorrectionAction::reverse, ""},
      {"gone", false, std::nullopt, "This entry was reversed on "},
      {"tp-line1", false, std::nullopt, "This charge comes from a completed treatment."},
      {"claim-9", false, std::nullopt, "This is the insurer's payment on a claim."},
      {"pr-3f2a9c00-0000-4000-8000-000000000001", true, std::nullopt,
       "This payment was recorded from payment request PR-3F2A9C. Take it back there"},
      {"rev-gone", false, std::nullopt, "Only an owner or a manager can take a reversing entry off the ledger."},
  };
  for (const Case& c : cases) {
    // Cleared on each pass, so a size of one proves that this tap opened exactly one sheet. The
    // sheet's answer stays empty throughout, so no case alters the entries the next one reads.
    sheets_.clear();
    waitFor(page->openEntry(QString::fromUtf8(c.id)));
    ASSERT_EQ(sheets_.size(), 1) << c.id;
    const LedgerEntrySheet::Input& in = sheets_.first();
    EXPECT_EQ(in.canPrint, c.receipt) << c.id;
    EXPECT_EQ(in.correction.action, c.action) << c.id;
    EXPECT_EQ(shown_->receiptButton() != nullptr, c.receipt) << c.id;
    EXPECT_EQ(shown_->correctButton() != nullptr, c.action.has_value()) << c.id;
    // Every string starts with an empty one, so a case without a reason needs its own check that
    // nothing is shown.
    if (QString::fromUtf8(c.reasonStart).isEmpty()) EXPECT_TRUE(shown_->blockedText().isEmpty()) << c.id;
    else
      EXPECT_TRUE(shown_->blockedText().startsWith(QString::fromUtf8(c.reasonStart)))
          << c.id << ": " << shown_->blockedText().toStdString();
    // No provider on any of these: a charge says so, money taken or given back shows no provider line.
    const bool charge = QString::fromUtf8(c.id).startsWith(u"tp-");
    EXPECT_EQ(shown_->detailRows().at(1).first == u"Provider", charge) << c.id;
    if (charge) EXPECT_EQ(shown_->detailRows().at(1).second, QStringLiteral("No provider"));
  }
  // The sheet left from the last case is that of "rev-gone": the reversing entry carries no chip
  // itself, only the entry it reversed does.
  EXPECT_TRUE(shown_->showsReversedChip() == false);
  waitFor(page->openEntry(QStringLiteral("gone")));
  EXPECT_TRUE(shown_->showsReversedChip());
  EXPECT_EQ(shown_->kindText(), QStringLiteral("Payment"));
}

TEST_F(LedgerPageTest, AVoidIsAskedToldAndUndoneFromItsNotice) {
  // The role decides the correction: an owner voids this entry, where the receptionist's case in
  // the test above offers a reversal.
  signInAs(UserRole::owner);
  addPatient(QStringLiteral("p1"), QStringLiteral("Sara"), QStringLiteral("Karimi"));
  put(entry("c1", "Charge", 80_money, clinicAt(2026, 3, 1), "Filling"));
  auto page = makePage();
  ASSERT_TRUE(loaded(*page, 1));
  sheetAnswer_ = LedgerSheetAction::correct;
  // The first pass declines the question, and the balance must still be 80 afterwards. The second
  // pass accepts it and the row disappears.
  confirmAnswer_ = false;
  waitFor(page->openEntry(QStringLiteral("c1")));
  ASSERT_EQ(questions_.size(), 1);
  EXPECT_TRUE(questions_.first().startsWith(QStringLiteral("Void this entry?|")));
  EXPECT_TRUE(questions_.first().endsWith(
      QStringLiteral(" comes off the balance and the statement. You can undo it right after.")));
  EXPECT_EQ(runTask(ledger_->getPatientBalance(QStringLiteral("p1"))), 80_money);

  confirmAnswer_ = true;
  waitFor(page->openEntry(QStringLiteral("c1")));
  ASSERT_TRUE(loaded(*page, 0));
  ASSERT_TRUE(waitUntil([&] { return noticeText(page.get()) == QStringLiteral("Entry voided."); }));
  const auto undo = noticeAction(page.get());
  ASSERT_TRUE(undo);
  EXPECT_EQ(undo->label, QStringLiteral("Undo"));
  undo->onPressed();
  // The voided notice steps down, so the next one shows without waiting out its time.
  SnackBarHost::of(page->window())->current()->close(false);
  // One row and a balance of 80 together show that undo brought the entry back once, neither
  // losing nor doubling it.
  ASSERT_TRUE(loaded(*page, 1));
  ASSERT_TRUE(waitUntil([&] { return noticeText(page.get()) == QStringLiteral("Entry restored."); }));
  EXPECT_EQ(runTask(ledger_->getPatientBalance(QStringLiteral("p1"))), 80_money);
}

// In the app a page stands in a stack of pages: one opened over it hides it,
// and it is destroyed when it is left. Its offer to undo stays while it is
// covered and goes with it.
TEST_F(LedgerPageTest, TheUndoOfAVoidOutlivesBeingCoveredButNotThePage) {
  signInAs(UserRole::owner);
  addPatient(QStringLiteral("p1"), QStringLiteral("Sara"), QStringLiteral("Karimi"));
  put(entry("c1", "Charge", 80_money, clinicAt(2026, 3, 1), "Filling"));
  // Declared before the page so that it is destroyed after it. The stack becomes the page's parent
  // while the unique_ptr still owns it; were the window to go first, it would delete the page and
  // the pointer would delete it again.
  QStackedWidget window;
  window.resize(1100, 760);
  auto page = makePage();
  window.addWidget(page.get());
  auto* over = new QWidget;
  window.addWidget(over);
  window.show();
  ASSERT_TRUE(loaded(*page, 1));
  sheetAnswer_ = LedgerSheetAction::correct;
  confirmAnswer_ = true;
  waitFor(page->openEntry(QStringLiteral("c1")));
  ASSERT_TRUE(waitUntil([&] { return noticeText(&window) == QStringLiteral("Entry voided."); }));

  window.setCurrentWidget(over);
  QApplication::processEvents();
  EXPECT_TRUE(page->isHidden());
  EXPECT_EQ(noticeText(&window), QStringLiteral("Entry voided."));

  // Deletes the page while it is still in the stack; a QWidget removes itself from its parent when
  // destroyed, so the window stays valid for the last check.
  page.reset();
  QApplication::processEvents();
  EXPECT_EQ(noticeText(&window), QString());
}

TEST_F(LedgerPageTest, TheRowsLabelsSubtitlesAndReasonsInBothLanguages) {
  const auto nobody = [](const std::optional<QString>&) { return std::optional<QString>(); };
  LedgerEntry plain = entry("e1", "Payment", 40_money, clinicAt(2026, 3, 2));
  LedgerTileView v = ledgerTileView({plain, false}, false, nobody);
  EXPECT_EQ(v.title, QStringLiteral("Payment"));
  EXPECT_EQ(v.subtitle, AppDate::formatAtFor(plain.date, false));
  EXPECT_EQ(v.tone, LedgerTileView::Tone::lowers);

  LedgerEntry request = entry("pr-abc", "Payment", 15_money, clinicAt(2026, 3, 2), "PR-ABC000");
  // This lookup ignores its argument and always finds a name, which gives the subtitle its last
  // part; the "nobody" lookup above leaves that part out.
  v = ledgerTileView({request, true}, false, [](const std::optional<QString>&) {
    return std::optional<QString>(QStringLiteral("by Dr. Rahimi"));
  });
  EXPECT_EQ(v.title, QStringLiteral("PR-ABC000"));
  EXPECT_EQ(v.subtitle, AppDate::formatAtFor(request.date, false) +
                            QStringLiteral(" · Payment request · Reversed · by Dr. Rahimi"));
  EXPECT_EQ(v.tone, LedgerTileView::Tone::muted);
  EXPECT_TRUE(v.struck);
  // The id carries both prefixes, and the outer "rev-" decides the label: a reversal, not a
  // payment request.
  EXPECT_EQ(ledgerRowKindLabel(entry("rev-pr-abc", "Payment", -15_money, clinicAt(2026, 3, 3)), false),
            QStringLiteral("Payment reversed"));
  // A payment normally lowers the balance. This id has no reversing prefix, so it is the negative
  // amount that makes the row raise it.
  EXPECT_TRUE(ledgerTileView({entry("ref", "Payment", -5_money, clinicAt(2026, 3, 3)), false}, false, nobody).raises);
  EXPECT_TRUE(ledgerTileView({entry("c", "Charge", 5_money, clinicAt(2026, 3, 3)), false}, true, nobody).raises);
  EXPECT_EQ(ledgerRowKindLabel(entry("d", "Adjustment", 5_money, clinicAt(2026, 3, 3)), true),
            QStringLiteral("تخفیف / بخشودگی"));

  LedgerCorrection blocked;
  blocked.block = LedgerCorrectionBlock::paymentRequest;
  const QString en = *ledgerBlockedReason(request, blocked, QStringLiteral("PR-ABC000"), std::nullopt, false);
  EXPECT_TRUE(en.contains(QStringLiteral("payment request PR-ABC000.")));
  const QString fa = *ledgerBlockedReason(request, blocked, QStringLiteral("PR-ABC000"), std::nullopt, true);
  // U+2066 and U+2069 isolate the reference as a left-to-right run, so the Persian text around it
  // cannot reorder its parts.
  EXPECT_TRUE(fa.contains(QChar(0x2066) + QStringLiteral("PR-ABC000") + QChar(0x2069)));
  LedgerCorrection open;
  open.action = LedgerCorrectionAction::voidEntry;
  EXPECT_FALSE(ledgerBlockedReason(plain, open, {}, std::nullopt, false));
}

TEST_F(LedgerPageTest, ShotsOfTheLedgerInEveryLook) {
  addPatient(QStringLiteral("p1"), QStringLiteral("سارا"), QStringLiteral("کریمی"));
  put(entry("c1", "Charge", 1200000_money, clinicAt(2026, 3, 1), "روکش دندان ۱۶"));
  put(entry("pay1", "Payment", 500000_money, clinicAt(2026, 3, 2), "Cash at the desk"));
  put(entry("d1", "Adjustment", 50000_money, clinicAt(2026, 3, 3), "Family discount"));
  put(entry("pay2", "Payment", 100000_money, clinicAt(2026, 3, 4)));
  put(entry("rev-pay2", "Payment", -100000_money, clinicAt(2026, 3, 5)));
  auto page = makePage();
  ASSERT_TRUE(loaded(*page, 5));
  // The expected total is 1,200,000 - 500,000 - 50,000 - 100,000 + 100,000 = 650,000: the discount
  // lowers it like a payment, and the reversed pair cancels out.
  shootAndCheckEveryLook(
      QStringLiteral("ledger"), QStringLiteral("ledger_page"), page.get(),
      [&](bool fa, bool dark) { applyLook(page.get(), fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("دفتر مالی و صورت‌حساب"), QStringLiteral("مانده کل"),
                                QStringLiteral("$۶۵۰٬۰۰۰"), QStringLiteral("سارا کریمی")}
                  : QStringList{QStringLiteral("Billing & Ledger"), QStringLiteral("Total balance"),
                                QStringLiteral("$650,000"), QStringLiteral("سارا کریمی")};
      });
  waitFor(page->openEntry(QStringLiteral("pay2")));
  const LedgerEntrySheet::Input input = sheets_.last();
  // The sheet is made in the language it is opened in: one per look.
  QWidget frame;
  auto* column = new QVBoxLayout(&frame);
  LedgerEntrySheet* sheet = nullptr;
  frame.resize(680, 380);
  frame.show();
  shootAndCheckEveryLook(
      QStringLiteral("ledger"), QStringLiteral("entry_sheet"), &frame,
      [&](bool fa, bool dark) {
        applyLook(&frame, fa, dark);
        // Deleting the old sheet also takes it out of the layout, so each shot holds one sheet. On
        // the first look the pointer is null and the delete does nothing.
        delete sheet;
        sheet = new LedgerEntrySheet(input, fa);
        column->addWidget(sheet);
        sheet->show();
      },
      [](bool fa) {
        // The date is that of the reversing entry, on the clinic's clock. 10:00 on March 5 in
        // Tehran is still 22:30 on March 4 in the device's Los Angeles zone, so using the device's
        // clock would show the wrong day.
        return fa ? QStringList{QStringLiteral("پرداخت"), QStringLiteral("$۱۰۰٬۰۰۰"),
                                QStringLiteral("این تراکنش در ۱۴ اسفند ۱۴۰۴ برگشت خورد.")}
                  : QStringList{QStringLiteral("Payment"), QStringLiteral("$100,000"),
                                QStringLiteral("This entry was reversed on Mar 5, 2026.")};
      });
}

}  // namespace
}  // namespace qiv::test
