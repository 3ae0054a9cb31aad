// The patient's account screens through the app's own wiring: a receptionist
// opens the ledger from the profile's balance chip, adds a charge, takes a
// payment, prints its receipt twice (the second a copy, read back from the
// PDF), reverses the payment and prints the statement, which goes out through
// the app's file handover; an owner voids an entry, undoes it from the notice
// and finds it on the timeline.

#include "core/di/service_registry.h"
#include "core/utils/app_date.h"
#include "core/utils/app_support_dir.h"
#include "core/utils/money_context.h"
#include "data/ledger/offline_ledger_repository.h"
#include "data/ledger/offline_payment_request_repository.h"
#include "data/ledger/request_ledger_writer.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_engine.h"
#include "domain/charting/plan_ports.h"
#include "domain/ledger/ledger_balance.h"
#include "domain/ledger/payment_request_repository.h"
#include "domain/ledger/payment_request_rules.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/billing/desk_request_settlement.h"
#include "presentation/features/ledger/ledger_entry_dialog.h"
#include "presentation/features/ledger/ledger_entry_sheet.h"
#include "presentation/features/ledger/ledger_page.h"
#include "presentation/features/ledger/payment_receipt_pdf.h"
#include "presentation/features/ledger/statement_pdf.h"
#include "presentation/features/patient_profile/profile_cards.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/timeline/patient_timeline_page.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/money_literals.h"
#include "support/pdf_read_back.h"
#include "support/qstring_printer.h"
#include "support/synced_device.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/glass_surface.h"
#include "uikit/components/metric_chip.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/files/file_handover.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_readback.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsEffect>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace qiv::test {
namespace {

// Every widget of that type in the app's windows.
template <typename W>
W* anyShown(const QString& name = {}) {
  // Windows are searched in the order Qt lists them and the first visible match wins. Hidden
  // windows are passed over whole, so a closed dialog that still exists is not mistaken for an
  // open one.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    // findChildren looks at descendants only, so the window itself is tested first. That is how a
    // QDialog, a window of its own, is found by its object name; an empty name accepts a widget of
    // the type whatever it is called.
    if (auto* w = qobject_cast<W*>(top); w && (name.isEmpty() || w->objectName() == name)) return w;
    for (W* w : top->findChildren<W*>(name))
      if (w->isVisible()) return w;
  }
  // Null means nothing of that type is showing right now. Callers poll this inside waitUntil, both
  // for a widget to appear (not null) and for it to go away (null).
  return nullptr;
}

// What the desktop was asked to open.
class BillingOpener : public FileOpener {
 public:
  // Notes the path and reports success without starting a program, so a test can read the
  // handed-over file itself and count how often something was opened.
  bool open(const QString& path) override {
    opened << path;
    return true;
  }
  QStringList opened;
};

// What the receipt and statement hooks were given, read back from their PDFs.
struct Printed {
  // receipts and receiptTexts are appended together for each printing, so receiptTexts[1] is the
  // PDF text of receipts[1].
  QList<PaymentReceipt> receipts;
  QStringList receiptTexts;
  QStringList statementTexts;
};

class BillingHooks {
 public:
  // The hooks are static members of LedgerPage. The initialiser list saves the current ones before
  // the body overwrites them. The lambdas hold a reference to printed, so it has to be declared
  // before this object and outlive it.
  explicit BillingHooks(Printed& printed)
      : receipt_(LedgerPage::presentReceipt), statement_(LedgerPage::presentStatement) {
    // This hook replaces the page's own receipt road altogether: the exporter argument is left
    // unnamed and no file is written. The receipt is only built as a PDF in memory and read back
    // as text.
    LedgerPage::presentReceipt = [&printed](std::shared_ptr<PdfExport>, PaymentReceipt r, bool fa) -> QCoro::Task<> {
      printed.receipts.append(r);
      printed.receiptTexts.append(readable(PdfReadback(PaymentReceiptPdf::buildDocument(fa, r)->toBytes()).text(true)));
      co_return;
    };
    // The statement also goes out as the page sends it, through the exporter it was handed.
    LedgerPage::presentStatement = [&printed, original = statement_](
                                       std::shared_ptr<PdfExport> exporter, Patient patient, QList<LedgerEntry> entries,
                                       bool fa, QString clinic, QList<InsuranceClaim> claims) -> QCoro::Task<> {
      // The text is taken before the call below, which moves the patient, the entries, the clinic
      // and the claims away. Built after it, the document would read moved-from values.
      StatementPdfInput in{patient, entries, fa, clinic, claims, DateTime::now(), std::nullopt};
      printed.statementTexts.append(readable(PdfReadback(StatementPdf::buildDocument(in)->toBytes()).text(true)));
      // original is a copy of the hook saved before the replacement. Calling
      // LedgerPage::presentStatement here instead would enter this same lambda again without end.
      co_await original(std::move(exporter), std::move(patient), std::move(entries), fa, std::move(clinic),
                        std::move(claims));
    };
  }
  // Puts the saved hooks back, so a later test in the same process does not call lambdas whose
  // Printed is gone. It also runs when an ASSERT leaves the test early.
  ~BillingHooks() {
    LedgerPage::presentReceipt = receipt_;
    LedgerPage::presentStatement = statement_;
  }

 private:
  LedgerPage::PresentReceipt receipt_;
  LedgerPage::PresentStatement statement_;
};

// The app speaks the clinic's language: a text of either.
QString say(QWidget* w, const char16_t* en, const char16_t* fa) {
  // The language is read from the widget at the moment of the call. A text made before the look is
  // switched keeps the old language and has to be made again.
  return QString::fromUtf16(AppDate::isFa(w) ? fa : en);
}

