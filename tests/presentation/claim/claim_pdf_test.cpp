// The claim and the insurer statement read back with pdftotext in both
// languages: header fields, lines, totals, the reimbursement note, Persian
// columns reversed once, national id digits, denied claims listed but not
// totalled.

#include "presentation/features/claim/claim_pdf.h"
#include "presentation/features/claim/claim_card.h"
#include "support/money_literals.h"
#include "support/qstring_printer.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_readback.h"
#include "uikit/pdf/pdf_text.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// Builds claims, ledger lines and statements with fixed values, then checks the printed output at
// two levels: the rows, total lines and yes/no rules that go into a document, and the text read
// back from the finished PDF bytes. Text from a PDF goes through readable() first, so the expected
// strings carry no spaces or go through readable() themselves. Expected amounts come from
// pdfMoney(), which keeps the tests independent of how money is written. The last test needs no
// PDF and asks a claim card which actions it offers.
Patient claimPatient(bool fa, const QString& nationalId = QStringLiteral("001-234567")) {
  Patient p;
  p.id = QStringLiteral("p1");
  p.firstName = fa ? QStringLiteral("سارا") : QStringLiteral("Sara");
  p.lastName = fa ? QStringLiteral("راد") : QStringLiteral("Rad");
  p.nationalId = nationalId;
  return p;
}

// The values work together: the two fees, 1000 and 300, add up to the total of 1300; the payer
// name is a marker that must not be printed; and no patient share is set, so its line must be
// missing. Changing one of them changes what the tests below prove.
InsuranceClaim printedClaim() {
  InsuranceClaim c;
  c.id = QStringLiteral("k1");
  c.patientId = QStringLiteral("p1");
  c.claimDate = DateTime::local(2024, 5, 2, 9);
  c.dateOfService = DateTime::local(2024, 5, 1);
  c.status = QStringLiteral("submitted");
  c.totalAmount = 1300;
  // The first line has a tooth and the second has none. X99 is a code the catalogue lacks, so that
  // row can only get its text from the description given here.
  c.proceduresList = QStringLiteral(
      R"([{"code":"D2740","description":"Crown","fee":1000.0,"tooth":16},{"code":"X99","description":"Night guard","fee":300.0}])");
  c.payerId = QStringLiteral("dana");
  c.payerName = QStringLiteral("ignored");
  c.memberId = QStringLiteral("77-12");
  c.insurerShare = 700;
  c.referralNumber = QStringLiteral("   ");
  return c;
}

// The id matters as much as the type: the tests give insurer payments an id starting with
// "claim-", and patient payments a plain one. Payments are positive amounts just like charges, so
// only the type tells them apart.
LedgerEntry paidLine(const QString& id, const char* type, Money amount) {
  LedgerEntry e;
  e.id = id;
  e.patientId = QStringLiteral("p1");
  e.type = QString::fromLatin1(type);
  e.amount = amount;
  e.date = DateTime::local(2024, 5, 1, 12);
  return e;
}

TEST(ClaimPdfTest, EnglishClaimReadsBack) {
  const InsuranceClaim claim = printedClaim();
  const PdfReadback back(
      ClaimPdf::buildDocument(claim, QStringLiteral("Lotus Dental"), false, claimPatient(false), true)->toBytes());
  back.renderFirstPage(QStringLiteral("claim_en"));
  const QString text = readable(back.text(true));
  // This loop ignores case, while the checks for missing text below do not.
  for (const QString& expected :
       {QStringLiteral("InsuranceClaim"), QStringLiteral("Patient:SaraRad"), QStringLiteral("NationalID:001-234567"),
        QStringLiteral("Insurer/payer:DanaInsurance"), QStringLiteral("MemberID:77-12"),
        QStringLiteral("Status:Submitted"), QStringLiteral("CodeProcedureToothFee"),
        QStringLiteral("NightGuard").toLower(), readable(QStringLiteral("Total: ") + pdfMoney(false, 1300)),
        readable(QStringLiteral("Insurer share: ") + pdfMoney(false, 700)),
        QStringLiteral("notanelectronicclearinghouse")})
    EXPECT_TRUE(text.contains(expected, Qt::CaseInsensitive)) << expected.toStdString() << "\n" << text.toStdString();
  // A check for missing text also passes once a label is reworded, so a changed label in the print
  // has to be changed here too.
  EXPECT_FALSE(text.contains(QStringLiteral("Patientshare"))) << "no patient share stored";
  EXPECT_FALSE(text.contains(QStringLiteral("Referral"))) << "a referral number of spaces prints nothing";
  EXPECT_FALSE(text.contains(QStringLiteral("Paidinfull"))) << "a claim with an insurer share never gets the note";
  EXPECT_FALSE(text.contains(QStringLiteral("ignored"))) << "the catalog's name wins";

  // A code the catalogue lacks prints the line's description, then the code; no lines: one row of dashes.
  const auto rows = ClaimPdf::tableRows(claim, false);
  // In English the cells run code, procedure, tooth, fee, so cell 1 of the second row is the
  // procedure of the X99 line.
  EXPECT_EQ(rows[1][1], QStringLiteral("Night guard"));
  InsuranceClaim empty = claim;
  empty.proceduresList = QStringLiteral("[]");
  // The copy still has a total of 1300, yet the fee cell shows zero: the row is made from the
  // procedure lines and not from the claim's total.
  EXPECT_EQ(ClaimPdf::tableRows(empty, false), (QList<QStringList>{{"—", "—", "—", pdfMoney(false, 0)}}));
  EXPECT_EQ(ClaimPdf::nationalIdText(QStringLiteral("AB-12"), false), QStringLiteral("AB-12"));
}

