// The statement read back with pdftotext in both languages: running
// balance, reversed entries, totals with the insurers' share set apart, the
// aging row, and Persian columns mirrored once.

#include "presentation/features/ledger/statement_pdf.h"
#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/clock.h"
#include "core/utils/device_zone.h"
#include "core/utils/digits.h"
#include "data/session/clinic_config.h"
#include "support/backend/run_task.h"
#include "support/money_literals.h"
#include "support/pdf_read_back.h"
#include "support/qstring_printer.h"
#include "uikit/pdf/pdf_clinic_facts.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/pdf/pdf_readback.h"
#include "uikit/pdf/pdf_text.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cmath>
#include <optional>

namespace qiv::test {
namespace {

const DateTime kPrintedAt = DateTime::utc(2026, 6, 1, 9);

LedgerEntry statementLine(const QString& id, const char* type, Money amount, int daysBefore,
                          const QString& description = {}) {
  LedgerEntry e;
  e.id = id;
  e.patientId = QStringLiteral("p1");
  e.type = QString::fromLatin1(type);
  e.amount = amount;
  e.date = kPrintedAt.subtract(std::chrono::hours(24 * daysBefore));
  e.description = description;
  return e;
}

StatementPdfInput statementOf(QList<LedgerEntry> entries, bool fa, QList<InsuranceClaim> claims = {}) {
  StatementPdfInput in;
  in.patient.id = QStringLiteral("p1");
  in.patient.firstName = fa ? QStringLiteral("سارا") : QStringLiteral("Sara");
  in.patient.lastName = fa ? QStringLiteral("راد") : QStringLiteral("Rad");
  in.entries = std::move(entries);
  in.fa = fa;
  in.clinicName = QStringLiteral("Lotus Dental");
  in.claims = std::move(claims);
  in.now = kPrintedAt;
  return in;
}

QString moneyText(bool fa, Money amount) { return readable(pdfMoney(fa, amount.toReal())); }

InsuranceClaim submittedClaim(double share) {
  InsuranceClaim c;
  c.patientId = QStringLiteral("p1");
  c.status = QStringLiteral("Submitted");
  c.insurerShare = share;
  return c;
}

TEST(StatementPdfTest, RunningBalanceReversalsAndTotals) {
  const QList<LedgerEntry> entries{
      statementLine("c1", "Charge", 300_money, 100, "Crown #16"), statementLine("c2", "Charge", 80_money, 50),
      statementLine("rev-c2", "Adjustment", 80_money, 49),        statementLine("p1", "Payment", 100_money, 40),
      statementLine("z1", "Charge", 0_money, 30, "Check-up"),     statementLine("z2", "Payment", 0_money, 20)};
  const QList<QStringList> rows = StatementPdf::tableRows(entries, false);
  ASSERT_EQ(rows.size(), 6);
  EXPECT_EQ(rows[0][1], "Crown #16");
  EXPECT_EQ(rows[1][1], "Charge · Reversed");
  EXPECT_EQ(rows[2][1], "Charge reversed");
  EXPECT_EQ(rows[2][4], rows[0][4]) << "the balance returns to what it was";
  EXPECT_EQ(rows[3][4], pdfMoney(false, 200));
  EXPECT_EQ(rows[4][2], pdfMoney(false, 0)) << "a zero charge is a charge";
  EXPECT_EQ(rows[5][3], pdfMoney(false, 0)) << "a zero payment is a payment";

  const PdfReadback back(StatementPdf::buildDocument(statementOf(entries, false))->toBytes());
  back.renderFirstPage(QStringLiteral("statement_en"));
  const QString text = readable(back.text(true));
  for (const char* expected : {"PatientStatement", "Patient:SaraRad", "Crown#16", "Charge·Reversed", "Balancedue",
                               "Agingsummary", "0–30days", "90+days"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
  // The reversed pair stays out of the aging: 200 of the old crown is over 90 days.
  EXPECT_EQ(StatementPdf::agingBuckets(entries, kPrintedAt, 0_money), (ArBuckets{.over90 = 200_money}));
}

TEST(StatementPdfTest, NoEntriesCreditsAndTheInsurersShare) {
  const QList<QStringList> none = StatementPdf::tableRows({}, false);
  EXPECT_EQ(none, (QList<QStringList>{{"—", "—", "", "", pdfMoney(false, 0)}}));
  EXPECT_EQ(StatementPdf::summary({}, false),
            (QList<std::pair<bool, QString>>{{true, QStringLiteral("Balance due: ") + pdfMoney(false, 0)}}));

  // A credit of 40 with a submitted share of 100: no "Account balance", a strong credit.
  const auto credit = StatementPdf::summary({-40_money, 100_money}, false);
  ASSERT_EQ(credit.size(), 2);
  EXPECT_TRUE(credit[0].second.startsWith("Awaiting insurance"));
  EXPECT_EQ(credit[1], std::make_pair(true, QStringLiteral("Credit balance: ") + pdfMoney(false, 40)));

  // Balance 500 with 200 awaited; residues 300 (10 days) and 200 (100 days): the share comes off the newest.
  const QList<LedgerEntry> owed{statementLine("old", "Charge", 200_money, 100),
                                statementLine("new", "Charge", 300_money, 10)};
  EXPECT_EQ(StatementPdf::agingBuckets(owed, kPrintedAt, 200_money),
            (ArBuckets{.current = 100_money, .over90 = 200_money}));
  const PdfReadback back(StatementPdf::buildDocument(statementOf(owed, false, {submittedClaim(200)}))->toBytes());
  const QString text = readable(back.text(true));
  EXPECT_TRUE(text.contains(readable(QStringLiteral("Account balance: ") + pdfMoney(false, 500))));
  EXPECT_TRUE(text.contains(readable(QStringLiteral("Balance due: ") + pdfMoney(false, 300))));
  EXPECT_TRUE(text.contains(QStringLiteral("Theinsurer'sshareissettledwiththeinsurer.")));
}

TEST(StatementPdfTest, PersianReadsRightToLeftWithPersianDigits) {
  const QList<LedgerEntry> entries{statementLine("c1", "Charge", 1250_money, 5, "روکش"),
                                   statementLine("p1", "Payment", 250_money, 2)};
  const PdfReadback back(StatementPdf::buildDocument(statementOf(entries, true))->toBytes());
  back.renderFirstPage(QStringLiteral("statement_fa"));
  const QString text = readable(back.text(true));
  // Words whose every letter poppler maps back (it loses a few glyphs of the face, such as "پ", and gives
  // no half-space back).
  for (const QString& expected : {QStringLiteral("صورتحساببیمار"), QStringLiteral("بیمار:سارا"),
                                  QStringLiteral("ماندهقابل"), QStringLiteral("سنیبدهی"), moneyText(true, 1000_money)})
    EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << " in " << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("1000"))) << "amounts are written in Persian digits";
  // Rows are mirrored once: read left to right, Balance comes first and the description last but the date.
  EXPECT_TRUE(text.contains(QStringLiteral("ماندهبس"))) << text.toStdString();
  EXPECT_GT(text.indexOf(QStringLiteral("بدهکارشرح")), text.indexOf(QStringLiteral("ماندهبس")));
  EXPECT_TRUE(text.contains(moneyText(true, 1250_money) + moneyText(true, 1250_money) + QStringLiteral("روکش")))
      << text.toStdString();
}

// A Persian statement of a clinic that counts in Toman: each total reads as
// a Persian sentence, its label, the amount, then the currency after it.
TEST(StatementPdfTest, PersianTotalsInTomanReadAmountThenCurrency) {
  PdfClinicFacts::setProvider([] {
    PdfClinicFacts facts;
    facts.currencySymbol = QStringLiteral("تومان");
    facts.money = [](bool fa, double amount) {
      const QString figure = QLocale(QLocale::English).toString(qint64(amount));
      return (fa ? faDigits(figure) : figure) + QStringLiteral(" تومان");
    };
    return facts;
  });
  const auto putBack = qScopeGuard([] { PdfClinicFacts::resetProvider(); });
  const QList<LedgerEntry> entries{statementLine("c1", "Charge", 1250_money, 5, "روکش"),
                                   statementLine("p1", "Payment", 250_money, 2)};
  const PdfReadback back(StatementPdf::buildDocument(statementOf(entries, true))->toBytes());
  back.renderFirstPage(QStringLiteral("statement_toman_fa"));
  // The balance line, "مانده قابل پرداخت: ۱,۰۰۰ تومان", read from the right: the
  // label (its "ق"), the amount, then the currency (its "و") at the amount's left.
  // The reader boxes Persian letter by letter, and these two letters are the
  // line's only ones.
  const QList<PdfReadback::Word> words = back.words();
  const auto last = [&](const QString& text, std::optional<double> y = std::nullopt) {
    const PdfReadback::Word* found = nullptr;
    for (const PdfReadback::Word& w : words)
      if (w.text == text && (!y || std::abs(w.yMin - *y) < 2) && (!found || w.yMin > found->yMin)) found = &w;
    return found;
  };
  const PdfReadback::Word* label = last(QStringLiteral("ق"));
  ASSERT_TRUE(label) << back.text(true).toStdString();
  const PdfReadback::Word* amount = last(faDigits(QStringLiteral("1,000")), label->yMin);
  const PdfReadback::Word* currency = last(QStringLiteral("و"), label->yMin);
  ASSERT_TRUE(amount && currency) << back.text(true).toStdString();
  EXPECT_LT(amount->xMax, label->xMin);
  EXPECT_LT(currency->xMax, amount->xMin) << "the currency stands after the amount, at its left";
}

// The statement exported from the ledger is dated with the clinic's day, on
// a device west or east of the clinic and on either side of its midnight.
TEST(StatementPdfTest, ItIsDatedWithTheClinicsDayWhateverTheDevicesZone) {
  // The clinic configuration installs its own zone when first used: first, so the test's stands.
  ClinicConfig::instance();
  struct ClinicZone {
    ClinicZone() {
      ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
    }
    ~ClinicZone() {
      ClinicClock::setZoneProvider([] { return ClinicConfig::timezone(); });
    }
  } clinic;
  DeviceZone device("America/Los_Angeles");
  const struct {
    const char* device;
    int day, hour, minute;
    bool fa;
  } cases[] = {
      {"America/Los_Angeles", 20, 23, 50, true},
      {"America/Los_Angeles", 21, 0, 10, false},
      {"Asia/Tokyo", 20, 23, 50, true},
      {"Asia/Tokyo", 21, 0, 10, false},
  };
  ClockOverride clock(DateTime::utc(2026, 1, 20));
  QTemporaryDir dir;
  PdfExport exporter;
  exporter.setFileOpener(nullptr);
  exporter.setFolders([&] { return dir.path(); }, [] { return QString(); });
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.day) + "th " + std::to_string(c.hour));
    device.set(c.device);
    clock.set(ClinicClock::instant(DateTime::local(2026, 1, c.day, c.hour, c.minute)));
    const QString path = runTask(StatementPdf::generate(exporter, statementOf({}, c.fa).patient, {}, c.fa,
                                                        QStringLiteral("Lotus Dental"), QList<InsuranceClaim>{}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    // Persian glyphs read back reordered around the colon: the date alone is looked for there.
    const QString text = readable(PdfReadback(file.readAll()).text()).remove(u':');
    const QString day = AppDate::formatFor(DateTime::local(2026, 1, c.day), c.fa);
    const QString dated = readable(c.fa ? day : QStringLiteral("Date ") + day);
    EXPECT_TRUE(text.contains(dated)) << text.toStdString();
  }
}

}  // namespace
}  // namespace qiv::test
