#pragma once

// What the report pages share above the frame: what each page is given, the
// PDF export of a page, and the report of figures (a grid of figures on
// screen, summary lines on paper).

#include "core/utils/app_date.h"
#include "core/utils/money.h"
#include "presentation/features/reports/report_page.h"
#include "presentation/features/reports/report_pdf_content.h"
#include "uikit/icons/app_icon.h"
#include "uikit/pdf/report_pdf.h"

#include <QList>
#include <optional>

class QVBoxLayout;

namespace qiv {

class InterviewRepository;
class ReportMetricGrid;
class ReportsService;
class ThemedLabel;

// Renders a job and delivers the file.
using ReportPdfDelivery = std::function<QCoro::Task<>(ReportPdfJob job, QString fileStem)>;

struct ReportPageDeps {
  ReportsService* reports = nullptr;
  // The interviews, for the interview usage report.
  InterviewRepository* interviews = nullptr;
  ReportFrameDeps frame;
  // The PDF export by default.
  ReportPdfDelivery deliverPdf;
};

// A day as one-day reports head their page and their PDF: with its weekday.
QString reportDayText(QDate day, bool persian);
// The PDF's subtitle: the day of a one-day report, the two days of a range.
QString reportPdfSubtitle(const ReportRange& range, ReportPeriod period, bool persian);

// Whose report a printed page is and when it was printed: the clinic's name
// as its documents print it, then the clinic's day and time of printing.
QString reportPdfByline(const DateTime& printedAt, bool persian);
// The page's job with its byline, printed at the page's clock.
ReportPdfJob withReportByline(ReportPdfJob job, const QWidget* page, bool persian);

// A page's PDF export: the job in the interface's language, delivered under
// the stem and the range's day or days (or the day `printDay` gives, for a
// report of the present).
template <typename T>
std::function<QCoro::Task<>(QWidget*, std::shared_ptr<const T>, ReportRange)> reportPdfExport(
    ReportPdfDelivery deliver, QString stem, std::function<ReportPdfJob(const T&, const ReportRange&, bool)> job,
    std::function<QDate()> printDay = {}) {
  if (!deliver) deliver = presentReportPdf;
  return [deliver, stem, job, printDay](QWidget* page, std::shared_ptr<const T> value, ReportRange range) {
    const bool fa = AppDate::isFa(page);
    const QString name =
        printDay ? reportPdfFileName(stem, fa, printDay()) : reportPdfFileName(stem, fa, range.from, range.to);
    return deliver(withReportByline(job(*value, range, fa), page, fa), name);
  };
}

// One figure of a report of figures, and whether its PDF draws a divider
// above it.
struct ReportFigureLabel {
  const char16_t* en;
  const char16_t* fa;
  AppIconKind icon;
  bool dividerBefore = false;
};

// A count or rate as text, or an amount of money.
struct ReportFigure {
  QString text;
  std::optional<Money> amount{};
};

// The summary lines of the figures, amounts as the PDF writes money.
QList<std::optional<ReportSummaryEntry>> reportFigureLines(const QList<ReportFigureLabel>& labels,
                                                           const QList<ReportFigure>& figures, bool persian);

// The body of a report of figures: a headline of the day on one-day pages,
// then the grid.
struct ReportFiguresBody {
  ThemedLabel* headline = nullptr;
  ReportMetricGrid* grid = nullptr;

  static ReportFiguresBody add(QVBoxLayout* outer, const QList<ReportFigureLabel>& labels, double minTileWidth,
                               bool dayHeadline);
  void show(const QList<ReportFigureLabel>& labels, const QList<ReportFigure>& figures, const ReportRange& range,
            bool persian) const;
};

template <typename T>
struct ReportFiguresSpec {
  ReportFrameSetup setup;
  QString stem;
  QList<ReportFigureLabel> labels;
  double minTileWidth = 180;
  std::function<QCoro::Task<T>(ReportRange)> load;
  std::function<QList<ReportFigure>(const T&, bool persian)> figures;
  std::function<bool(const T&)> isEmpty;
  std::function<bool(const T&)> canExport;
};

// A report whose value is a handful of figures, printed as summary lines.
template <typename T>
class ReportFiguresPage : public ReportPage<T> {
 public:
  ReportFiguresPage(ReportFiguresSpec<T> spec, ReportFrameDeps frame, ReportPdfDelivery deliver,
                    QWidget* parent = nullptr)
      : ReportPage<T>(spec.setup, std::move(frame), configOf(spec, std::move(deliver)), parent),
        labels_(spec.labels),
        figures_(spec.figures) {
    body_ =
        ReportFiguresBody::add(this->bodyColumn(), labels_, spec.minTileWidth, spec.setup.period == ReportPeriod::day);
  }

  // "label figure" of each tile, for tests.
  QStringList metricTexts() const;
  QString headline() const;

 private:
  typename ReportPage<T>::Config configOf(const ReportFiguresSpec<T>& spec, ReportPdfDelivery deliver) {
    typename ReportPage<T>::Config c;
    c.load = spec.load;
    c.isEmpty = spec.isEmpty;
    c.canExport = spec.canExport;
    const ReportText title = spec.setup.title;
    const ReportPeriod period = spec.setup.period;
    const auto labels = spec.labels;
    const auto figures = spec.figures;
    c.exportPdf = reportPdfExport<T>(std::move(deliver), spec.stem,
                                     [title, period, labels, figures](const T& v, const ReportRange& range, bool fa) {
                                       ReportPdfJob job;
                                       job.title = title.in(fa);
                                       job.subtitle = reportPdfSubtitle(range, period, fa);
                                       job.summary = reportFigureLines(labels, figures(v, fa), fa);
                                       job.rtl = fa;
                                       return job;
                                     });
    c.show = [this](const T& v, const ReportRange& range) {
      const bool fa = this->persian();
      body_.show(labels_, figures_(v, fa), range, fa);
    };
    return c;
  }

  QList<ReportFigureLabel> labels_;
  std::function<QList<ReportFigure>(const T&, bool)> figures_;
  ReportFiguresBody body_;
};

QStringList reportFiguresTexts(const ReportFiguresBody& body);
QString reportFiguresHeadline(const ReportFiguresBody& body);

template <typename T>
QStringList ReportFiguresPage<T>::metricTexts() const {
  return reportFiguresTexts(body_);
}
template <typename T>
QString ReportFiguresPage<T>::headline() const {
  return reportFiguresHeadline(body_);
}

}  // namespace qiv
