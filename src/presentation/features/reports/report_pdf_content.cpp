/*
 * Turns report rows and interview metrics into plain texts, tables and summary lines for the PDF.
 * The table builders share one pattern: translated headers, one row of ready-made strings for each
 * record, then the column numbers that hold free text or align right. Counts go through
 * reportCount and money through pdfMoney, so cells are already in the interface's language when
 * the table is returned. Interview metrics take two steps: interviewUsageSections makes titled
 * groups, and interviewUsagePdfLines flattens them into one list. Nothing is kept between calls.
 */
#include "presentation/features/reports/report_pdf_content.h"

#include "core/utils/app_date.h"
#include "core/utils/jalali.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/reports/reports_service.h"
#include "domain/interview/interview_metrics.h"
#include "domain/interview/interview_problems.h"
#include "domain/interview/urgency_reason.h"
#include "uikit/pdf/pdf_text.h"

#include <QLocale>

namespace qiv {

namespace {

// Month and day are padded to two digits, and plain arg() keeps the digits Latin in both
// languages. 20 March 2024 gives 2024-03-20, or 1403-01-01 when persian is set.
QString dayText(QDate day, bool persian) {
  int y = day.year(), m = day.month(), d = day.day();
  if (persian) {
    const JalaliDate j = JalaliDate::fromGregorian(day);
    y = j.year;
    m = j.month;
    d = j.day;
  }
  return QStringLiteral("%1-%2-%3").arg(y).arg(m, 2, 10, QLatin1Char('0')).arg(d, 2, 10, QLatin1Char('0'));
}

}  // namespace

QString reportPdfFileName(const QString& stem, bool persian, QDate from, std::optional<QDate> to) {
  QString name = stem + u'-' + dayText(from, persian);
  // A range that starts and ends on the same day gets the same name as a one-day report. Otherwise
  // both days appear, as in stem-2024-03-01-to-2024-03-31.
  if (to && *to != from) name += QStringLiteral("-to-") + dayText(*to, persian);
  return name;
}

// The locale is fixed by the flag, not taken from the system, so the same count reads alike on
// every machine: 12345 is 12,345 in English.
QString reportCount(qint64 n, bool persian) {
  return (persian ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English, QLocale::UnitedStates))
      .toString(n);
}

QString reportChargesText(qint64 n, bool persian) {
  if (persian) return reportCount(n, true) + QStringLiteral(" مورد");
  // Only exactly 1 is singular, so zero reads "0 charges". The Persian noun keeps one form after a
  // number, which is why that branch needs no such test.
  return n == 1 ? QStringLiteral("1 charge") : reportCount(n, false) + QStringLiteral(" charges");
}

QString reportPdfRange(QDate from, QDate to, bool persian) {
  // formatFor works on a DateTime, so each calendar day is first built as a local one. Building it
  // in another zone could move the printed date by a day.
  const auto day = [](QDate d) { return DateTime::local(d.year(), d.month(), d.day()); };
  return AppDate::formatFor(day(from), persian) + QStringLiteral(" – ") + AppDate::formatFor(day(to), persian);
}

QString reportProviderName(const QString& providerId, const QString& name, bool removed, bool persian,
                           const std::function<QString(const QString&)>& isolate) {
  // The order of the tests matters: an empty id wins over both the name and the removed flag, so
  // "Unassigned" is never marked as removed.
  if (providerId.isEmpty()) return pick(persian, u"Unassigned", u"تعیین‌نشده");
  // A provider still present keeps the name exactly as given, neither trimmed nor passed to
  // isolate.
  if (!removed) return name;
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return pick(persian, u"A removed provider", u"درمانگر حذف‌شده");
  // Only the stored name is isolated. The removed mark stays outside it as interface text, so a
  // name written in the other direction does not pull the mark into its own run.
  return isolate(trimmed) + pick(persian, u" (removed)", u" (حذف‌شده)");
}

// True exactly when reportProviderName returns the name untouched. The two tests must change
// together with the branches there.
bool reportProviderNameIsStored(const QString& providerId, bool removed) { return !providerId.isEmpty() && !removed; }

