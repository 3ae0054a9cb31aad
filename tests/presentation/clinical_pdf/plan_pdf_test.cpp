/*
 * Renders treatment plans and checks the printed lines, visit headings, totals, insurance
 * estimates and procedure names in English and Persian. `item` and `plan` build the input, and
 * `textOf` turns it into a PDF and back into text without spaces for the searches. Where position
 * matters, a test reads the word boxes itself. Two tests change process-wide settings, the clinic
 * facts provider and the `ClinicConfig` instance, and must put them back before they end so that
 * later tests see the defaults.
 */
#include "presentation/features/clinical_pdf/clinical_pdf.h"

#include "clinical_pdf_fixture.h"
#include "core/errors/app_exception.h"
#include "core/utils/digits.h"
#include "data/session/clinic_config.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "uikit/pdf/pdf_clinic_facts.h"
#include "uikit/pdf/pdf_text.h"

#include <QScopeGuard>
#include <cmath>

namespace qiv {
namespace {

using test::readable;

// The description is decoded as UTF-8 because the Persian tests pass Persian text, while the
// decision and status are ASCII. The defaults describe planned work on tooth 16; passing
// `std::nullopt` gives a line without a tooth.
TreatmentPlanItem item(const char* description, int visit, double fee, const char* acceptance,
                       const char* status = "Planned", std::optional<int> tooth = 16) {
  TreatmentPlanItem i;
  // These lines are expected to print their description, which is what a code the catalog lacks
  // falls back to. The catalog test sets real codes over this one.
  i.procedureCode = QStringLiteral("D0000");
  i.description = QString::fromUtf8(description);
  i.visitNumber = visit;
  i.fee = Money::fromReal(fee);
  i.acceptance = QString::fromLatin1(acceptance);
  i.status = QString::fromLatin1(status);
  i.toothNumber = tooth;
  return i;
}

// The plan itself is marked "Accepted" whatever its lines say; the decision totals come from the
// items.
TreatmentPlanPdfInput plan(bool fa, QList<TreatmentPlanItem> items) {
  TreatmentPlanPdfInput in;
  in.fa = fa;
  in.clinicName = fa ? QStringLiteral("دندان‌پزشکی مهر") : QStringLiteral("Mehr Dental");
  in.patientName = fa ? QStringLiteral("سارا") : QStringLiteral("Sara Karimi");
  in.plan.status = QStringLiteral("Accepted");
  in.items = std::move(items);
  return in;
}

// Prints each plan with file number 77, which the Persian test looks for as "۷۷". `shot` names the
// kept picture of the first page, and `pages` is filled only when the caller passes a pointer.
QString textOf(const TreatmentPlanPdfInput& in, const QString& shot, int* pages = nullptr) {
  const auto back = test::readBack(ClinicalPdf::treatmentPlanDocument(in, QStringLiteral("77"), std::nullopt), shot);
  if (pages) *pages = back->pageCount();
  return readable(back->text());
}

TEST(PlanPdfTest, OneVisitHasNoHeadingsAndDeclinedLinesLeaveTheTotal) {
  // Total: 100 + 250 + 50 = 400, without the declined crown. Accepted: 100 + 250 = 350, since the
  // root canal is completed although its decision says declined. That leaves 400 declined and 50
  // undecided.
  TreatmentPlanPdfInput in = plan(false, {item("Filling", 1, 100, "Accepted"), item("Crown", 1, 400, "Declined"),
                                          item("Root canal", 1, 250, "Declined", "Completed"),
                                          item("Cleaning", 1, 50, "Undecided", "Planned", std::nullopt)});
  in.todayPicture = test::pngOf(300, 150, Qt::darkGreen);
  int pages = 0;
  const QString text = textOf(in, QStringLiteral("plan-en"), &pages);
  EXPECT_EQ(pages, 1);
  for (const char* expected : {"TreatmentPlan", "Status:Accepted", "Today", "ProcedureToothFeeStatusDecision", "Crown",
                               "Declined", "Cleaning—", "Generatedby"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
  // All four lines belong to visit 1, so there is nothing to divide and neither heading nor
  // subtotal appears. Only today's picture was given, so the one for after treatment has no
  // caption either.
  EXPECT_FALSE(text.contains(QStringLiteral("Visit")));
  EXPECT_FALSE(text.contains(QStringLiteral("Subtotal")));
  EXPECT_FALSE(text.contains(QStringLiteral("Aftertreatment")));
  // The completed line counts as accepted whatever its decision field says.
  EXPECT_TRUE(text.contains(QStringLiteral("RootcanalD0000")) || text.contains(QStringLiteral("Rootcanal")));
  // The total and the declined sum are both 400 here, so each amount is sought together with its
  // label. `pdfMoney` writes the expected amount, which keeps the check independent of the
  // currency format.
  EXPECT_TRUE(text.contains(readable(QStringLiteral("Total: ") + pdfMoney(false, 400)))) << text.toStdString();
  EXPECT_TRUE(text.contains(readable(QStringLiteral("Accepted: ") + pdfMoney(false, 350)))) << text.toStdString();
  EXPECT_TRUE(text.contains(readable(QStringLiteral("Declined: ") + pdfMoney(false, 400)))) << text.toStdString();
  EXPECT_TRUE(text.contains(readable(QStringLiteral("Undecided: ") + pdfMoney(false, 50)))) << text.toStdString();
}

TEST(PlanPdfTest, VisitsHeadedAsStoredWithSubtotalsOnlyForVisitsWithWork) {
  // Visit 2 is missing on purpose: the headings must keep the stored numbers 1 and 3 and not close
  // the gap.
  const TreatmentPlanPdfInput in = plan(false, {item("Filling", 1, 100, "Undecided"), item("Crown", 3, 400, "Declined"),
                                                item("Inlay", 3, 300, "Declined")});
  const QString text = textOf(in, QStringLiteral("plan-visits-en"));
  EXPECT_TRUE(text.contains(QStringLiteral("Visit1"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Visit3"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("Visit2")));
  // Both lines of visit 3 are declined, which leaves it no work to add up, so the single subtotal
  // belongs to visit 1.
  EXPECT_EQ(text.count(QStringLiteral("Subtotal")), 1) << text.toStdString();
  // Accepted 0 and declined above 0: an Accepted line with zero and a Declined line.
  EXPECT_TRUE(text.contains(readable(QStringLiteral("Accepted: ") + pdfMoney(false, 0)))) << text.toStdString();
  EXPECT_TRUE(text.contains(readable(QStringLiteral("Declined: ") + pdfMoney(false, 700)))) << text.toStdString();

  // Every line undecided: no decision lines at all.
  const QString undecided =
      textOf(plan(false, {item("Filling", 1, 100, "Undecided")}), QStringLiteral("plan-undecided"));
  // The colon tells a totals line from the decision column, where the bare word may still stand in
  // the row.
  EXPECT_FALSE(undecided.contains(QStringLiteral("Undecided:"))) << undecided.toStdString();
  EXPECT_FALSE(undecided.contains(QStringLiteral("Accepted:")));
}

TEST(PlanPdfTest, EstimatesPerCoverage) {
  TreatmentPlanPdfInput in = plan(false, {item("Filling", 1, 100, "Accepted")});
  // The shares split the fee of 100 into 70 for the insurer and 30 for the patient. One claimed
  // line and the reached ceiling bring in the singular sentence and the ceiling note.
  PayerEstimate one{.payerName = QStringLiteral("Iran Insurance"),
                    .estimate = {.lines = {{Money::fromReal(70), Money::fromReal(30)}, {Money(), Money()}},
                                 .insurerTotal = Money::fromReal(70),
                                 .patientTotal = Money::fromReal(30),
                                 .ceilingReached = true},
                    .billedAlone = true,
                    .alreadyClaimedLines = 1};
  // This coverage has no estimated lines, only three already claimed, so it shows its notes in the
  // plural and no shares.
  PayerEstimate two{.payerName = QStringLiteral("Dana"), .billedAlone = true, .alreadyClaimedLines = 3};
  in.estimates = {one, two};
  const QString text = textOf(in, QStringLiteral("plan-estimates-en"));
  EXPECT_TRUE(text.contains(QStringLiteral("Forthetreatmentstilltodo"))) << text.toStdString();
  // Both coverages are marked `billedAlone`, so the sentence has to appear once for each.
  EXPECT_EQ(text.count(QStringLiteral("Ifbilledtothisinsureralone")), 2) << text.toStdString();
  EXPECT_TRUE(text.contains(readable(QStringLiteral("Insurer share: ") + pdfMoney(false, 70)))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Annualceilingreached")));
  EXPECT_TRUE(text.contains(QStringLiteral("1lineisalreadyonaclaim"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("3linesarealreadyonaclaim"))) << text.toStdString();
  // The second estimate holds no line: no shares for it.
  EXPECT_EQ(text.count(QStringLiteral("Insurershare")), 1);
}

TEST(PlanPdfTest, PersianPlanWithBothPictures) {
  // Two visits, neither fully declined, so each gets a heading and a subtotal; hence the two
  // subtotals counted at the end.
  TreatmentPlanPdfInput in = plan(true, {item("ترمیم", 1, 100, "Accepted"), item("روکش", 2, 400, "Undecided")});
  in.todayPicture = test::pngOf(300, 150, Qt::darkGreen);
  in.afterPicture = test::pngOf(300, 150, Qt::darkBlue);
  const QString text = textOf(in, QStringLiteral("plan-fa"));
  // Words whose every letter poppler maps back (it loses a few glyphs of the face, such as "پ").
  for (const QString& expected :
       {QStringLiteral("طرح درمان"), QStringLiteral("نمای امروز"), QStringLiteral("س از درمان"), QStringLiteral("۷۷"),
        QStringLiteral("۱خدمت"), QStringLiteral("۲خدمت")})
    EXPECT_TRUE(text.contains(readable(expected))) << expected.toStdString() << "\n" << text.toStdString();
  EXPECT_EQ(text.count(readable(QStringLiteral("جمع جزئی"))), 2) << text.toStdString();
}

// A Persian plan of a clinic that counts in Toman: its total reads as a
// Persian sentence, the amount then the currency at its left ("۵۰۰ تومان").
TEST(PlanPdfTest, PersianTotalsInTomanReadAmountThenCurrency) {
  // The provider is shared by the whole process and stays in force for every document made until
  // it is reset.
  PdfClinicFacts::setProvider([] {
    PdfClinicFacts facts;
    facts.currencySymbol = QStringLiteral("تومان");
    facts.money = [](bool fa, double amount) {
      // The cast to `qint64` drops any fraction, and the English locale groups thousands with
      // commas before `faDigits` changes the digits. The currency follows the amount in the
      // string, so its place at the left comes from the right-to-left layout.
      const QString figure = QLocale(QLocale::English).toString(qint64(amount));
      return (fa ? faDigits(figure) : figure) + QStringLiteral(" تومان");
    };
    return facts;
  });
  // The guard runs on every way out, including the early return of a failed `ASSERT_TRUE`, so the
  // Toman provider cannot leak into later tests.
  const auto putBack = qScopeGuard([] { PdfClinicFacts::resetProvider(); });
  const TreatmentPlanPdfInput in = plan(true, {item("ترمیم", 1, 100, "Accepted"), item("روکش", 1, 400, "Undecided")});
  // Read directly and not through `textOf`, because the check needs the boxes of single words,
  // which the joined text no longer has.
  const test::PdfReadback back(ClinicalPdf::treatmentPlanDocument(in, std::nullopt, std::nullopt)->toBytes());
  // The reader boxes Persian letter by letter: the total's line is the one
  // with "ک" of "کل" and the amount ۵۰۰ on it; "و" of "تومان" stands at the amount's left.
  const QList<test::PdfReadback::Word> words = back.words();
  // Keeps the match with the largest `yMin`, the lowest ۵۰۰ on the page, where the total 100 + 400
  // stands. The pointers lead into `words`, so that list has to stay alive and unchanged until the
  // last comparison.
  const test::PdfReadback::Word* amount = nullptr;
  for (const auto& w : words)
    if (w.text == faDigits(QStringLiteral("500")) && (!amount || w.yMin > amount->yMin)) amount = &w;
  ASSERT_TRUE(amount) << back.text(true).toStdString();
  const test::PdfReadback::Word* currency = nullptr;
  // Boxes less than 2 units apart in `yMin` count as the same line, which keeps out a "و" printed
  // elsewhere on the page.
  for (const auto& w : words)
    if (w.text == QStringLiteral("و") && std::abs(w.yMin - amount->yMin) < 2) currency = &w;
  ASSERT_TRUE(currency) << back.text(true).toStdString();
  // Comparing the currency letter's right edge with the amount's left edge also rules out an
  // overlap.
  EXPECT_LT(currency->xMax, amount->xMin) << "the currency stands after the amount, at its left";
}

// Lines are named by the clinic's catalog in the document's language: a
// built-in procedure, the clinic's own one reusing a built-in code, and codes
// the catalog lacks (the stored description, else the code).
TEST(PlanPdfTest, ProceduresNamedByTheClinicCatalogInBothLanguages) {
  ClinicSettings settings;
  // D2950 is also a built-in code, so the clinic's entry has to win over the built-in name.
  settings.procedureCatalogJson = QStringLiteral(R"({"custom": [{"code": "D2950", "name": "Fiber post"}]})");
  ClinicConfig::instance().apply(settings);
  // Clears the shared configuration when the test leaves its scope, also after a failure, so the
  // custom catalog does not rename procedures in other tests.
  struct Restore {
    ~Restore() { ClinicConfig::instance().clear(); }
  } restore;
  auto coded = [](const char* code, const char* description) {
    TreatmentPlanItem i = item(description, 1, 100, "Undecided");
    i.procedureCode = QString::fromLatin1(code);
    return i;
  };
  // One item for each way to a name: D7140 from the built-in catalog, D2950 from the clinic's
  // entry, D9999 from its stored description, and Z42, which has no description, from the code
  // itself.
  const QList<TreatmentPlanItem> items{coded("D7140", "Extraction"), coded("D2950", "Core"),
                                       coded("D9999", "Bone loss"), coded("Z42", "")};

  const QString en = textOf(plan(false, items), QStringLiteral("plan-catalog-en"));
  for (const char* expected : {"Toothextraction", "Fiberpost", "Boneloss", "Z42"})
    EXPECT_TRUE(en.contains(QString::fromUtf8(expected))) << expected << "\n" << en.toStdString();
  // The search is case-sensitive: the catalog's "Tooth extraction" has a small "e", so a capital
  // "Extraction" could only be the stored description.
  EXPECT_FALSE(en.contains(QStringLiteral("Extraction"))) << "the catalog's name, not the stored one";
  EXPECT_FALSE(en.contains(QStringLiteral("Corebuild"))) << "the clinic's procedure wins its code";

  const QString fa = textOf(plan(true, items), QStringLiteral("plan-catalog-fa"));
  // Only the built-in procedure has a Persian name to print. The clinic's own name, the stored
  // description and the bare code appear in the Persian plan just as they were entered.
  for (const QString& expected : {readable(QStringLiteral("کشیدن دندان")), QStringLiteral("Fiberpost"),
                                  QStringLiteral("Boneloss"), QStringLiteral("Z42")})
    EXPECT_TRUE(fa.contains(expected)) << expected.toStdString() << "\n" << fa.toStdString();
  EXPECT_FALSE(fa.contains(QStringLiteral("Extraction")));
}

TEST(PlanPdfTest, NoPatientStoreGivesNoFileNumber) {
  // Without a store there is nowhere to look up the patient, and the task must finish with no
  // value instead of failing.
  EXPECT_EQ(test::runTask(ClinicalPdf::patientFileNumber(nullptr, QStringLiteral("p"))), std::nullopt);
}

}  // namespace
}  // namespace qiv

namespace qiv {
namespace {

// A failed read of the insurance records is said, never left as the silence
// of a patient without contracted coverage.
TEST(PlanPdfTest, AnEstimateThatCouldNotBeReadIsSaidInBothLanguages) {
  for (const bool fa : {false, true}) {
    // The same input is printed twice with only the flag changed and no estimates in either, so a
    // difference in the line can come only from `estimatesUnavailable`.
    TreatmentPlanPdfInput in = plan(fa, {item("Filling", 1, 100, "Accepted")});
    const QString silent =
        textOf(in, fa ? QStringLiteral("plan-no-estimate-fa") : QStringLiteral("plan-no-estimate-en"));
    in.estimatesUnavailable = true;
    const QString said = textOf(
        in, fa ? QStringLiteral("plan-estimate-unavailable-fa") : QStringLiteral("plan-estimate-unavailable-en"));
    const QString line =
        readable(fa ? QStringLiteral("برآورد بیمه در دسترس نیست") : QStringLiteral("Insurance estimate unavailable"));
    // The first print guards the other direction: a patient who simply has no estimate must not be
    // told that reading it failed.
    EXPECT_FALSE(silent.contains(line)) << silent.toStdString();
    EXPECT_TRUE(said.contains(line)) << said.toStdString();
  }
}

}  // namespace
}  // namespace qiv