// The ledger must show three things at once: nothing left owing, patient payments that reach the
// claim's total, and no insurer payment for this claim. The payment with id claim-k9 further down
// reaches 1300 and leaves no balance, so it is refused only because of who paid it.
TEST(ClaimPdfTest, ReimbursementNoteOnlyWhenThePatientPaidEverything) {
  InsuranceClaim claim = printedClaim();
  // The shared claim has an insurer share of 700, which alone would rule the note out, so it is
  // cleared before the other conditions are tried.
  claim.insurerShare.reset();
  const QList<LedgerEntry> settled{paidLine("c1", "Charge", 1300_money), paidLine("p1", "Payment", 1300_money)};
  EXPECT_TRUE(ClaimPdf::patientPaidInFull(claim, settled));
  EXPECT_TRUE(ClaimPdf::showsReimbursementNote(claim, false, true));
  struct Case {
    const char* name;
    QList<LedgerEntry> entries;
  };
  // Each case breaks one condition. In the first, 1900 charged less 1500 paid leaves 400 owing,
  // although 1500 is more than the claim's 1300. In the second the balance is zero, but 1000 does
  // not reach 1300. In the third the patient has paid all 1300, and a payment of 1 under this
  // claim's own id, k1, is enough to refuse.
  const Case refused[] = {
      {"still owes",
       {paidLine("c1", "Charge", 1400_money), paidLine("c2", "Charge", 500_money),
        paidLine("p1", "Payment", 1500_money)}},
      {"paid less than the claim", {paidLine("c1", "Charge", 1000_money), paidLine("p1", "Payment", 1000_money)}},
      {"an insurer payment in force",
       {paidLine("c1", "Charge", 1300_money), paidLine("p1", "Payment", 1300_money),
        paidLine("claim-k1", "Payment", 1_money)}},
  };
  for (const Case& c : refused) EXPECT_FALSE(ClaimPdf::patientPaidInFull(claim, c.entries)) << c.name;
  // The insurer's own payments (and their reversals) are not the patient's.
  EXPECT_FALSE(ClaimPdf::patientPaidInFull(
      claim, {paidLine("c1", "Charge", 1300_money), paidLine("claim-k9", "Payment", 1300_money)}));
  // The settled ledger would cover a total of zero with ease, so a claim for nothing has to be
  // refused on its own amount.
  InsuranceClaim zero = claim;
  zero.totalAmount = 0;
  EXPECT_FALSE(ClaimPdf::patientPaidInFull(zero, settled));
  // Both the id and the name are cleared, since either could name the insurer. Nothing else
  // differs from the claim that was accepted above.
  InsuranceClaim unnamed = claim;
  unnamed.payerId.reset();
  unnamed.payerName.reset();
  EXPECT_FALSE(ClaimPdf::showsReimbursementNote(unnamed, false, true));
  // The document is given no ledger lines: whether the note is printed follows from the claim and
  // the flags passed in.
  const PdfReadback back(ClaimPdf::buildDocument(claim, {}, false, claimPatient(false), true)->toBytes());
  EXPECT_TRUE(readable(back.text(true)).contains(QStringLiteral("Paidinfullbythepatient")));
}

