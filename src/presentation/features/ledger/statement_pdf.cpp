/*
 * Builds a patient's account statement as a PDF: each ledger entry with a running balance, the
 * totals, and the unpaid amounts by age. Claims are taken from the caller or read on the way, then
 * the document is laid out in one go from a single input holding entries, claims and the moment of
 * printing. The totals are computed once, and their insurance part also lowers the aging figures,
 * so both sections rest on the same amount. Table rows are written in reading order and reversed
 * for Persian only when the cells are made.
 */
#include "presentation/features/ledger/statement_pdf.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/clock.h"
#include "core/utils/text_helpers.h"
#include "domain/ledger/ledger_balance.h"
#include "domain/ledger/ledger_kind.h"
#include "presentation/features/clinical_pdf/clinical_pdf.h"
#include "presentation/features/ledger/ledger_labels.h"
#include "uikit/pdf/pdf_blocks.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/pdf/pdf_letterhead.h"
#include "uikit/pdf/pdf_table.h"
#include "uikit/pdf/pdf_text.h"
#include "uikit/pdf/pdf_text_block.h"

#include <algorithm>

namespace qiv {
namespace {

const QString kStatementPdfTag = QStringLiteral("StatementPdf");

Qt::LayoutDirection statementDirection(bool fa) { return fa ? Qt::RightToLeft : Qt::LeftToRight; }
QString statementMoney(bool fa, Money amount) { return pdfMoney(fa, amount.toReal()); }

PdfElementPtr statementText(const QString& value, bool fa, Qt::Alignment alignment, const PdfTextStyle& style) {
  return std::make_shared<PdfText>(value, statementDirection(fa), alignment, style);
}

// Rows in visual order: English reads date, description, then the money
// columns at the right; Persian every cell at the right, the row reversed.
PdfElementPtr moneyTable(const QStringList& header, const QList<QStringList>& rows, bool fa, int textColumns) {
  // Expects the column in reading order, date first, and not the cell's place on paper.
  const auto alignOf = [fa, textColumns](int column) -> Qt::Alignment {
    if (fa) return Qt::AlignRight;
    return column < textColumns ? Qt::AlignLeft : Qt::AlignRight;
  };
  const auto cells = [&](const QStringList& row, const PdfTextStyle& style, bool stored) {
    const QStringList shown = ClinicalPdf::laidOut(row, fa);
    QList<PdfTable::Cell> out;
    for (int i = 0; i < shown.size(); ++i) {
      // Undoes the reversal to find which column a cell belongs to. In a Persian row of five, the
      // cell at place 4 is column 0, the date, and the one at place 3 is column 1, the
      // description.
      const int column = fa ? int(shown.size()) - 1 - i : i;
      const Qt::Alignment align = alignOf(column);
      out.append(
          {stored && column == 1 ? pdfStoredText(shown[i], fa, style) : statementText(shown[i], fa, align, style),
           align | Qt::AlignVCenter});
    }
    return out;
  };
  QList<QList<PdfTable::Cell>> body;
  for (const QStringList& row : rows) body.append(cells(row, PdfTextStyle::sized(9), true));
  PdfTableStyle style;
  style.padding = 4;
  style.headerFill = ClinicalPdf::kHeaderBand;
  return std::make_shared<PdfTable>(cells(header, PdfTextStyle::sized(9, true), false), body, style);
}

}  // namespace

QStringList StatementPdf::tableHeaders(bool fa) {
  if (fa)
    return {QStringLiteral("تاریخ"), QStringLiteral("شرح"), QStringLiteral("بدهکار"), QStringLiteral("بستانکار"),
            QStringLiteral("مانده")};
  return {QStringLiteral("Date"), QStringLiteral("Description"), QStringLiteral("Charges"), QStringLiteral("Payments"),
          QStringLiteral("Balance")};
}

// A plain charge or payment with its own text shows just that text, since the money column already
// tells the two apart. Other kinds, and lines without text, begin with the kind's label. A
// reversed charge with the text "Crown" reads "Crown · Reversed".
QString StatementPdf::rowDescription(const LedgerEntry& entry, bool fa, bool reversed) {
  const LedgerKind kind = ledgerKindOf(entry);
  // In the paper's language, whatever screen the line was recorded on.
  const QString own = ledgerLineText(entry, fa);
  QStringList parts;
  if (own.isEmpty() || (kind != LedgerKind::charge && kind != LedgerKind::payment)) parts << ledgerKindLabel(kind, fa);
  if (!own.isEmpty()) parts << own;
  if (reversed) parts << pick(fa, u"Reversed", u"برگشت‌خورده");
  return parts.join(fa ? QStringLiteral("، ") : QStringLiteral(" · "));
}

QList<QStringList> StatementPdf::tableRows(const QList<LedgerEntry>& entries, bool fa) {
  // An empty ledger still gives one row, with dashes and a zero balance, so the table is never a
  // bare header.
  if (entries.isEmpty())
    return {{QStringLiteral("—"), QStringLiteral("—"), QString(), QString(), statementMoney(fa, Money())}};
  QList<LedgerEntry> sorted = entries;
  // The running balance needs the oldest entry first. The sort is stable, so entries of the same
  // moment keep the order they came in.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const LedgerEntry& a, const LedgerEntry& b) { return a.date.isBefore(b.date); });
  // Reversed entries are only marked. They keep their row and still count in the running balance,
  // where the reversing entry offsets them.
  const QSet<QString> reversed = reversedLedgerIds(entries);
  QList<QStringList> rows;
  Money running;
  for (const LedgerEntry& e : sorted) {
    const Money delta = roundMoney(ledgerDelta(e));
    // Rounded at every step, so the next row starts from the rounded figure. A charge of 100 and
    // then a payment of 30 have deltas of 100 and -30 and leave balances of 100 and 70.
    running = roundMoney(running + delta);
    // A zero amount has no sign to go by, so the entry type decides: a zero charge shows in the
    // charges column, any other zero entry under payments.
    const bool debit = delta > Money() || (delta.isZero() && e.type == u"Charge");
    rows.append({AppDate::formatFor(ClinicClock::dayOf(e.date), fa), rowDescription(e, fa, reversed.contains(e.id)),
                 debit ? statementMoney(fa, delta) : QString(), debit ? QString() : statementMoney(fa, -delta),
                 statementMoney(fa, running)});
  }
  return rows;
}

// The flag in each pair marks the closing line, which the document sets larger and bold.
QList<std::pair<bool, QString>> StatementPdf::summary(const StatementTotals& totals, bool fa) {
  // The amount comes as pdfMoney writes it: a Latin symbol already set in its
  // own left-to-right run, a Persian one read after the amount, as a Persian
  // sentence reads ("۰ تومان", never "تومان ۰").
  const auto lineOf = [fa](const char16_t* en, const char16_t* persian, Money amount) {
    return pick(fa, en, persian) + QStringLiteral(": ") + statementMoney(fa, amount);
  };
  QList<std::pair<bool, QString>> lines;
  // Differences of up to half a cent count as zero, so a rounding remainder prints neither a
  // credit nor an insurance line.
  const bool inCredit = totals.balance < -kHalfCent;
  if (totals.awaitingInsurance > kHalfCent) {
    // Left out when in credit, because the closing line already gives that figure. With a balance
    // of -20 and 50 awaited, the lines are awaiting insurance 50 and credit balance 20.
    if (!inCredit) lines.append({false, lineOf(u"Account balance", u"مانده حساب", totals.balance)});
    lines.append({false, lineOf(u"Awaiting insurance", u"در انتظار پرداخت بیمه", totals.awaitingInsurance)});
  }
  if (inCredit) lines.append({true, lineOf(u"Credit balance", u"مانده بستانکار", -totals.balance)});
  else lines.append({true, lineOf(u"Balance due", u"مانده قابل پرداخت", totals.due())});
  return lines;
}

// Spreads what is still unpaid over the age groups after taking off what insurers are expected to
// pay. Unlike the table, it leaves out an entry and its reversal altogether.
ArBuckets StatementPdf::agingBuckets(const QList<LedgerEntry>& entries, const DateTime& asOf, Money awaitingInsurance) {
  // The paired reversals are skipped as the lines are made: no copy of the
  // ledger without them first.
  const QSet<QString> pairs = reversedPairIds(
      entries, [](const LedgerEntry& e) { return ledgerDelta(e); }, [](const LedgerEntry& e) { return e.id; });
  QList<ArLedgerEntry> lines;
  lines.reserve(entries.size() - pairs.size());
  for (const LedgerEntry& e : entries)
    if (!pairs.contains(e.id)) lines.append(ArLedgerEntry::of(e));
  QList<ArResidue> residues = arResidues(lines, asOf);
  // Youngest first, because the insurers' amount is taken off in this order and so covers the
  // newest debt before the old.
  std::stable_sort(residues.begin(), residues.end(),
                   [](const ArResidue& a, const ArResidue& b) { return a.days < b.days; });
  ArBuckets buckets;
  Money insurers = awaitingInsurance;
  for (const ArResidue& r : residues) {
    Money rest = r.amount;
    if (insurers > Money()) {
      // Never takes more than this residue holds; what is left passes to the next one. With 70
      // awaited and residues of 50 at 10 days and 80 at 45 days, the first drops to 0, the second
      // to 60, and only 60 is added, to the group for 45 days.
      const Money taken = std::min(insurers, rest);
      rest -= taken;
      insurers -= taken;
    }
    if (rest > kHalfCent) buckets.add(arBucketOf(r.days), rest);
  }
  return buckets;
}

// The order must match the row of amounts that buildDocument puts under these headings.
QStringList StatementPdf::agingHeaders(bool fa) {
  if (fa)
    return {QStringLiteral("۰ تا ۳۰ روز"), QStringLiteral("۳۱ تا ۶۰ روز"), QStringLiteral("۶۱ تا ۹۰ روز"),
            QStringLiteral("بیش از ۹۰ روز")};
  return {QStringLiteral("0–30 days"), QStringLiteral("31–60 days"), QStringLiteral("61–90 days"),
          QStringLiteral("90+ days")};
}

// Reads no clock and no store: everything comes from the input, so the same moment serves the date
// line and the aging.
std::shared_ptr<PdfDocument> StatementPdf::buildDocument(const StatementPdfInput& in) {
  const bool fa = in.fa;
  const Qt::Alignment start = fa ? Qt::AlignRight : Qt::AlignLeft;
  const Qt::Alignment end = fa ? Qt::AlignLeft : Qt::AlignRight;
  const QString title = pick(fa, u"Patient Statement", u"صورت‌حساب بیمار");
  auto doc = ClinicalPdf::newDocument(fa, title);
  doc->add(PdfLetterhead::block(in.logo, in.clinicName, fa));
  doc->add(std::make_shared<PdfSpacer>(8));
  doc->add(statementText(title, fa, start, PdfTextStyle::sized(18, true)));
  doc->add(std::make_shared<PdfSpacer>(4));
  const QString name = (in.patient.firstName.trimmed() + u' ' + in.patient.lastName.trimmed()).trimmed();
  // The name is typed text, so the line goes through pdfStoredText and not the fixed document
  // direction.
  doc->add(pdfStoredText(pick(fa, u"Patient", u"بیمار") + QStringLiteral(": ") + name, fa));
  doc->add(statementText(pick(fa, u"Date", u"تاریخ") + QStringLiteral(": ") + AppDate::formatAtFor(in.now, fa), fa,
                         start, {}));
  doc->add(std::make_shared<PdfSpacer>(12));
  doc->add(moneyTable(tableHeaders(fa), tableRows(in.entries, fa), fa, 2));
  doc->add(std::make_shared<PdfSpacer>(12));

  const StatementTotals totals = StatementTotals::of(in.entries, in.claims, in.patient.id);
  for (const auto& [strong, line] : summary(totals, fa))
    doc->add(statementText(line, fa, end, PdfTextStyle::sized(strong ? 13 : 11, strong)));
  // The same threshold as in the summary, so the explanation appears only with an awaiting
  // insurance line.
  if (totals.awaitingInsurance > kHalfCent) {
    doc->add(std::make_shared<PdfSpacer>(4));
    doc->add(statementText(
        pick(
            fa, u"The balance due is your share. The insurer's share is settled with the insurer.",
            u"مانده قابل پرداخت سهم شماست. سهم بیمه با بیمه‌گر تسویه می‌شود."),
        fa, start, PdfTextStyle::sized(9)));
  }
  doc->add(std::make_shared<PdfSpacer>(12));
  doc->add(statementText(pick(fa, u"Aging summary", u"تحلیل سنی بدهی"), fa, start, PdfTextStyle::sized(11, true)));
  doc->add(std::make_shared<PdfSpacer>(4));
  const ArBuckets aging = agingBuckets(in.entries, in.now, totals.awaitingInsurance);
  // With no text columns, every amount is aligned right in both languages.
  doc->add(moneyTable(agingHeaders(fa),
                      {{statementMoney(fa, aging.current), statementMoney(fa, aging.days31to60),
                        statementMoney(fa, aging.days61to90), statementMoney(fa, aging.over90)}},
                      fa, 0));
  return doc;
}

QCoro::Task<QString> StatementPdf::generate(PdfExport& exporter, Patient patient, QList<LedgerEntry> entries, bool fa,
                                            QString clinicName, std::optional<QList<InsuranceClaim>> claims,
                                            ClaimsOfPatient readClaims) {
  auto build = [patient, entries, fa, clinicName, claims, readClaims]() -> QCoro::Task<std::shared_ptr<PdfDocument>> {
    // An instant: the date line and the aging take the clinic's day of it.
    StatementPdfInput in{patient, entries, fa, clinicName, {}, Clock::now(), std::nullopt};
    // Claims handed in win, even an empty list; the reader is called only when none were given.
    // With neither, the statement is made without claims.
    if (claims) {
      in.claims = *claims;
    } else if (readClaims) {
      std::exception_ptr failure;
      try {
        in.claims = co_await readClaims(patient.id);
      } catch (...) {
        // A failed read does not stop the statement: the error is kept, logged after the handler,
        // and the claims stay empty. Only this read is guarded; a failure while fetching the logo
        // leaves the build as an exception.
        failure = std::current_exception();
      }
      // Without the claims nothing is shown as awaiting insurance.
      if (failure) AppLogger::failure(kStatementPdfTag, QStringLiteral("claims not read"), failure);
    }
    in.logo = co_await PdfLetterhead::documentLogoBytes();
    co_return buildDocument(in);
  };
  // The closure holds copies of all the arguments it uses, so the caller's lists may change during
  // the waits. The exporter is only referenced and must live until this finishes.
  co_return co_await exporter.present(build, QStringLiteral("statement"));
}

}  // namespace qiv
