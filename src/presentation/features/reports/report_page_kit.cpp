/*
 * Writes the texts that head a report PDF and lays out reports made of figures, on screen and on
 * paper. Labels and figures arrive as two lists paired by index. ReportFiguresBody::add makes one
 * tile for each label, show fills those tiles once a value is there, and reportFigureLines turns
 * the same pairs into summary lines. Tiles know only their position, so add and show need the
 * labels in the same order.
 */
#include "presentation/features/reports/report_page_kit.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "presentation/features/calendar/booking_check_dialogs.h"
#include "presentation/features/reports/report_elements.h"
#include "presentation/features/reports/report_widgets.h"
#include "uikit/components/themed_label.h"
#include "uikit/pdf/pdf_text.h"

#include <QVBoxLayout>

namespace qiv {

QString reportDayText(QDate day, bool persian) {
  return AppDate::formatFor(DateTime::local(day.year(), day.month(), day.day()), persian, true);
}

// The period decides, not the dates: a range whose two days are equal still prints both.
QString reportPdfSubtitle(const ReportRange& range, ReportPeriod period, bool persian) {
  return period == ReportPeriod::range ? reportPdfRange(range.from, range.to, persian)
                                       : reportDayText(range.from, persian);
}

QString reportPdfByline(const DateTime& printedAt, bool persian) {
  const QString clinic = ClinicConfig::instance().documentClinicName().trimmed();
  const QString printed = pick(persian, u"Printed ", u"چاپ ") + AppDate::formatAtFor(printedAt, persian) +
                          pick(persian, u", ", u"، ساعت ") + bookingTimeText(printedAt, persian);
  // A clinic name that is blank after trimming goes in as nullopt rather than as empty text.
  return joinParts({clinic.isEmpty() ? std::nullopt : std::optional(pdfRun(clinic, persian)), printed}, persian);
}

ReportPdfJob withReportByline(ReportPdfJob job, const QWidget* page, bool persian) {
  // The cast gives null for a null page or one that is not a ReportPageFrame, and the byline then
  // takes the current time.
  const auto* frame = qobject_cast<const ReportPageFrame*>(page);
  job.byline = reportPdfByline(frame ? frame->printTime() : DateTime::now(), persian);
  return job;
}

QList<std::optional<ReportSummaryEntry>> reportFigureLines(const QList<ReportFigureLabel>& labels,
                                                           const QList<ReportFigure>& figures, bool persian) {
  QList<std::optional<ReportSummaryEntry>> lines;
  // Stops at the shorter list, so a label without a figure gets no line.
  for (int i = 0; i < labels.size() && i < figures.size(); ++i) {
    // nullopt is the divider and goes in ahead of its figure: three labels, one with
    // dividerBefore, give four entries.
    if (labels[i].dividerBefore) lines << std::nullopt;
    const ReportFigure& f = figures[i];
    lines << ReportSummaryEntry{pick(persian, labels[i].en, labels[i].fa),
                                f.amount ? pdfMoney(persian, *f.amount) : f.text};
  }
  return lines;
}

ReportFiguresBody ReportFiguresBody::add(QVBoxLayout* outer, const QList<ReportFigureLabel>& labels,
                                         double minTileWidth, bool dayHeadline) {
  QVBoxLayout* column = addReportContent(outer);
  column->setContentsMargins(16, 16, 16, 16);
  ReportFiguresBody body;
  // Without dayHeadline the pointer stays null, which show and reportFiguresHeadline both test.
  if (dayHeadline) {
    body.headline = addReportHeadline(column);
    column->addSpacing(16);
  }
  QList<AppIconKind> icons;
  for (const ReportFigureLabel& l : labels) icons << l.icon;
  body.grid = new ReportMetricGrid(icons, minTileWidth);
  column->addWidget(body.grid);
  // Takes up the spare height so that the grid stays at the top.
  column->addStretch(1);
  return body;
}

void ReportFiguresBody::show(const QList<ReportFigureLabel>& labels, const QList<ReportFigure>& figures,
                             const ReportRange& range, bool persian) const {
  if (headline) headline->setText(localizeReportDigits(reportDayText(range.from, persian), persian));
  QList<ReportMetric> metrics;
  // Tiles past the shorter list keep the text they already had.
  for (int i = 0; i < labels.size() && i < figures.size(); ++i)
    metrics << ReportMetric{pick(persian, labels[i].en, labels[i].fa), figures[i].text, figures[i].amount};
  grid->setMetrics(metrics, persian);
}

QStringList reportFiguresTexts(const ReportFiguresBody& body) { return body.grid->texts(); }
QString reportFiguresHeadline(const ReportFiguresBody& body) {
  return body.headline ? body.headline->text() : QString();
}

}  // namespace qiv