ReportPdfTable providerProductionPdfTable(const QList<ProviderProductionRow>& rows, bool persian) {
  ReportPdfTable t;
  t.headers = {pick(persian, u"Provider", u"درمانگر"), pick(persian, u"Charges", u"تعداد"),
               pick(persian, u"Production", u"کارکرد")};
  // Totals add up the raw values, not the formatted cells. With no rows the total row is still
  // written, with a count of 0.
  qint64 charges = 0;
  Money production;
  for (const ProviderProductionRow& r : rows) {
    const auto run = [persian](const QString& text) { return pdfRun(text, persian); };
    t.rows.append({reportProviderName(r.providerId, r.name, r.removed, persian, run),
                   reportCount(r.chargeCount, persian), pdfMoney(persian, r.production)});
    charges += r.chargeCount;
    production += r.production;
  }
  t.totalRow = QStringList{pick(persian, u"Grand total", u"جمع کل"), reportCount(charges, persian),
                           pdfMoney(persian, production)};
  // Column numbers count from 0 and follow the order of the headers, so moving or adding a column
  // means changing these lists as well.
  t.freeTextColumns = {0};
  t.rightAlignedColumns = {1, 2};
  return t;
}

ReportPdfTable procedureProductionPdfTable(const QList<ProcedureProductionRow>& rows, bool persian,
                                           const std::function<QString(const ProcedureProductionRow&)>& labelOf) {
  ReportPdfTable t;
  t.headers = {pick(persian, u"Procedure", u"خدمت"), pick(persian, u"Charges", u"تعداد"),
               pick(persian, u"Production", u"کارکرد")};
  qint64 charges = 0;
  Money production;
  for (const ProcedureProductionRow& r : rows) {
    // The label goes into the cell just as labelOf returns it. Unlike the provider table, nothing
    // here wraps stored text in pdfRun, so labelOf has to do that where it is needed.
    t.rows.append({labelOf(r), reportCount(r.chargeCount, persian), pdfMoney(persian, r.production)});
    charges += r.chargeCount;
    production += r.production;
  }
  t.totalRow = QStringList{pick(persian, u"Grand total", u"جمع کل"), reportCount(charges, persian),
                           pdfMoney(persian, production)};
  t.freeTextColumns = {0};
  t.rightAlignedColumns = {1, 2};
  return t;
}

ReportPdfTable arAgingPdfTable(const ArAgingReport& report, bool persian) {
  ReportPdfTable t;
  t.headers = {pick(persian, u"Patient", u"بیمار"),           pick(persian, u"0–30 days", u"۰ تا ۳۰ روز"),
               pick(persian, u"31–60 days", u"۳۱ تا ۶۰ روز"), pick(persian, u"61–90 days", u"۶۱ تا ۹۰ روز"),
               pick(persian, u"90+ days", u"بیش از ۹۰ روز"),  pick(persian, u"Total", u"جمع")};
  // The field names carry the lower end of each bracket: days30 stands under "31–60 days", days60
  // under "61–90 days" and days90 under "90+ days". The cells must keep the order of the headers.
  for (const ArAgingRow& r : report.rows)
    t.rows.append({pdfRun(r.name, persian), pdfMoney(persian, r.current), pdfMoney(persian, r.days30),
                   pdfMoney(persian, r.days60), pdfMoney(persian, r.days90), pdfMoney(persian, r.total())});
  // The totals come from the report itself rather than from a sum made here, so they agree with
  // whatever else reads them from it.
  t.totalRow = QStringList{pick(persian, u"Grand total", u"جمع کل"), pdfMoney(persian, report.totalCurrent()),
                           pdfMoney(persian, report.total30()),      pdfMoney(persian, report.total60()),
                           pdfMoney(persian, report.total90()),      pdfMoney(persian, report.grandTotal())};
  t.freeTextColumns = {0};
  t.rightAlignedColumns = {1, 2, 3, 4, 5};
  return t;
}

ReportPdfTable providerUtilizationPdfTable(const QList<ProviderUtilizationRow>& rows, bool persian) {
  ReportPdfTable t;
  t.headers = {pick(persian, u"Provider", u"درمانگر"), pick(persian, u"Appointments", u"نوبت‌ها"),
               pick(persian, u"Completed", u"انجام‌شده"),
               pick(persian, u"No-shows", u"نوبت‌های ازدست‌رفته")};
  // Booked, completed and no-show counts stand side by side without being added up, and totalRow
  // is left unset.
  for (const ProviderUtilizationRow& r : rows) {
    const auto run = [persian](const QString& text) { return pdfRun(text, persian); };
    t.rows.append({reportProviderName(r.providerId, r.name, r.removed, persian, run), reportCount(r.booked, persian),
                   reportCount(r.completed, persian), reportCount(r.noShows, persian)});
  }
  t.freeTextColumns = {0};
  t.rightAlignedColumns = {1, 2, 3};
  return t;
}

QString referralSourceLabel(const QString& source, bool persian) {
  // Only a truly empty source gets the label. One made of spaces counts as a source and is
  // returned unchanged.
  return source.isEmpty() ? pick(persian, u"Unspecified", u"نامشخص") : source;
}