QString noticeShown(QWidget* w) {
  // Notices can stand in two places: the overlay card is asked first, then the snack bar of the
  // widget's window. With neither, the result is empty and equals none of the texts the tests wait
  // for.
  if (NoticeCard* card = OverlayNotice::current()) return card->request().message;
  if (SnackBarHost* host = SnackBarHost::of(w->window()); host && host->current())
    return host->current()->request().message;
  return {};
}

void dropNotice(QWidget* w) {
  // Only the snack bar is closed here; an overlay card stays. Tests call this between steps so
  // that a later wait for the same wording cannot be met by the notice of an earlier step.
  if (SnackBarHost* host = SnackBarHost::of(w->window()); host && host->current()) host->current()->close(false);
}

// A click on the row of the entry, as a person taps it.
void tapRow(LedgerPage* page, const QString& id) {
  // The row is looked up by entry id because rows shift as entries are added or voided. A failed
  // ASSERT in a helper leaves only the helper, so the caller notices through its own next check,
  // such as a sheet that does not appear.
  const QModelIndex index = page->model()->indexOf(id);
  ASSERT_TRUE(index.isValid()) << id.toStdString();
  // visualRect is given in viewport coordinates, so the row has to be scrolled into view first;
  // otherwise the centre of its rectangle could lie outside the viewport and the click would miss
  // it. The click goes to the viewport because an item view takes its mouse events there.
  page->list()->scrollTo(index);
  const QRect rect = page->list()->visualRect(index);
  QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

LedgerEntrySheet* waitSheet() {
  LedgerEntrySheet* sheet = nullptr;
  // The result of the wait is not looked at: on a timeout the last poll has left sheet null, and
  // null is what the caller gets and has to check before using the sheet.
  AppHarness::waitUntil([&] { return (sheet = anyShown<LedgerEntrySheet>()) != nullptr; });
  return sheet;
}

Money shownBalanceOf(LedgerPage* page) {
  // The balance is read from the repository behind the page, not from a label, so the checks
  // compare exact amounts and do not depend on number format or language.
  return runTask(page->bloc().repository().getPatientBalance(page->patientId()));
}

TEST(WholeAppBilling, AReceptionistWorksTheLedgerFromTheProfile) {
  Printed printed;
  BillingHooks hooks(printed);
  AppHarness app;
  // The override is set before start(), so that the app's wiring finds the recording opener
  // instead of one that would launch a desktop program.
  app.overrides = [](ServiceRegistry& r) {
    r.registerLazySingleton<FileOpener>([] { return std::make_unique<BillingOpener>(); });
  };
  ASSERT_TRUE(app.start());
  // The cast confirms that the override took hold. With another opener registered it gives null
  // and the test stops here, before the statement is handed over.
  auto* opener = dynamic_cast<BillingOpener*>(&app.registry().get<FileOpener>());
  ASSERT_TRUE(opener);
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  // The first pull brings the team too: a receipt names who took the payment
  // from the team's roster.
  runTask(registry.get<SyncEngine>().syncNow(), std::chrono::seconds(30));
  QList<Patient> patients;
  // Patients arrive through the sync, so the list is read again on each poll until it has someone
  // in it; first() on an empty list would be invalid.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    patients = runTask(registry.get<PatientRepository>().getAllPatients());
    return !patients.isEmpty();
  }));
  const Patient patient = patients.first();

  // The profile's balance chip opens the ledger.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id));
  // The band is laid out again as its figures arrive: the chip is found afresh for each tap.
  const auto balanceChip = [&]() -> MetricChip* {
    // Finds the chip by its label, since the band gives no name to look for. The label has two
    // wordings in each language, hence four texts. An empty value means the figure has not arrived
    // yet, and the chip is then left alone.
    for (auto* band : app.page()->findChildren<SummaryBand*>()) {
      // A copy: the band hands its figures out by value.
      const auto figures = band->shownFigures();
      // Figure i belongs to chip i. The loop stops at the shorter of the two lists, so figures
      // without a chip yet cannot lead to a read past the end.
      for (int i = 0; i < figures.size() && i < band->chips().size(); ++i) {
        const auto& [label, value] = figures[i];
        if ((label == u"Total balance" || label == u"مانده کل" || label == u"Credit balance" ||
             label == u"مانده بستانکار") &&
            !value.isEmpty())
          return band->chips()[i];
      }
    }
    return nullptr;
  };
  const QString ledgerPath = QStringLiteral("/patients/") + patient.id + QStringLiteral("/ledger");
  // Each poll taps again until the ledger is open, because a tap may fall on a chip that is about
  // to be replaced. The location is checked before the tap, so nothing is clicked after the page
  // has changed, and again after it, because the tap itself may navigate.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    if (app.location() == ledgerPath) return true;
    MetricChip* chip = balanceChip();
    auto* face = chip ? chip->findChild<GlassSurface*>() : nullptr;
    // QTest delivers the event to the very widget it is given, and an unhandled mouse press
    // travels up to parents, not down to children. So the click is sent to the surface inside the
    // chip and not to the chip.
    if (face) QTest::mouseClick(face, Qt::LeftButton, Qt::NoModifier, face->rect().center());
    return app.location() == ledgerPath;
  })) << app.location().toStdString();
  ASSERT_TRUE(app.waitSettled());
  auto* page = app.pageAs<LedgerPage>();
  ASSERT_TRUE(page);
  // The route changes before the entries are in. Taking the row count or the balance earlier could
  // record an empty ledger as the starting point.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->bloc().state().phase == LedgerState::Phase::loaded; }));
  // Both starting figures are relative, so the patient may already have entries. From here the
  // rows go before+1, +2 and +3 with the charge, the payment and the reversal, while the balance
  // goes opening+100, +40 and +100.
  const int before = page->model()->rowCount();
  const Money opening = shownBalanceOf(page);

  // A charge through the entry dialog.
  app.click(page->addButton());
  LedgerEntryDialog* dialog = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (dialog = anyShown<LedgerEntryDialog>()) != nullptr; }));
  QTest::mouseClick(dialog->chip(LedgerEntryChoice::charge), Qt::LeftButton);
  app.type(dialog->amountField(), QStringLiteral("100"));
  app.type(dialog->descriptionField(), QStringLiteral("Crown"));
  QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
  // The new row, not the closing of the dialog, is taken as the sign that the charge is booked and
  // the page has shown it.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->model()->rowCount() == before + 1; }));
  EXPECT_EQ(shownBalanceOf(page), opening + 100_money);

  // The floating button takes a payment through the shell's quick payment.
  app.click(page->takePaymentButton());
  QDialog* payment = nullptr;
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return (payment = anyShown<QDialog>(QStringLiteral("paymentDialog"))) != nullptr; }));
  auto* amount = payment->findChild<QLineEdit*>(QStringLiteral("paymentAmount"));
  // The field is emptied first, so that 60 is the whole amount whatever the dialog had filled in.
  amount->clear();
  app.type(amount, QStringLiteral("60"));
  QTest::keyClick(amount, Qt::Key_Return);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->model()->rowCount() == before + 2; }));
  QString paymentId;
  // The dialog hands back no id, so the new payment is recognised among the rows by its type and
  // amount. The id is needed twice more, for the copy of the receipt and for the reversal.
  for (const LedgerRowItem& row : page->model()->records())
    if (row.entry.type == u"Payment" && row.entry.amount == 60_money) paymentId = row.entry.id;
  ASSERT_FALSE(paymentId.isEmpty());
  // The quick payment's notice prints the first receipt; the ledger page prints the next as a copy.
  std::optional<NoticeAction> print;
  // The action is copied out of the notice into print, so it can still be pressed after the notice
  // has been closed. A notice without an action does not end the wait.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    SnackBarHost* host = SnackBarHost::of(page->window());
    if (host && host->current() && host->current()->request().action) print = host->current()->request().action;
    return print.has_value();
  }));
  dropNotice(page);
  print->onPressed();
  // The first receipt has to be through before the second is asked for; the order of the two
  // decides which one is the copy in the checks below.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return printed.receipts.size() == 1; }));
  tapRow(page, paymentId);
  LedgerEntrySheet* receiptSheet = waitSheet();
  ASSERT_TRUE(receiptSheet);
  ASSERT_TRUE(receiptSheet->receiptButton());
  QTest::mouseClick(receiptSheet->receiptButton(), Qt::LeftButton);
  // Waiting for the sheet to go as well matters for the next tap: waitSheet returns whatever sheet
  // is visible, and one still closing would be taken for the new one.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return printed.receipts.size() == 2 && !anyShown<LedgerEntrySheet>(); }));
  EXPECT_FALSE(printed.receipts[0].copy);
  EXPECT_TRUE(printed.receipts[1].copy);
  for (const PaymentReceipt& r : printed.receipts) {
    // Both printings show the same figures: 60 paid, and a balance of opening + 100 - 60 = opening
    // + 40. The copy differs in its mark, not in its amounts.
    EXPECT_EQ(r.amount, 60_money);
    EXPECT_EQ(r.balanceAfter, opening + 40_money);
    // Who took the payment: the receptionist signed in.
    EXPECT_TRUE(r.receivedBy.has_value() && !r.receivedBy->isEmpty());
    EXPECT_EQ(r.patientName, (patient.firstName + u' ' + patient.lastName).trimmed());
  }
  // The two receipts are made on different roads, the quick payment's notice and the ledger's
  // entry sheet, yet they have to name the same person.
  EXPECT_EQ(printed.receipts[0].receivedBy, printed.receipts[1].receivedBy);
  const QString copy = say(page, u"COPY", u"رونوشت");
  // The mark is looked for in the printed text too, since a receipt could carry the copy flag
  // without the PDF showing it.
  EXPECT_FALSE(printed.receiptTexts[0].contains(copy));
  EXPECT_TRUE(printed.receiptTexts[1].contains(copy)) << printed.receiptTexts[1].toStdString();
  EXPECT_TRUE(printed.receiptTexts[0].contains(printed.receipts[0].receiptNumber));

  // A receptionist reverses the payment: both lines stay, the balance is corrected.
  tapRow(page, paymentId);
  LedgerEntrySheet* sheet = waitSheet();
  ASSERT_TRUE(sheet && sheet->correctButton());
  EXPECT_EQ(sheet->correctButton()->text(), say(page, u"Reverse entry", u"ثبت برگشت"));
  QTest::mouseClick(sheet->correctButton(), Qt::LeftButton);
  QDialog* question = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return (question = anyShown<QDialog>(QStringLiteral("ledgerQuestion"))) != nullptr; }));
  // Dialog buttons are found by object name, so this works in either language, while the wording
  // is checked separately where it matters.
  QTest::mouseClick(question->findChild<OrvaneButton*>(QStringLiteral("ledgerQuestion:yes")), Qt::LeftButton);
  // A reversal adds a third row and removes none. Its amount cancels the payment, so the balance
  // goes from opening + 40 back to opening + 100, as if only the charge stood.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->model()->rowCount() == before + 3; }));
  EXPECT_EQ(shownBalanceOf(page), opening + 100_money);
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return noticeShown(page) == say(page, u"Reversing entry added.", u"تراکنش برگشتی ثبت شد."); }));
  EXPECT_TRUE(page->model()->record(paymentId)->reversed);
  // A reversed payment offers no receipt any more.
  dropNotice(page);
  tapRow(page, paymentId);
  sheet = waitSheet();
  ASSERT_TRUE(sheet);
  // The accessor gives null when the sheet offers no such button. For the same payment it was not
  // null before the reversal, so this checks the change and not a button that was absent all
  // along.
  EXPECT_FALSE(sheet->receiptButton());
  // Only the beginning is compared, because the sentence goes on with a date that depends on the
  // day of the run.
  EXPECT_TRUE(sheet->blockedText().startsWith(say(page, u"This entry was reversed on ", u"این تراکنش در ")));
  QTest::keyClick(sheet->window(), Qt::Key_Escape);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !anyShown<LedgerEntrySheet>(); }));

  // The statement lists the account as it stands.
  app.click(page->statementButton());
  // The hook notes the text before it calls the page's own function, so this wait may end while
  // the export is still running. The file itself has its own wait below.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return printed.statementTexts.size() == 1; }));
  EXPECT_TRUE(printed.statementTexts[0].contains(QStringLiteral("Crown")));
  EXPECT_TRUE(printed.statementTexts[0].contains(patient.lastName));
  // It went out through the app's file handover: saved in the downloads
  // folder, handed to the desktop's program, and nothing of it left waiting
  // in the app's share folder.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return opener->opened.size() == 1; }));
  const QFileInfo saved(opener->opened.first());
  EXPECT_EQ(saved.absolutePath(), QDir(app.home()).filePath(QStringLiteral("Downloads")));
  EXPECT_TRUE(saved.fileName().startsWith(u"statement")) << saved.fileName().toStdString();
  // The saved file is read from disk again, so the check covers what the exporter wrote and not
  // just the document the hook built for itself.
  EXPECT_TRUE(pdfTextOfFile(saved.absoluteFilePath()).contains(QStringLiteral("Crown")));
  const QDir share(QDir(AppSupportDir::get()).filePath(QStringLiteral("share")));
  // Hidden and system files are listed too, so a leftover temporary file with a leading dot would
  // also fail the check.
  EXPECT_TRUE(share.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty())
      << share.entryList(QDir::Files | QDir::Hidden | QDir::System).join(u' ').toStdString();
}

