/*
 * Lays out two printed documents, a single claim and an insurer's statement over many claims, in
 * English or Persian. For each, small functions turn the data into finished strings (fields, table
 * rows, total lines), a synchronous buildDocument places them on the page, and generate hands the
 * exporter a closure that first awaits the logo, and for a claim the ledger, then builds. Both
 * documents share the table, line and status label helpers, so a change to those shows in both.
 * Amounts that are summed or compared go through Money rather than double.
 */
#include "presentation/features/claim/claim_pdf.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/insurance/insurance_codes.h"
#include "domain/insurance/insurance_receivables.h"
#include "domain/insurance/payer_catalog.h"
#include "domain/ledger/ledger_balance.h"
#include "presentation/features/clinical_pdf/clinical_pdf.h"
#include "uikit/pdf/pdf_blocks.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/pdf/pdf_letterhead.h"
#include "uikit/pdf/pdf_table.h"
#include "uikit/pdf/pdf_text.h"

#include <QRegularExpression>
#include <algorithm>

namespace qiv {
namespace {

const QString kClaimPdfTag = QStringLiteral("ClaimPdf");
const QColor kGrey{97, 97, 97};
// Fills a table cell that has no value, so that a blank reads as "none".
const QString kDash = QStringLiteral("—");

Qt::LayoutDirection directionOf(bool fa) { return fa ? Qt::RightToLeft : Qt::LeftToRight; }

// Direction and alignment are separate on purpose: the text runs as its language does, while the
// caller chooses the edge. The claim's totals, for one, sit at the right edge in both languages.
PdfElementPtr line(const QString& value, bool fa, Qt::Alignment alignment, const PdfTextStyle& style = {}) {
  return std::make_shared<PdfText>(value, directionOf(fa), alignment, style);
}

// The rows come in reading order; a Persian page lists them from the right.
// `rightColumns` are the English columns at the right edge.
PdfElementPtr claimTable(const QStringList& header, const QList<QStringList>& rows, bool fa,
                         const QSet<int>& rightColumns) {
  // `column` is the index in reading order, whatever the side it is drawn on: in a four-column
  // Persian row, i = 0 is column 3. A Persian cell is aligned right in any case, so `rightColumns`
  // makes a difference on English pages only.
  const auto cells = [&](const QStringList& row, const PdfTextStyle& style) {
    const QStringList shown = ClinicalPdf::laidOut(row, fa);
    QList<PdfTable::Cell> out;
    for (int i = 0; i < shown.size(); ++i) {
      const int column = fa ? int(shown.size()) - 1 - i : i;
      const Qt::Alignment align = fa || rightColumns.contains(column) ? Qt::AlignRight : Qt::AlignLeft;
      out.append({line(shown[i], fa, align, style), align | Qt::AlignVCenter});
    }
    return out;
  };
  QList<QList<PdfTable::Cell>> body;
  for (const QStringList& row : rows) body.append(cells(row, PdfTextStyle::sized(9)));
  PdfTableStyle style;
  style.padding = 4;
  style.headerFill = ClinicalPdf::kHeaderBand;
  return std::make_shared<PdfTable>(cells(header, PdfTextStyle::sized(9, true)), body, style);
}

PdfTextStyle grey(double size) {
  PdfTextStyle s = PdfTextStyle::sized(size);
  s.color = kGrey;
  return s;
}

// The claim date stands in when no service date was recorded. The statement both sorts by this day
// and prints it, so the Date column always matches the row order.
DateTime serviceDayOf(const InsuranceClaim& c) { return c.dateOfService.value_or(c.claimDate); }

}  // namespace

// The status is normalized before it is compared, and whatever is not submitted, paid or denied is
// labelled Draft.
QString ClaimPdf::statusLabel(const QString& status, bool fa) {
  const QString s = ClaimStatus::normalize(status);
  if (s == u"submitted") return pick(fa, u"Submitted", u"ارسال‌شده");
  if (s == u"paid") return pick(fa, u"Paid", u"پرداخت‌شده");
  if (s == u"denied") return pick(fa, u"Denied", u"ردشده");
  return pick(fa, u"Draft", u"پیش‌نویس");
}

// Only an id made wholly of digits, spaces and hyphens has its digits converted; one with letters
// is printed as stored. For Persian it goes through Latin digits first, so an id typed in mixed
// digits comes out uniform: "12-۳۴" prints as "۱۲-۳۴" there and as "12-34" in English.
QString ClaimPdf::nationalIdText(const QString& id, bool fa) {
  static const QRegularExpression digits(QStringLiteral("^[0-9۰-۹\\s-]+$"));
  QString out = id;
  if (digits.match(id).hasMatch()) out = fa ? faDigits(latinDigits(id)) : latinDigits(id);
  return pdfLtrRun(out, fa);
}

// Patient, claim date and status are always listed; the other fields are dropped when absent, and
// the text ones also when blank after trimming. The flag in the middle becomes `stored`, which
// makes buildDocument pass the value to pdfLabelled instead of joining it to its label.
QList<ClaimPdf::HeaderField> ClaimPdf::headerFields(const Patient& patient, const InsuranceClaim& claim, bool fa) {
  QList<HeaderField> out;
  // The trim removes the joining space when the first or the last name is empty.
  out.append({pick(fa, u"Patient", u"بیمار"), true, (patient.firstName + u' ' + patient.lastName).trimmed()});
  const QString nationalId = patient.nationalId.value_or(QString()).trimmed();
  if (!nationalId.isEmpty()) out.append({pick(fa, u"National ID", u"کد ملی"), false, nationalIdText(nationalId, fa)});
  if (const QString payer = claimPayerName(claim, fa); !payer.isEmpty())
    out.append({pick(fa, u"Insurer / payer", u"بیمه‌گر"), true, payer});
  if (const QString member = claim.memberId.value_or(QString()).trimmed(); !member.isEmpty())
    out.append({pick(fa, u"Member ID", u"شماره بیمه"), false, pdfLtrRun(member, fa)});
  out.append({pick(fa, u"Claim date", u"تاریخ مطالبه"), false, AppDate::formatFor(claim.claimDate, fa)});
  if (claim.dateOfService)
    out.append({pick(fa, u"Date of service", u"تاریخ خدمت"), false, AppDate::formatFor(*claim.dateOfService, fa)});
  out.append({pick(fa, u"Status", u"وضعیت"), false, statusLabel(claim.status, fa)});
  return out;
}

QStringList ClaimPdf::tableHeaders(bool fa) {
  return {pick(fa, u"Code", u"کد"), pick(fa, u"Procedure", u"خدمت"), pick(fa, u"Tooth", u"دندان"),
          pick(fa, u"Fee", u"هزینه")};
}

QList<QStringList> ClaimPdf::tableRows(const InsuranceClaim& claim, bool fa) {
  const auto lines = claim.procedures();
  // A claim without procedures still gets one row, dashes and a zero fee, so the table is never a
  // bare header.
  if (lines.isEmpty()) return {{kDash, kDash, kDash, pdfMoney(fa, 0)}};
  const ClinicConfig& config = ClinicConfig::instance();
  QList<QStringList> rows;
  for (const ClaimProcedure& p : lines) {
    const QString code = p.code.trimmed();
    // The description saved with the claim goes along as the text for a code the catalog can't
    // name; if the name is still empty, the cell shows a dash.
    const QString name = config.procedureCatalog.displayName(code, fa, p.description.trimmed()).trimmed();
    rows.append({code.isEmpty() ? kDash : pdfLtrRun(code, fa), name.isEmpty() ? kDash : pdfRun(name, fa),
                 config.tooth(p.tooth, fa), pdfMoney(fa, p.fee)});
  }
  return rows;
}

// The total must stay first, because buildDocument prints the line at index 0 large and bold. A
// share is listed whenever it is set, even at 0; an unset one gets no line.
QStringList ClaimPdf::totalLines(const InsuranceClaim& claim, bool fa) {
  const auto labelled = [fa](const char16_t* en, const char16_t* persian, const QString& value) {
    return pick(fa, en, persian) + QStringLiteral(": ") + value;
  };
  QStringList out{labelled(u"Total", u"جمع کل", pdfMoney(fa, claim.totalAmount))};
  if (claim.insurerShare)
    out << labelled(u"Insurer share", u"سهم بیمه‌گر", pdfMoney(fa, *claim.insurerShare));
  if (claim.patientShare) out << labelled(u"Patient share", u"سهم بیمار", pdfMoney(fa, *claim.patientShare));
  if (const QString ref = claim.referralNumber.value_or(QString()).trimmed(); !ref.isEmpty())
    out << labelled(u"Referral letter no.", u"شماره معرفی‌نامه", pdfLtrRun(ref, fa));
  return out;
}

// The note says that the patient paid and now turns to the insurer, so it also needs a named payer
// and no insurer share. A share of 0 counts as set and keeps the note off.
bool ClaimPdf::showsReimbursementNote(const InsuranceClaim& claim, bool fa, bool paidInFull) {
  return paidInFull && !claim.insurerShare && !claimPayerName(claim, fa).isEmpty();
}

QString ClaimPdf::footer(bool fa) {
  return pick(
      fa,
      u"This document records claim data only — it is not an electronic clearinghouse submission. Generated "
      u"by Qiv.",
      u"این سند فقط ثبت اطلاعات مطالبه است؛ ارسال الکترونیکی به مرکز تسویه‌حساب نیست. این سند با قیو تهیه شده "
      u"است.");
}

// True when the ledger shows that the patient, not the insurer, covered the claim. The whole
// ledger is weighed: nothing may be owed, and the payments together must reach the claim's total.
// With a total of 500, charges of 800 and payments of 800 pass; payments of 600 fail on the 200
// still owed; charges and payments of 300 leave nothing owed but fail because 300 is below 500.
bool ClaimPdf::patientPaidInFull(const InsuranceClaim& claim, const QList<LedgerEntry>& entries) {
  if (claim.insurerShare) return false;
  // An insurer's payment still standing for this claim rules the note out, whatever the patient
  // paid.
  if (claimPaymentsInForce(entries).contains(claim.id)) return false;
  const auto total = Money::tryFromReal(claim.totalAmount);
  // A total that Money can't hold, or that rounds to zero or less, ends here. Without this test a
  // claim for 0 would count as paid in full with no payment at all, as 0 >= 0.
  if (!total || roundMoney(*total) <= Money()) return false;
  QList<LedgerEntry> own;
  for (const LedgerEntry& e : withoutReversalPairs(entries)) {
    // A reversal's id is "rev-" followed by the id of the entry it reverses. Cutting the four
    // characters lets the reversal of an insurer payment be recognized and left out like the
    // payment itself; otherwise it would weigh on the patient's own balance.
    const QString id = e.id.startsWith(u"rev-") ? e.id.mid(4) : e.id;
    if (!claimIdOfPayment(id)) own.append(e);
  }
  if (ledgerBalance(own) > Money()) return false;
  Money paid;
  for (const LedgerEntry& e : own)
    if (e.type == u"Payment") paid += e.amount;
  // Both sides are rounded the same way, so a fraction below the rounding step can't make a full
  // payment look short.
  return roundMoney(paid) >= roundMoney(*total);
}

// Purely synchronous: the logo and the paid-in-full answer are worked out beforehand and passed
// in, so the same input gives the same layout.
std::shared_ptr<PdfDocument> ClaimPdf::buildDocument(const InsuranceClaim& claim, const QString& clinicName, bool fa,
                                                     const Patient& patient, bool paidInFull,
                                                     const std::optional<QByteArray>& logo) {
  const Qt::Alignment start = fa ? Qt::AlignRight : Qt::AlignLeft;
  const QString title = pick(fa, u"Insurance Claim", u"مطالبه بیمه");
  auto doc = ClinicalPdf::newDocument(fa, title);
  doc->add(PdfLetterhead::block(logo, clinicName, fa));
  doc->add(std::make_shared<PdfSpacer>(8));
  doc->add(line(title, fa, start, PdfTextStyle::sized(18, true)));
  doc->add(std::make_shared<PdfSpacer>(8));
  for (const HeaderField& f : headerFields(patient, claim, fa)) {
    doc->add(f.stored ? pdfLabelled(f.label, f.value, fa) : line(f.label + QStringLiteral(": ") + f.value, fa, start));
    doc->add(std::make_shared<PdfSpacer>(2));
  }
  doc->add(std::make_shared<PdfSpacer>(12));
  // Column 3 is Fee, the only one set to the right on an English page. The index follows the order
  // of tableHeaders, so it has to change along with the columns.
  doc->add(claimTable(tableHeaders(fa), tableRows(claim, fa), fa, {3}));
  doc->add(std::make_shared<PdfSpacer>(12));
  // Aligned to the right edge in both languages.
  const QStringList totals = totalLines(claim, fa);
  for (int i = 0; i < totals.size(); ++i)
    doc->add(line(totals[i], fa, Qt::AlignRight, i == 0 ? PdfTextStyle::sized(14, true) : PdfTextStyle{}));
  if (showsReimbursementNote(claim, fa, paidInFull)) {
    doc->add(std::make_shared<PdfSpacer>(8));
    doc->add(line(
        pick(
            fa, u"Paid in full by the patient; presented to the insurer for reimbursement.",
            u"هزینه به‌طور کامل توسط بیمار پرداخت شده است؛ این سند برای بازپرداخت به بیمه‌گر ارائه می‌شود."),
        fa, start, grey(9)));
  }
  doc->add(std::make_shared<PdfSpacer>(20));
  doc->add(std::make_shared<PdfRule>(0.5, kGrey));
  doc->add(line(footer(fa), fa, start, grey(8)));
  return doc;
}

// Gives back what the exporter's present returns. Nothing is read or built until the exporter
// calls the closure, which holds its own copies of the claim and the patient.
QCoro::Task<QString> ClaimPdf::generate(PdfExport& exporter, InsuranceClaim claim, QString clinicName, bool fa,
                                        Patient patient, LedgerOfPatient readLedger) {
  // A coroutine lambda reaches its captures through the closure object, even after a suspension.
  // That is why `build` is a named local: it lives in this frame until present has finished.
  auto build = [claim, clinicName, fa, patient, readLedger]() -> QCoro::Task<std::shared_ptr<PdfDocument>> {
    // Stays false both when no ledger reader was given and when reading fails, so the page claims
    // a full payment only if the ledger was read and proves it.
    bool paidInFull = false;
    if (readLedger) {
      std::exception_ptr failure;
      try {
        paidInFull = patientPaidInFull(claim, co_await readLedger(patient.id));
      } catch (...) {
        failure = std::current_exception();
      }
      // The document is still made, without the note.
      if (failure) AppLogger::failure(kClaimPdfTag, QStringLiteral("ledger not read"), failure);
    }
    const auto logo = co_await PdfLetterhead::documentLogoBytes();
    co_return buildDocument(claim, clinicName, fa, patient, paidInFull, logo);
  };
  co_return co_await exporter.present(build, QStringLiteral("claim"));
}

// Denied claims are only counted; every other status, drafts included, enters the sums, and an
// absent share adds 0. Take a submitted claim of 500 (insurer 400, patient 100), a paid one of 300
// (200 and 100) and a denied one of 250: billed is 800, insurer share 600, patient share 200, paid
// by the insurer 200 and the denied count 1.
InsurerStatementTotals InsurerStatementTotals::of(const QList<InsuranceClaim>& claims) {
  InsurerStatementTotals t;
  for (const InsuranceClaim& c : claims) {
    const QString status = c.statusKey();
    if (status == u"denied") {
      ++t.deniedCount;
      continue;
    }
    const Money insurer = Money::fromReal(c.insurerShare.value_or(0));
    t.billed += Money::fromReal(c.totalAmount);
    t.insurerShare += insurer;
    t.patientShare += Money::fromReal(c.patientShare.value_or(0));
    // Paid claims add their insurer share here as well as to the total above, so the difference
    // between the two is what the insurer still owes.
    if (status == u"paid") t.paidByInsurer += insurer;
  }
  return t;
}

// The sort is stable, so claims that tie on their service day keep the order in which the caller
// gave them. It works on its own copy of the list.
QList<InsuranceClaim> InsuranceStatementPdf::oldestFirst(QList<InsuranceClaim> claims) {
  std::stable_sort(claims.begin(), claims.end(), [](const InsuranceClaim& a, const InsuranceClaim& b) {
    return serviceDayOf(a).isBefore(serviceDayOf(b));
  });
  return claims;
}

QString InsuranceStatementPdf::claimCountLine(int count, bool fa) {
  if (fa) return QStringLiteral("تعداد مطالبات: ") + faDigits(QString::number(count));
  return QStringLiteral("Claims: ") + QString::number(count);
}

QStringList InsuranceStatementPdf::tableHeaders(bool fa) {
  return {pick(fa, u"Date", u"تاریخ"),
          pick(fa, u"Patient", u"بیمار"),
          pick(fa, u"Member ID", u"شماره بیمه"),
          pick(fa, u"Referral no.", u"معرفی‌نامه"),
          pick(fa, u"Status", u"وضعیت"),
          pick(fa, u"Billed", u"مبلغ"),
          pick(fa, u"Insurer share", u"سهم بیمه‌گر"),
          pick(fa, u"Patient share", u"سهم بیمار")};
}

QList<QStringList> InsuranceStatementPdf::tableRows(const QList<InsuranceClaim>& claims,
                                                    const QHash<QString, QString>& patientNames, bool fa) {
  // Five dashes and three zero amounts match the eight headers; the two must be changed together.
  if (claims.isEmpty()) {
    const QString zero = pdfMoney(fa, 0);
    return {{kDash, kDash, kDash, kDash, kDash, zero, zero, zero}};
  }
  QList<QStringList> rows;
  for (const InsuranceClaim& c : claims) {
    // A denied claim shows what was billed but dashes for both shares, in keeping with the totals,
    // which leave it out.
    const bool denied = c.statusKey() == u"denied";
    rows.append({AppDate::formatFor(serviceDayOf(c), fa), patientNames.value(c.patientId, kDash),
                 c.memberId ? pdfRun(*c.memberId, fa) : kDash, c.referralNumber ? pdfRun(*c.referralNumber, fa) : kDash,
                 ClaimPdf::statusLabel(c.status, fa), pdfMoney(fa, c.totalAmount),
                 denied || !c.insurerShare ? kDash : pdfMoney(fa, *c.insurerShare),
                 denied || !c.patientShare ? kDash : pdfMoney(fa, *c.patientShare)});
  }
  return rows;
}

// Exactly one line is strong: the sum the insurer has to pay. With a share of 600 and nothing
// paid, that is "Total insurer share"; once 200 is paid, two more lines follow it and the weight
// moves to "Insurer share due", 400.
QList<InsuranceStatementPdf::TotalLine> InsuranceStatementPdf::totalLines(const InsurerStatementTotals& t, bool fa) {
  const auto labelled = [fa](const char16_t* en, const char16_t* persian, Money amount) {
    return pick(fa, en, persian) + QStringLiteral(": ") + pdfMoney(fa, amount.toReal());
  };
  const bool anyPaid = t.paidByInsurer > Money();
  QList<TotalLine> out{{false, labelled(u"Total billed", u"جمع مبالغ", t.billed)},
                       {!anyPaid, labelled(u"Total insurer share", u"جمع سهم بیمه‌گر", t.insurerShare)}};
  if (anyPaid) {
    out.append({false, labelled(u"Already paid by the insurer", u"پرداخت‌شده از سوی بیمه‌گر",
                                t.paidByInsurer)});
    out.append(
        {true, labelled(u"Insurer share due", u"مانده سهم بیمه‌گر", t.insurerShare - t.paidByInsurer)});
  }
  out.append({false, labelled(u"Total patient share", u"جمع سهم بیمار", t.patientShare)});
  return out;
}

std::shared_ptr<PdfDocument> InsuranceStatementPdf::buildDocument(const Input& in) {
  const bool fa = in.fa;
  const Qt::Alignment start = fa ? Qt::AlignRight : Qt::AlignLeft;
  // The statement's totals sit where a line of text ends, left on a Persian page and right on an
  // English one, unlike those of the single claim.
  const Qt::Alignment end = fa ? Qt::AlignLeft : Qt::AlignRight;
  const QList<InsuranceClaim> claims = oldestFirst(in.claims);
  const InsurerStatementTotals totals = InsurerStatementTotals::of(claims);
  const QString title = pick(fa, u"Insurance Statement", u"صورت‌حساب بیمه");
  auto doc = ClinicalPdf::newDocument(fa, title);
  doc->add(PdfLetterhead::block(in.logo, in.clinicName, fa));
  doc->add(std::make_shared<PdfSpacer>(8));
  doc->add(line(title, fa, start, PdfTextStyle::sized(18, true)));
  doc->add(std::make_shared<PdfSpacer>(4));
  doc->add(line(pick(fa, u"Insurer", u"بیمه‌گر") + QStringLiteral(": ") + in.contract.nameFor(fa), fa, start));
  doc->add(line(pick(fa, u"Period", u"دوره") + QStringLiteral(": ") + in.window.label, fa, start));
  // This count includes the denied claims, as they are rows of the table too. The next line,
  // printed only if there are any, explains why the rows add up to more than the totals.
  doc->add(line(claimCountLine(int(claims.size()), fa), fa, start));
  if (totals.deniedCount > 0) {
    const QString count = QString::number(totals.deniedCount);
    doc->add(line(
        fa ? QStringLiteral("مطالبات ردشده، فهرست‌شده ولی بیرون از جمع‌ها: ") +
                 faDigits(count)
           : QStringLiteral("Denied claims, listed but not counted in the totals: ") + count,
        fa, start));
  }
  doc->add(std::make_shared<PdfSpacer>(12));
  // Columns 5 to 7 are the amounts: billed, insurer share and patient share.
  doc->add(claimTable(tableHeaders(fa), tableRows(claims, in.patientNames, fa), fa, {5, 6, 7}));
  doc->add(std::make_shared<PdfSpacer>(12));
  for (const TotalLine& t : totalLines(totals, fa))
    doc->add(line(t.text, fa, end, t.strong ? PdfTextStyle::sized(14, true) : PdfTextStyle{}));
  doc->add(std::make_shared<PdfSpacer>(20));
  doc->add(std::make_shared<PdfRule>(0.5, kGrey));
  doc->add(line(
      pick(
          fa, u"Prepared from clinic records; this statement is not an electronic payer submission.",
          u"این صورت‌حساب از سوابق مطب تهیه شده است و ارسال الکترونیکی به بیمه‌گر محسوب نمی‌شود."),
      fa, start, grey(8)));
  return doc;
}

QCoro::Task<QString> InsuranceStatementPdf::generate(PdfExport& exporter, Input in) {
  // `mutable` lets the closure write the logo into its own copy of the input, replacing any logo
  // the caller had set; the caller's input is untouched.
  auto build = [in]() mutable -> QCoro::Task<std::shared_ptr<PdfDocument>> {
    in.logo = co_await PdfLetterhead::documentLogoBytes();
    co_return buildDocument(in);
  };
  co_return co_await exporter.present(build, QStringLiteral("insurance-statement"));
}

}  // namespace qiv