ReportPdfTable referralSourcesPdfTable(const QList<ReferralSourceRow>& rows, bool persian) {
  ReportPdfTable t;
  t.headers = {pick(persian, u"Referral source", u"نحوهٔ آشنایی"), pick(persian, u"New patients", u"بیماران جدید")};
  qint64 total = 0;
  for (const ReferralSourceRow& r : rows) {
    // The placeholder is interface text and goes in bare, while a stored source is wrapped by
    // pdfRun. The test has to be on the source, since the label alone does not tell the two apart.
    t.rows.append({r.source.isEmpty() ? referralSourceLabel(r.source, persian) : pdfRun(r.source, persian),
                   reportCount(r.newPatients, persian)});
    total += r.newPatients;
  }
  t.totalRow = QStringList{pick(persian, u"Grand total", u"جمع کل"), reportCount(total, persian)};
  t.freeTextColumns = {0};
  t.rightAlignedColumns = {1};
  return t;
}

ReportPdfTable patientTagsPdfTable(const PatientTagReport& report, bool persian) {
  ReportPdfTable t;
  t.headers = {pick(persian, u"Label", u"عنوان"), pick(persian, u"Patients", u"بیماران")};
  for (const PatientTagCountRow& r : report.rows)
    t.rows.append({pdfRun(r.label, persian), reportCount(r.patients, persian)});
  // totalRow stays unset here, unlike in the referral table.
  t.freeTextColumns = {0};
  t.rightAlignedColumns = {1};
  return t;
}

QString inventoryItemName(const InventoryUsageRow& row, bool persian) {
  // The trimmed name is what callers get, so spaces around a stored name never reach the page.
  const QString name = row.name.trimmed();
  return name.isEmpty() ? pick(persian, u"Unknown item", u"کالای نامشخص") : name;
}

ReportPdfTable inventoryUsagePdfTable(const QList<InventoryUsageRow>& rows, bool persian) {
  ReportPdfTable t;
  t.headers = {pick(persian, u"Item name", u"نام کالا"), pick(persian, u"Consumed", u"مصرف‌شده"),
               pick(persian, u"On hand", u"موجودی"), pick(persian, u"Unit", u"واحد")};
  for (const InventoryUsageRow& r : rows) {
    // The label of an item without a name is interface text, a name is stored text.
    const QString name = inventoryItemName(r, persian);
    // The blank test is repeated on the stored name because inventoryItemName returns plain text
    // either way. Comparing its result with the placeholder would misjudge an item really called
    // "Unknown item".
    t.rows.append({r.name.trimmed().isEmpty() ? name : pdfRun(name, persian), reportCount(r.consumed, persian),
                   reportCount(r.onHand, persian), pdfRun(r.unit, persian)});
  }
  // The unit is stored text like the name, so column 3 is listed along with column 0.
  t.freeTextColumns = {0, 3};
  t.rightAlignedColumns = {1, 2};
  return t;
}