TEST(WholeAppBilling, AnOwnerVoidsAnEntryAndUndoesItFromTheNotice) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  QList<Patient> patients;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    patients = runTask(registry.get<PatientRepository>().getAllPatients());
    return !patients.isEmpty();
  }));
  const QString id = patients.first().id;
  // The ledger is opened by its address here; the road through the balance chip belongs to the
  // receptionist's test.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + id + QStringLiteral("/ledger")));
  auto* page = app.pageAs<LedgerPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->bloc().state().phase == LedgerState::Phase::loaded; }));
  const int before = page->model()->rowCount();
  const Money opening = shownBalanceOf(page);

  app.click(page->addButton());
  LedgerEntryDialog* dialog = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (dialog = anyShown<LedgerEntryDialog>()) != nullptr; }));
  QTest::mouseClick(dialog->chip(LedgerEntryChoice::payment), Qt::LeftButton);
  app.type(dialog->amountField(), QStringLiteral("25.5"));
  QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    return noticeShown(page) == say(page, u"Payment recorded", u"پرداخت ثبت شد");
  })) << noticeShown(page).toStdString()
      << " rows " << page->model()->rowCount() << " of " << before;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->model()->rowCount() == before + 1; }));
  // The payment just recorded is expected in the first row. The same position is checked again
  // after the undo, so the entry has to return to its place as well as to the ledger.
  const QString paymentId = page->model()->idAt(0);
  dropNotice(page);

  tapRow(page, paymentId);
  LedgerEntrySheet* sheet = waitSheet();
  ASSERT_TRUE(sheet && sheet->correctButton());
  // The same button carries a different action by role: the owner is offered to void, where the
  // receptionist is offered to reverse.
  EXPECT_EQ(sheet->correctButton()->text(), say(page, u"Void entry", u"ابطال تراکنش"));
  QTest::mouseClick(sheet->correctButton(), Qt::LeftButton);
  QDialog* question = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return (question = anyShown<QDialog>(QStringLiteral("ledgerQuestion"))) != nullptr; }));
  QTest::mouseClick(question->findChild<OrvaneButton*>(QStringLiteral("ledgerQuestion:yes")), Qt::LeftButton);
  // Voiding takes the row out of the list, so the count falls back to before, unlike a reversal,
  // which adds a row. The balance likewise returns to opening exactly.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->model()->rowCount() == before; }));
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return noticeShown(page) == say(page, u"Entry voided.", u"تراکنش باطل شد."); }));
  EXPECT_EQ(shownBalanceOf(page), opening);
  // The action is copied before it is pressed, so pressing does not depend on the notice staying
  // open meanwhile.
  const auto undo = SnackBarHost::of(page->window())->current()->request().action;
  ASSERT_TRUE(undo);
  undo->onPressed();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->model()->rowCount() == before + 1; }));
  // The undo brings back the same entry under its old id and books no new one. The 25.5 comes off
  // the balance once more: opening, opening - 25.5, opening, opening - 25.5 over the whole test.
  EXPECT_EQ(shownBalanceOf(page), opening - 25.5_money);
  EXPECT_EQ(page->model()->idAt(0), paymentId);

  // The patient's timeline reads the same ledger.
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + id + QStringLiteral("/timeline")));
  auto* timeline = app.pageAs<PatientTimelinePage>();
  ASSERT_TRUE(timeline) << app.location().toStdString();
  ASSERT_TRUE(AppHarness::waitUntil([&] { return timeline->cubit().state().ledger.size() == before + 1; }));
}