TEST(ClaimPdfTest, PersianClaimReversesColumnsAndWritesPersianDigits) {
  const PdfReadback back(
      ClaimPdf::buildDocument(printedClaim(), QStringLiteral("Lotus Dental"), true, claimPatient(true), false)
          ->toBytes());
  back.renderFirstPage(QStringLiteral("claim_fa"));
  const QString text = readable(back.text(true));
  // Left to right the table reads Fee, Tooth, Procedure, Code.
  EXPECT_TRUE(text.contains(QStringLiteral("هزینهدندانخدمتکد"))) << text.toStdString();
  // Digits are replaced one for one, so the leading zeros and the hyphen of 001-234567 stay where
  // they were.
  EXPECT_TRUE(text.contains(QStringLiteral("۰۰۱-۲۳۴۵۶۷"))) << "the national id in Persian digits";
  EXPECT_TRUE(text.contains(QStringLiteral("بیمهدانا"))) << text.toStdString();
  EXPECT_TRUE(text.contains(readable(pdfMoney(true, 1300)))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("1300")));
}

// The shares are optional because a claim may be stored without them. The day, in May 2024,
// decides the order in the statement. No payer is set here, as the statement takes the insurer's
// name from its contract.
InsuranceClaim statementClaim(const QString& id, const QString& status, double total, std::optional<double> insurer,
                              std::optional<double> patient, int day) {
  InsuranceClaim c;
  c.id = id;
  c.patientId = QStringLiteral("p1");
  c.status = status;
  c.totalAmount = total;
  c.insurerShare = insurer;
  c.patientShare = patient;
  c.claimDate = DateTime::local(2024, 5, day, 9);
  c.memberId = QStringLiteral("55");
  return c;
}

// Both payer names are filled in, so the language flag alone decides which one is printed. The
// same flag must reach the window, the patient's name and the document, or one statement would mix
// languages. The name is stored under p1, the patient id statementClaim() gives its claims.
InsuranceStatementPdf::Input statementInput(bool fa, QList<InsuranceClaim> claims) {
  InsuranceStatementPdf::Input in;
  in.contract.payerNameEn = QStringLiteral("Dana Insurance");
  in.contract.payerNameFa = QStringLiteral("بیمه دانا");
  in.window = StatementWindow::of(DateTime::local(2024, 5, 15), fa);
  in.claims = std::move(claims);
  in.patientNames = {{QStringLiteral("p1"), fa ? QStringLiteral("سارا راد") : QStringLiteral("Sara Rad")}};
  in.fa = fa;
  in.clinicName = QStringLiteral("Lotus Dental");
  return in;
}

// The statement's sums are made in money: ten claims of 0.1 bill exactly 1
// (a running double made 0.9999999999999999).
TEST(InsuranceStatementPdfTest, TheTotalsAreExactSums) {
  QList<InsuranceClaim> claims;
  // Each claim splits 0.1 into 0.07 and 0.03, so ten of them give 0.7 and 0.3 with nothing left
  // over.
  for (int i = 0; i < 10; ++i) claims.append(statementClaim(QString::number(i), "paid", 0.1, 0.07, 0.03, 1 + i));
  const InsurerStatementTotals t = InsurerStatementTotals::of(claims);
  EXPECT_EQ(t.billed, 1_money);
  EXPECT_EQ(t.insurerShare, 0.7_money);
  EXPECT_EQ(t.patientShare, 0.3_money);
  // A paid claim's insurer share counts as paid by the insurer, so ten paid claims must leave
  // exactly zero due.
  EXPECT_EQ(t.insurerShare - t.paidByInsurer, 0_money);
}