QList<ReportSection> interviewUsageSections(const InterviewMetrics& m, bool fa) {
  const auto n = [fa](qint64 v) { return reportCount(v, fa); };
  // Shows a count with its part of the started interviews: 6 finished of 8 started hands 0.75 to
  // percent. With none started only the count is shown, which avoids dividing by zero.
  const auto share = [&](qint64 v) {
    if (m.started == 0) return n(v);
    const MoneyContext money(fa);
    return money.joinParts({n(v), money.percent(double(v) / m.started)});
  };
  const QLocale locale =
      fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English, QLocale::UnitedStates);
  const auto line = [fa](const char16_t* en, const char16_t* faText, QString value) {
    return ReportSummaryEntry{pick(fa, en, faText), std::move(value)};
  };
  // A key missing from the map counts as 0, so a section keeps all its lines even when nothing was
  // recorded for some of them.
  const auto of = [](const auto& map, const auto& key) {
    const auto it = map.find(key);
    return it == map.end() ? 0 : it->second;
  };
  QList<ReportSection> out;
  // The average time is rounded to whole minutes, with halves going up: 12.5 becomes 13. Without
  // an average a dash stands in its place, which keeps "no data" apart from 0 minutes.
  out << ReportSection{
      pick(fa, u"In this period", u"در این بازه"),
      {line(u"Started", u"شروع‌شده", n(m.started)), line(u"Finished", u"تمام‌شده", share(m.finished)),
       line(u"Ended early", u"زودتر تمام‌شده", share(m.endedEarly)),
       line(u"In progress now", u"در حال انجام", n(m.inProgress)),
       line(u"Average time to finish", u"میانگین زمان تا پایان",
            m.averageMinutes ? locale.toString(qint64(std::llround(*m.averageMinutes))) + pick(fa, u" min", u" دقیقه")
                             : QStringLiteral("—")),
       line(u"Answered on the patient's phone", u"روی تلفن خود بیمار", share(m.onPatientPhone))}};
  out << ReportSection{
      pick(fa, u"How they ran", u"شیوهٔ انجام"),
      {line(u"Form only (the patient declined the assistant)", u"فقط فرم (بیمار دستیار را نخواست)",
            share(of(m.modes, InterviewMode::formOnly))),
       line(u"Form without the assistant", u"فرم بدون دستیار", share(of(m.modes, InterviewMode::baseOnly))),
       line(u"With the assistant", u"با دستیار", share(of(m.modes, InterviewMode::assistant)))}};
  // These are bare counts, because share would measure them against all started interviews and not
  // against the unfinished ones.
  out << ReportSection{
      pick(fa, u"Where unfinished interviews stopped",
           u"جایی که مصاحبه‌های ناتمام ایستادند"),
      {line(u"Before the first question", u"پیش از اولین سؤال", n(of(m.stopPoints, InterviewStopPoint::welcome))),
       line(u"On the health form", u"در فرم سلامت", n(of(m.stopPoints, InterviewStopPoint::baseForm))),
       line(u"With the assistant's questions", u"در سؤال‌های دستیار",
            n(of(m.stopPoints, InterviewStopPoint::assistant))),
       line(u"On the final check", u"در بازخوانی پایانی", n(of(m.stopPoints, InterviewStopPoint::readback)))}};
  out << ReportSection{pick(fa, u"Urgency", u"فوریت"),
                       {line(u"See today", u"امروز دیده شود", n(m.seeToday)),
                        line(u"Urgent: see now", u"فوری: همین حالا", n(m.urgentNow))}};
  // The problem maps are keyed by code(c), unlike modes and stopPoints, which are looked up by the
  // enum value itself.
  const auto patient = [&](ProblemCategory c) { return n(of(m.patientProblems, code(c))); };
  out << ReportSection{
      pick(fa, u"Problems patients reported", u"مشکل‌هایی که بیماران گزارش دادند"),
      {line(u"A question was hard to understand", u"یک سؤال را خوب نفهمید", patient(ProblemCategory::unclear)),
       line(u"Something on the screen didn't work", u"چیزی روی صفحه درست کار نکرد", patient(ProblemCategory::broken)),
       line(u"Something else went wrong", u"مشکل دیگری پیش آمد", patient(ProblemCategory::other))}};
  const auto staff = [&](StaffProblemCategory c) { return n(of(m.staffProblems, code(c))); };
  out << ReportSection{
      pick(fa, u"Problems the clinic reported", u"مشکل‌هایی که مطب گزارش کرد"),
      {line(u"The patient was shown something they shouldn't see", u"چیزی به بیمار نشان داده شد که نباید",
            staff(StaffProblemCategory::leak)),
       line(u"A fact is wrong", u"یک واقعیت نادرست است", staff(StaffProblemCategory::wrongFact)),
       line(u"A question was bad", u"یک سؤال بد بود", staff(StaffProblemCategory::badQuestion)),
       line(u"It missed something urgent", u"فوریتی از دست رفت", staff(StaffProblemCategory::missedUrgency)),
       line(u"Something else", u"چیز دیگر", staff(StaffProblemCategory::other))}};
  // One decimal is kept, so an average of 2.66 from 12 ratings reads "2.7 of 3 (12 ratings)". The
  // number of ratings is written only when there is an average.
  out << ReportSection{
      pick(fa, u"Patients' rating", u"امتیاز بیماران"),
      {line(u"Average", u"میانگین",
            m.averageRating ? locale.toString(*m.averageRating, 'f', 1) + pick(fa, u" of 3 (", u" از ۳ (") +
                                  n(m.ratings) + pick(fa, u" ratings)", u" امتیاز)")
                            : QStringLiteral("—"))}};
  return out;
}

QList<std::optional<ReportSummaryEntry>> interviewUsagePdfLines(const QList<ReportSection>& sections) {
  QList<std::optional<ReportSummaryEntry>> out;
  for (const ReportSection& s : sections) {
    // A title is an entry with an empty value, which lets it share the list with the figures.
    out << ReportSummaryEntry{s.title, QString()};
    for (const ReportSummaryEntry& line : s.lines) out << line;
    // The divider follows the last section too. Two sections of 2 and 3 lines thus give 9 entries:
    // 5 lines, 2 titles and 2 dividers.
    out << std::nullopt;
  }
  return out;
}

}  // namespace qiv