// The balance a payment request asks for, paid at the desk: the desk says
// it is the request's payment, and the request is received with it (one
// "pr-" payment, nothing left pending to pay again); said to be a payment of
// its own, it is posted alone and the request stays pending. Both roads in:
// the quick payment and the entry dialog.
TEST(WholeAppBilling, ThePaymentARequestAsksTakenAtTheDeskSettlesTheRequest) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  runTask(registry.get<SyncEngine>().syncNow(), std::chrono::seconds(30));
  QList<Patient> patients;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    patients = runTask(registry.get<PatientRepository>().getAllPatients());
    // Each case below works on a patient of its own, so a request that one case leaves pending
    // cannot raise the question in the next.
    return patients.size() >= 4;
  }));
  auto& ledger = registry.get<LedgerRepository>();
  auto& requests = registry.get<PaymentRequestRepository>();
  // quickPayment picks the road in, theRequests the answer to the question. The answer decides
  // which block of expectations applies at the end of the loop.
  const struct {
    const char* name;
    bool quickPayment;
    bool theRequests;
  } cases[] = {
      {"quick payment, the request's", true, true},
      {"entry dialog, the request's", false, true},
      {"quick payment, a payment of its own", true, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The increment happens here, so the ids below count from 1 while the patients count from 0:
    // the first case uses patients[0], desk-charge-1 and a request id beginning 3f2a9c01.
    const Patient& patient = patients[n++];
    // What the patient owes beforehand, and a request for that much more.
    LedgerEntry charge;
    charge.id = QStringLiteral("desk-charge-%1").arg(n);
    charge.patientId = patient.id;
    charge.type = QStringLiteral("Charge");
    // The charge and the request are for the same sum, and the payment typed later matches it to
    // the unit. That match is what makes the desk ask whether this is the request's payment.
    charge.amount = 1000000_money;
    charge.description = QStringLiteral("Crown");
    charge.date = SyncClock::now();
    runTask(ledger.addLedgerEntry(charge));
    PaymentRequest request;
    request.id = QStringLiteral("3f2a9c0%1-0000-4000-8000-000000000000").arg(n);
    request.patientId = patient.id;
    request.amount = 1000000_money;
    request.reference = paymentReference(request.id);
    request.createdAt = SyncClock::now();
    runTask(requests.save(request));

    ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id + QStringLiteral("/ledger")));
    ASSERT_TRUE(app.waitSettled());
    auto* page = app.pageAs<LedgerPage>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(AppHarness::waitUntil([&] { return page->bloc().state().phase == LedgerState::Phase::loaded; }));
    // Counted after the charge has been booked, so the payment alone accounts for the one row more
    // that is waited for below.
    const int before = page->model()->rowCount();
    if (c.quickPayment) {
      app.click(page->takePaymentButton());
      QDialog* payment = nullptr;
      ASSERT_TRUE(AppHarness::waitUntil(
          [&] { return (payment = anyShown<QDialog>(QStringLiteral("paymentDialog"))) != nullptr; }));
      auto* amount = payment->findChild<QLineEdit*>(QStringLiteral("paymentAmount"));
      amount->clear();
      app.type(amount, QStringLiteral("1000000"));
      QTest::keyClick(amount, Qt::Key_Return);
    } else {
      app.click(page->addButton());
      LedgerEntryDialog* dialog = nullptr;
      ASSERT_TRUE(AppHarness::waitUntil([&] { return (dialog = anyShown<LedgerEntryDialog>()) != nullptr; }));
      QTest::mouseClick(dialog->chip(LedgerEntryChoice::payment), Qt::LeftButton);
      app.type(dialog->amountField(), QStringLiteral("1000000"));
      QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    }
    QDialog* question = nullptr;
    ASSERT_TRUE(AppHarness::waitUntil(
        [&] { return (question = anyShown<QDialog>(QStringLiteral("ledgerQuestion"))) != nullptr; }));
    // The message has to quote the request's reference, so the person at the desk can tell which
    // request is meant.
    EXPECT_TRUE(
        question->findChild<QLabel*>(QStringLiteral("ledgerQuestion:message"))->text().contains(request.reference));
    QTest::mouseClick(question->findChild<OrvaneButton*>(c.theRequests ? QStringLiteral("ledgerQuestion:yes")
                                                                       : QStringLiteral("ledgerQuestion:no")),
                      Qt::LeftButton);
    ASSERT_TRUE(AppHarness::waitUntil([&] { return page->model()->rowCount() == before + 1; }));
    // Zero holds for a patient whose account stood at zero before the charge: 1000000 - 1000000 =
    // 0. If the request were settled with a payment beside the desk's, the balance would be
    // -1000000.
    EXPECT_EQ(shownBalanceOf(page), 0_money) << "one payment, never two";
    const auto stored = runTask(requests.getById(request.id));
    ASSERT_TRUE(stored);
    QString paymentId;
    // Rows are matched by type alone, so this needs a patient with no other payment on the
    // account.
    for (const LedgerRowItem& row : page->model()->records())
      if (row.entry.type == u"Payment") paymentId = row.entry.id;
    if (c.theRequests) {
      EXPECT_EQ(stored->status, kRequestPaid);
      // The entry id is derived from the request id. Settling the same request twice therefore
      // leads to the same ledger entry and not to a second payment, and the request keeps that id
      // as its link to the ledger.
      EXPECT_EQ(paymentId, paymentEntryIdFor(request.id));
      EXPECT_EQ(stored->ledgerEntryId, paymentId);
    } else {
      EXPECT_EQ(stored->status, kRequestPending);
      EXPECT_FALSE(isRequestPaymentEntryId(paymentId));
    }
    // The server holds the request as this device does.
    runTask(registry.get<SyncEngine>().syncNow(), std::chrono::seconds(30));
    // The server's row is compared with the local status, so one check serves both answers: paid
    // in the first two cases, pending in the third.
    const auto sent = app.backend().row(QStringLiteral("payment_requests"), request.id);
    ASSERT_TRUE(sent);
    EXPECT_EQ(QString::fromStdString(sent->value("status", std::string())), stored->status);
    dropNotice(page);
  }
}

