#include "presentation/features/reports/report_pdf_content.h"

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

}  // namespace qiv
