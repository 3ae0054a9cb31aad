#include "presentation/features/reports/report_pdf_content.h"

#include "core/utils/app_date.h"
#include "core/utils/jalali.h"
#include "core/utils/text_helpers.h"
#include "data/reports/reports_service.h"
#include "uikit/pdf/pdf_text.h"

#include <QLocale>

namespace qiv {

namespace {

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
  if (to && *to != from) name += QStringLiteral("-to-") + dayText(*to, persian);
  return name;
}

QString reportCount(qint64 n, bool persian) {
  return (persian ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English, QLocale::UnitedStates))
      .toString(n);
}

QString reportChargesText(qint64 n, bool persian) {
  if (persian) return reportCount(n, true) + QStringLiteral(" مورد");
  return n == 1 ? QStringLiteral("1 charge") : reportCount(n, false) + QStringLiteral(" charges");
}

QString reportPdfRange(QDate from, QDate to, bool persian) {
  const auto day = [](QDate d) { return DateTime::local(d.year(), d.month(), d.day()); };
  return AppDate::formatFor(day(from), persian) + QStringLiteral(" – ") + AppDate::formatFor(day(to), persian);
}

QString reportProviderName(const QString& providerId, const QString& name, bool removed, bool persian,
                           const std::function<QString(const QString&)>& isolate) {
  if (providerId.isEmpty()) return pick(persian, u"Unassigned", u"تعیین‌نشده");
  if (!removed) return name;
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return pick(persian, u"A removed provider", u"درمانگر حذف‌شده");
  return isolate(trimmed) + pick(persian, u" (removed)", u" (حذف‌شده)");
}

bool reportProviderNameIsStored(const QString& providerId, bool removed) { return !providerId.isEmpty() && !removed; }

ReportPdfTable providerProductionPdfTable(const QList<ProviderProductionRow>& rows, bool persian) {
  ReportPdfTable t;
  t.headers = {pick(persian, u"Provider", u"درمانگر"), pick(persian, u"Charges", u"تعداد"),
               pick(persian, u"Production", u"کارکرد")};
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
  for (const ArAgingRow& r : report.rows)
    t.rows.append({pdfRun(r.name, persian), pdfMoney(persian, r.current), pdfMoney(persian, r.days30),
                   pdfMoney(persian, r.days60), pdfMoney(persian, r.days90), pdfMoney(persian, r.total())});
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
  return source.isEmpty() ? pick(persian, u"Unspecified", u"نامشخص") : source;
}

ReportPdfTable referralSourcesPdfTable(const QList<ReferralSourceRow>& rows, bool persian) {
  ReportPdfTable t;
  t.headers = {pick(persian, u"Referral source", u"نحوهٔ آشنایی"), pick(persian, u"New patients", u"بیماران جدید")};
  qint64 total = 0;
  for (const ReferralSourceRow& r : rows) {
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
  t.freeTextColumns = {0};
  t.rightAlignedColumns = {1};
  return t;
}

QString inventoryItemName(const InventoryUsageRow& row, bool persian) {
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
    t.rows.append({r.name.trimmed().isEmpty() ? name : pdfRun(name, persian), reportCount(r.consumed, persian),
                   reportCount(r.onHand, persian), pdfRun(r.unit, persian)});
  }
  t.freeTextColumns = {0, 3};
  t.rightAlignedColumns = {1, 2};
  return t;
}

}  // namespace qiv