// The front desk of the clinic's other device, with its ledger and requests.
class LedgerDesk : public SyncedDevice {
 public:
  LedgerDesk(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : SyncedDevice(storePath, standIn, member, role) {}
  // stop() comes first, while the repositories still exist. The writer was given the other two
  // objects, so it is released before them, and all three go before the base class gives up the
  // database and the engine they were built on.
  ~LedgerDesk() override {
    stop();
    writer.reset();
    requests.reset();
    ledger.reset();
  }
  // These initialisers run after the base constructor, so db, engine, session and permissions are
  // ready to be used.
  std::unique_ptr<OfflineLedgerRepository> ledger =
      std::make_unique<OfflineLedgerRepository>(*db, *engine, session, *permissions);
  std::unique_ptr<OfflinePaymentRequestRepository> requests =
      std::make_unique<OfflinePaymentRequestRepository>(*db, *engine, session, *permissions);
  // Declared last because it is built from the two repositories above; members are initialised in
  // the order they are declared.
  std::unique_ptr<RequestLedgerWriter> writer = std::make_unique<RequestLedgerWriter>(*ledger, *requests, *engine);
};

// Both desks take the payment one pending request asks for: the other desk
// settles the request while this desk's question stands. Answered after, this
// desk's payment is not booked as a second one: the desk is told the request
// was settled meanwhile and chooses; "Don't record it" leaves one payment on
// both devices and the server. The question is pictured in every look.
TEST(WholeAppBilling, ThePaymentOfOneRequestTakenAtTwoDesksIsPostedOnce) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  SyncEngine& sync = registry.get<SyncEngine>();
  runTask(sync.syncNow(), std::chrono::seconds(30));
  QList<Patient> patients;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    patients = runTask(registry.get<PatientRepository>().getAllPatients());
    return !patients.isEmpty();
  }));
  const Patient patient = patients.first();
  // The look is fixed to English and light, because the questions further down are compared with
  // English texts.
  app.setLook(false, false);
  auto& ledger = registry.get<LedgerRepository>();
  auto& requests = registry.get<PaymentRequestRepository>();
  // Read before the charge is booked, so it is also the figure expected at the end: before +
  // 1100000 - 1100000 = before. A second payment would leave it 1100000 lower.
  const Money before = runTask(ledger.getPatientBalance(patient.id));
  LedgerEntry charge;
  charge.id = QStringLiteral("two-desks-charge");
  charge.patientId = patient.id;
  charge.type = QStringLiteral("Charge");
  charge.amount = 1100000_money;
  charge.description = QStringLiteral("Crown");
  charge.date = SyncClock::now();
  runTask(ledger.addLedgerEntry(charge));
  PaymentRequest request;
  request.id = QStringLiteral("5c8a7f00-0000-4000-8000-000000000855");
  request.patientId = patient.id;
  request.amount = 1100000_money;
  request.reference = paymentReference(request.id);
  request.createdAt = SyncClock::now();
  runTask(requests.save(request));
  // Sends the charge and the request to the server; the other desk can learn of the request only
  // from there.
  runTask(sync.syncNow(), std::chrono::seconds(30));

  QTemporaryDir deskHome;
  // The other desk signs in as a second member of the same clinic and keeps its own database file.
  // deskHome is declared before the device, so the folder is removed only after the device has
  // been destroyed.
  const auto member = app.backend().addMember(app.demoClinicId(), QStringLiteral("desk-one@clinic.test"),
                                              QStringLiteral("desk-one-pass-1"), QStringLiteral("receptionist"));
  LedgerDesk other(QDir(deskHome.path()).filePath(QStringLiteral("desk.db")), app.backend(), member,
                   UserRole::receptionist);
  other.sync();
  // Confirms that the other desk holds the request before both start on it. Otherwise its payment
  // would have nothing to settle.
  ASSERT_TRUE(runTask(other.requests->getById(request.id)));

  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id + QStringLiteral("/ledger")));
  ASSERT_TRUE(app.waitSettled());
  auto* page = app.pageAs<LedgerPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->bloc().state().phase == LedgerState::Phase::loaded; }));
  app.click(page->takePaymentButton());
  QDialog* payment = nullptr;
  ASSERT_TRUE(
      AppHarness::waitUntil([&] { return (payment = anyShown<QDialog>(QStringLiteral("paymentDialog"))) != nullptr; }));
  auto* amount = payment->findChild<QLineEdit*>(QStringLiteral("paymentAmount"));
  amount->clear();
  app.type(amount, QStringLiteral("1100000"));
  QTest::keyClick(amount, Qt::Key_Return);
  // The question is left standing unanswered from here on. Everything the other desk does happens
  // while this desk's view of the request is already out of date.
  QDialog* question = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil(
      [&] { return (question = anyShown<QDialog>(QStringLiteral("ledgerQuestion"))) != nullptr; }));

  // The other desk takes the same payment and settles the request meanwhile.
  DeskRequestSettlement otherDesk(
      {.requests = other.requests.get(),
       .ledger = other.ledger.get(),
       .together = other.writer.get(),
       .ask = [](QWidget*, QString, QString, QString, QString) -> QCoro::Task<bool> { co_return true; }});
  // An ordinary payment under an id of its own. Once it settles the request it is booked under the
  // request's payment id, which is why desk-one-payment is absent from the lists expected at the
  // end.
  LedgerEntry taken;
  taken.id = QStringLiteral("desk-one-payment");
  taken.patientId = patient.id;
  taken.type = QStringLiteral("Payment");
  taken.amount = 1100000_money;
  taken.date = SyncClock::now();
  // Stands in as the parent window for a question. It is not shown, and the ask function given
  // above ignores it and answers yes at once.
  QWidget otherScreen;
  EXPECT_EQ(runTask(otherDesk.settle(&otherScreen, taken)).way, DeskPayment::Way::request);
  // The order counts: the other desk sends its settlement first, then this device fetches it. The
  // other way round, this desk would still see the request as pending.
  other.sync();
  runTask(sync.syncNow(), std::chrono::seconds(30));
  // The open question is answered only after this device knows that the request is paid; that is
  // the situation the second question exists for.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return runTask(requests.getById(request.id))->status == kRequestPaid; }));

  // This desk answers its question: told, never booked silently.
  QTest::mouseClick(question->findChild<OrvaneButton*>(QStringLiteral("ledgerQuestion:yes")), Qt::LeftButton);
  QDialog* told = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // The first and second question share the object name ledgerQuestion, so the name alone could
    // find the one just answered. The title tells them apart.
    told = anyShown<QDialog>(QStringLiteral("ledgerQuestion"));
    // Titled with whose ledger it is, as every window over a patient's page.
    return told && told->windowTitle().startsWith(DeskRequestSettlement::settledMeanwhileTitle(false));
  }));
  EXPECT_EQ(told->findChild<QLabel*>(QStringLiteral("ledgerQuestion:message"))->text(),
            DeskRequestSettlement::settledMeanwhileText(false, request.reference, true));
  // In this question the yes button means leaving the payment out, while in the first one yes
  // meant that it was the request's payment. Its wording is checked before it is pressed.
  auto* leave = told->findChild<OrvaneButton*>(QStringLiteral("ledgerQuestion:yes"));
  ASSERT_TRUE(leave);
  EXPECT_EQ(leave->text(), QStringLiteral("Don't record it"));
  QTest::mouseClick(leave, Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return anyShown<QDialog>(QStringLiteral("ledgerQuestion")) == nullptr; }));
  ASSERT_TRUE(waitForAppWorkBack(registry));
  // Both devices sync once more before counting, so that a second payment booked here by mistake
  // would reach the server and the other desk and show up in the lists.
  runTask(sync.syncNow(), std::chrono::seconds(30));
  other.sync();

  // One payment, the request's, on this device, the other and the server.
  const auto payments = [&](const std::vector<LedgerEntry>& entries) {
    QStringList ids;
    for (const LedgerEntry& e : entries)
      if (e.patientId == patient.id && e.type == u"Payment") ids << e.id;
    return ids;
  };
  // Comparing whole lists checks two things at once: there is exactly one payment, and it carries
  // the id derived from the request.
  const QStringList one{paymentEntryIdFor(request.id)};
  EXPECT_EQ(payments(runTask(ledger.getLedgerForPatient(patient.id))), one);
  EXPECT_EQ(payments(runTask(other.ledger->getLedgerForPatient(patient.id))), one);
  QStringList onServer;
  // The server keeps deleted entries as rows with a flag, so those are passed over; a row without
  // the flag counts as present.
  for (const Json& row : app.backend().rows(QStringLiteral("ledger_entries")))
    if (jsonString(row, "patient_id") == patient.id && jsonString(row, "type") == u"Payment" &&
        row.value("deleted", Json(false)) != Json(true))
      onServer << jsonString(row, "id");
  EXPECT_EQ(onServer, one);
  EXPECT_EQ(runTask(ledger.getPatientBalance(patient.id)), before) << "the crown is paid once";

  // The question in every look.
  const QString dir = testBuildDir() + QStringLiteral("/shots/billing_app");
  QDir().mkpath(dir);
  // Each pair is language and darkness, with true for Persian and for dark. The first is written
  // out as std::pair because the bare braces after it do not give the list a type.
  for (const auto& [fa, dark] : {std::pair{false, false}, {true, false}, {true, true}, {false, true}}) {
    app.setLook(fa, dark);
    // Started detached because the task ends only when the question is answered. Waiting for it
    // here would keep the loop from ever reaching the picture and the reject below.
    startDetached(
        askLedgerChoice(page, DeskRequestSettlement::settledMeanwhileTitle(fa),
                        DeskRequestSettlement::settledMeanwhileText(fa, request.reference, true),
                        fa ? QStringLiteral("ثبت نشود") : QStringLiteral("Don't record it"),
                        fa ? QStringLiteral("ثبت پرداخت جداگانه") : QStringLiteral("Record a separate payment")),
        QStringLiteral("test"), QStringLiteral("picture"));
    QDialog* shown = nullptr;
    ASSERT_TRUE(AppHarness::waitUntil(
        [&] { return (shown = anyShown<QDialog>(QStringLiteral("ledgerQuestion"))) != nullptr; }));
    // The condition never holds, so this simply lets events run for a short fixed time and the
    // dialog is painted before it is pictured.
    AppHarness::waitUntil([] { return false; }, 50);
    expectLookShows(shown, fa, {DeskRequestSettlement::settledMeanwhileTitle(fa)});
    savePicture(shown->grab(), dir + QStringLiteral("/settled_meanwhile_%1%2.png")
                                         .arg(fa ? QStringLiteral("fa") : QStringLiteral("en"),
                                              dark ? QStringLiteral("_dark") : QString()));
    // Closes the question without choosing a button. Waiting until it has gone keeps the next
    // round from picturing this dialog in place of its own.
    shown->reject();
    ASSERT_TRUE(AppHarness::waitUntil([&] { return anyShown<QDialog>(QStringLiteral("ledgerQuestion")) == nullptr; }));
  }
  app.setLook(false, false);
}