TEST(InsuranceStatementPdfTest, DeniedClaimsAreListedButNotTotalled) {
  // The days 20, 3 and 10 are out of order on purpose of the sorting check below. Without the
  // denied claim, billed is 1000 + 500 = 1500 and the insurer's share 700 + 350 = 1050, of which
  // the paid claim covers 700.
  const QList<InsuranceClaim> claims{statementClaim("a", "paid", 1000, 700, 300, 20),
                                     statementClaim("b", "submitted", 500, 350, 150, 3),
                                     statementClaim("c", "denied", 800, 560, 240, 10)};
  const InsurerStatementTotals t = InsurerStatementTotals::of(claims);
  EXPECT_EQ(t.billed, 1500_money);
  EXPECT_EQ(t.insurerShare, 1050_money);
  EXPECT_EQ(t.paidByInsurer, 700_money);
  EXPECT_EQ(t.deniedCount, 1);
  const auto lines = InsuranceStatementPdf::totalLines(t, false);
  ASSERT_EQ(lines.size(), 5);
  int strong = 0;
  // Adding a bool counts 1 for each strong line, so the sum proves that just one line stands out:
  // the amount due, 1050 - 700 = 350.
  for (const auto& l : lines) strong += l.strong;
  EXPECT_EQ(strong, 1);
  EXPECT_TRUE(lines[3].strong);
  EXPECT_EQ(lines[3].text, QStringLiteral("Insurer share due: ") + pdfMoney(false, 350));
  // With nothing paid and nothing denied those two lines drop out, and the amount due moves from
  // index 3 to index 1. Code that picks a line by its index has to allow for this.
  const auto unpaid = InsuranceStatementPdf::totalLines(InsurerStatementTotals::of({claims[1]}), false);
  ASSERT_EQ(unpaid.size(), 3);
  EXPECT_TRUE(unpaid[1].strong);

  const PdfReadback back(InsuranceStatementPdf::buildDocument(statementInput(false, claims))->toBytes());
  back.renderFirstPage(QStringLiteral("insurance_statement_en"));
  const QString text = readable(back.text(true));
  for (const QString& expected :
       {QStringLiteral("InsuranceStatement"), QStringLiteral("Insurer:DanaInsurance"), QStringLiteral("Claims:3"),
        QStringLiteral("Deniedclaims,listedbutnotcountedinthetotals:1"), QStringLiteral("Denied"),
        readable(QStringLiteral("Total billed: ") + pdfMoney(false, 1500)),
        readable(QStringLiteral("Already paid by the insurer: ") + pdfMoney(false, 700))})
    EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
  // Oldest first: the claim of the 3rd before the one of the 20th.
  const auto rows = InsuranceStatementPdf::tableRows(InsuranceStatementPdf::oldestFirst(claims), {}, false);
  // Sorting by day gives b, c, a, so row 0 is the claim of 500 and row 1 the denied one. Cell 5 is
  // the amount and cell 6 the insurer's share.
  EXPECT_EQ(rows[0][5], pdfMoney(false, 500));
  EXPECT_EQ(rows[1][6], QStringLiteral("—")) << "a denied claim's shares are dashes";
  EXPECT_EQ(rows[0][1], QStringLiteral("—")) << "a patient without a name";
  // No claims still give one row, so the table is never left without a body.
  const auto none = InsuranceStatementPdf::tableRows({}, {}, false);
  ASSERT_EQ(none.size(), 1);
  EXPECT_EQ(none[0].count(QStringLiteral("—")), 5);
}

TEST(InsuranceStatementPdfTest, PersianStatementRunsFromPatientShareToDate) {
  const QList<InsuranceClaim> claims{statementClaim("a", "submitted", 500, 350, 150, 3),
                                     statementClaim("c", "denied", 800, 560, 240, 10)};
  const PdfReadback back(InsuranceStatementPdf::buildDocument(statementInput(true, claims))->toBytes());
  back.renderFirstPage(QStringLiteral("insurance_statement_fa"));
  const QString text = readable(back.text(true));
  // pdftotext sets the colon after a right-to-left line's figures, and loses a few glyphs of the face.
  EXPECT_TRUE(text.contains(QStringLiteral("تعدادمطالبات۲:"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("ازجمعها۱:"))) << text.toStdString();
  // Left to right the header runs from Patient share to Date, mirrored once.
  EXPECT_TRUE(text.contains(QStringLiteral("سهمبیمارسهمبیمهگرمبلغوضعیتمعرفینامهشمارهبیمهبیمار"))) << text.toStdString();
  // In the mirrored row the status follows the amount directly, so the two together pick out one
  // claim's row.
  EXPECT_LT(text.indexOf(QStringLiteral("۵۰۰ارسالشده")), text.indexOf(QStringLiteral("۸۰۰ردشده"))) << "oldest first";
  EXPECT_FALSE(text.contains(QStringLiteral("500")));
}

// A claim is filed electronically with its own insurer only: Social
// Security's filing is offered on its claims, and on an older claim that
// names no payer, never on another insurer's.
TEST(ClaimCardActions, SocialSecurityFilingIsOfferedOnItsOwnClaimsOnly) {
  // The empty payer stands for the older claim and must be told apart from a payer with another
  // id: both differ from "tamin", but only the other insurer loses the action.
  const struct {
    std::optional<QString> payer;
    bool offered;
  } cases[] = {{QStringLiteral("tamin"), true}, {QStringLiteral("dana"), false}, {std::nullopt, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payer.value_or(QStringLiteral("no payer")).toStdString());
    // The callback does nothing because no action is pressed; the test only reads which ones the
    // card lists.
    ClaimCard card([](const QString&, const QString&) {});
    ClaimCard::View view;
    view.claim.id = QStringLiteral("claim-1");
    view.claim.payerId = c.payer;
    card.setView(view);
    EXPECT_EQ(card.actions().contains(QStringLiteral("tamin")), c.offered) << card.actions().join(u',').toStdString();
    // Printing does not depend on the payer, so this must hold in all three cases.
    EXPECT_TRUE(card.actions().contains(QStringLiteral("pdf")));
  }
}

}  // namespace
}  // namespace qiv::test
