/*
 * Counts patients by tag as things stand now, with no range of days. The constructor gives the
 * base page its callbacks and then adds a total line and a row list to the body, which showReport
 * fills from each report read. The screen's total and the PDF's subtitle come from the same
 * helper, taggedText, so they read alike.
 */
#include "presentation/features/reports/patient_tags_page.h"

#include "core/utils/text_helpers.h"
#include "presentation/features/patients/patient_tags.h"
#include "presentation/features/reports/report_widgets.h"

namespace qiv {

namespace {

// A snapshot has no dates to choose. This page also sets its own empty texts, which tell the user
// how to get a first tag counted.
ReportFrameSetup tagsSetup() {
  ReportFrameSetup s;
  s.title = {QStringLiteral("Patients by tag"), QStringLiteral("بیماران بر اساس برچسب")};
  s.period = ReportPeriod::snapshot;
  s.tables = {QStringLiteral("patients"), QStringLiteral("patient_tags")};
  s.emptyTitle = {QStringLiteral("No tagged patients yet"), QStringLiteral("هنوز بیماری برچسب نخورده است")};
  s.emptyMessage = {QStringLiteral("Tag a patient on their profile and the tag is counted here."),
                    QStringLiteral("روی پروندهٔ بیمار برچسب بگذارید تا اینجا شمرده شود.")};
  return s;
}

QString taggedText(const PatientTagReport& r, bool fa) {
  return pick(fa, u"Tagged patients", u"بیماران برچسب‌خورده") + QStringLiteral(": ") +
         reportCount(r.taggedPatients, fa);
}

}  // namespace

PatientTagsReportPage::PatientTagsReportPage(ReportPageDeps deps, QWidget* parent)
    : ReportPage<PatientTagReport>(
          tagsSetup(), deps.frame,
          [&] {
            Config c;
            ReportsService* reports = deps.reports;
            // The range is part of the callback's signature but has no bearing here: the breakdown
            // is read without dates.
            c.load = [reports](ReportRange) { return reports->patientTagBreakdown(); };
            c.isEmpty = [](const PatientTagReport& r) { return r.rows.isEmpty(); };
            // The system clock stands in when the frame brings none. The export asks for the day
            // when it needs it, so a page left open past midnight does not keep the day it was
            // opened.
            auto now = deps.frame.now ? deps.frame.now : [] { return DateTime::now(); };
            c.exportPdf = reportPdfExport<PatientTagReport>(
                deps.deliverPdf, QStringLiteral("patient-tags"),
                [](const PatientTagReport& report, const ReportRange&, bool fa) {
                  ReportPdfJob job;
                  job.table = patientTagsPdfTable(report, fa);
                  job.title = pick(fa, u"Patients by tag", u"بیماران بر اساس برچسب");
                  job.subtitle = taggedText(report, fa);
                  job.rtl = fa;
                  job.fontSize = 10;
                  return job;
                },
                [now] { return reportToday(now()); });
            c.show = [this](const PatientTagReport& r, const ReportRange&) { showReport(r); };
            return c;
          }(),
          parent) {
  setObjectName(QStringLiteral("patientTagsReportPage"));
  const ReportTotalRows body = addReportTotalRows(bodyColumn(), QStringLiteral("patientTags:rows"));
  total_ = body.total;
  list_ = body.list;
}

// The total is taken from the report, not added up from the rows: a patient with two tags is in
// two rows, and a sum would count that patient twice.
void PatientTagsReportPage::showReport(const PatientTagReport& report) {
  const bool fa = persian();
  QList<ReportRowItem> items;
  for (const PatientTagCountRow& r : report.rows) {
    ReportRowItem item;
    // The label doubles as the row's id, so rows are told apart by label alone.
    item.id = r.label;
    item.title = r.label;
    item.titleIsName = true;
    item.value = reportCount(r.patients, fa);
    // The same colour on every device: the stored one, else the label's.
    item.mark = patientTagColor(PatientTag{{}, {}, r.label, r.color, {}});
    items << item;
  }
  total_->setText(taggedText(report, fa), fa);
  list_->setRows(items, fa);
}

QString PatientTagsReportPage::totalText() const { return total_->text(); }

}  // namespace qiv