// A payment taken while the device is offline says it is kept on this
// device until it is online, as an offline booking does, on both roads in
// (the quick payment and the entry dialog); taken online it says only that
// it is recorded.
TEST(WholeAppBilling, AnOfflineDeskPaymentSaysItIsKeptOnThisDevice) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  SyncEngine& sync = registry.get<SyncEngine>();
  runTask(sync.syncNow(), std::chrono::seconds(30));
  QList<Patient> patients;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    patients = runTask(registry.get<PatientRepository>().getAllPatients());
    return !patients.isEmpty();
  }));
  const Patient& patient = patients.front();
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patient.id + QStringLiteral("/ledger")));
  ASSERT_TRUE(app.waitSettled());
  auto* page = app.pageAs<LedgerPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->bloc().state().phase == LedgerState::Phase::loaded; }));
  // An amount no request of the patient asks, so nothing asks which payment it is.
  const auto pay = [&](bool quick, const char* amount) {
    // Failure is returned as false because ASSERT macros leave with a plain return and cannot be
    // used in a lambda that returns a value. The caller asserts on the result instead.
    if (quick) {
      app.click(page->takePaymentButton());
      QDialog* payment = nullptr;
      if (!AppHarness::waitUntil(
              [&] { return (payment = anyShown<QDialog>(QStringLiteral("paymentDialog"))) != nullptr; }))
        return false;
      auto* field = payment->findChild<QLineEdit*>(QStringLiteral("paymentAmount"));
      field->clear();
      app.type(field, QString::fromLatin1(amount));
      QTest::keyClick(field, Qt::Key_Return);
    } else {
      app.click(page->addButton());
      LedgerEntryDialog* dialog = nullptr;
      if (!AppHarness::waitUntil([&] { return (dialog = anyShown<LedgerEntryDialog>()) != nullptr; })) return false;
      QTest::mouseClick(dialog->chip(LedgerEntryChoice::payment), Qt::LeftButton);
      app.type(dialog->amountField(), QString::fromLatin1(amount));
      QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    }
    return true;
  };
  const QString online = say(page, u"Payment recorded", u"پرداخت ثبت شد");
  const QString offline = say(
      page, u"Payment recorded. It is kept on this device and reaches the clinic's other devices once online.",
      u"پرداخت ثبت شد؛ روی همین دستگاه نگه داشته می‌شود و پس از اتصال به دستگاه‌های دیگر مطب می‌رسد.");
  // The online payment comes first and serves as the contrast: its notice has to equal the short
  // text exactly, without the sentence about being kept on this device.
  ASSERT_TRUE(pay(true, "1234"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return noticeShown(page) == online; })) << noticeShown(page).toStdString();
  dropNotice(page);

  // Stopping the server is not noticed by itself at once. The sync that follows runs into the
  // missing server, and the wait below holds until the engine reports that changes stay here; a
  // payment taken sooner might still get the online wording.
  app.stopBackend();
  runTask(sync.syncNow(), std::chrono::seconds(30));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return sync.snapshot().keepsChangesHere(); }));
  // Both roads have to give the same offline wording. The notice is dropped after each round, so
  // the second cannot pass on the text left by the first.
  for (const bool quick : {true, false}) {
    SCOPED_TRACE(quick ? "quick payment" : "entry dialog");
    ASSERT_TRUE(pay(quick, quick ? "2345" : "3456"));
    ASSERT_TRUE(AppHarness::waitUntil([&] { return noticeShown(page) == offline; })) << noticeShown(page).toStdString();
    dropNotice(page);
  }
  // In each look, the notice in its own language.
  app.root()->window()->resize(1100, 800);
  int n = 0;
  for (const bool fa : {false, true})
    for (const bool dark : {false, true}) {
      app.setLook(fa, dark);
      // The counter makes each amount differ: 4001 for English light, 4002 for English dark, 4003
      // for Persian light and 4004 for Persian dark. The temporary string lives until the whole
      // statement ends, so the pointer stays valid while pay uses it.
      ASSERT_TRUE(pay(true, std::to_string(4000 + ++n).c_str()));
      // The text is made afresh in each round because say() reads the page's current language,
      // which setLook has just changed; the one made before the loop would stay in the language of
      // that time.
      const QString said = say(
          page, u"Payment recorded. It is kept on this device and reaches the clinic's other devices once online.",
          u"پرداخت ثبت شد؛ روی همین دستگاه نگه داشته می‌شود و پس از اتصال به دستگاه‌های دیگر مطب می‌رسد.");
      ASSERT_TRUE(AppHarness::waitUntil([&] { return noticeShown(page) == said; })) << noticeShown(page).toStdString();
      NoticeCard* card = AppHarness::currentNotice(app.root()->window());
      ASSERT_TRUE(card);
      // Pictured as it stands once faded in.
      if (QGraphicsEffect* fade = card->graphicsEffect()) fade->setEnabled(false);
      // The language and darkness go into the file name, giving four pictures that do not
      // overwrite each other.
      saveScreenshot(
          card, QStringLiteral("ledger_offline_payment_%1%2")
                    .arg(fa ? QStringLiteral("fa") : QStringLiteral("en"), dark ? QStringLiteral("_dark") : QString()));
      dropNotice(page);
    }
  app.setLook(false, false);
}

}  // namespace
}  // namespace qiv::test
