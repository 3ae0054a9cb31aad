/*
 * Shows interview metrics as titled sections of label and value lines inside one scroll area. The
 * constructor builds a fixed set of empty titles and lists, and showSections fills them by index
 * after each load. Screen and PDF both take their content from interviewUsageSections, so a change
 * to the wording or the figures there reaches both.
 */
#include "presentation/features/reports/interview_usage_page.h"

#include "core/errors/not_available_yet.h"
#include "core/utils/text_helpers.h"
#include "presentation/features/reports/report_widgets.h"
#include "uikit/components/themed_label.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/lists/record_list_model.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {

namespace {

ReportFrameSetup interviewSetup() {
  ReportFrameSetup s;
  s.title = {QStringLiteral("Pre-visit interviews"), QStringLiteral("مصاحبه‌های پیش از ویزیت")};
  s.tables = {QStringLiteral("interviews"), QStringLiteral("interview_turns")};
  return s;
}

// The number of title and list pairs built up front. It has to keep up with
// interviewUsageSections, since showSections fills no more than this many.
constexpr int kSections = 7;

}  // namespace

// The callbacks are made while the base is being constructed. They copy what they need from deps,
// and show must wait until the body has built the widgets.
InterviewUsageReportPage::InterviewUsageReportPage(ReportPageDeps deps, QWidget* parent)
    : ReportPage<InterviewMetrics>(
          interviewSetup(), deps.frame,
          [&] {
            Config c;
            InterviewRepository* interviews = deps.interviews;
            std::function<DateTime()> now = deps.frame.now;
            c.load = [interviews, now](ReportRange range) -> QCoro::Task<InterviewMetrics> {
              // The loader is a coroutine, so this exception reaches whoever awaits the load and
              // is not thrown from the call itself.
              if (!interviews) throw NotAvailableYetException(QStringLiteral("the interviews"));
              // The current time stands between the two bounds of the range, so the order of
              // arguments matters. It is read at each load, from the given clock if there is one.
              co_return co_await InterviewMetricsRules::loadInterviewMetrics(
                  *interviews, reportStart(range.from), now ? now() : DateTime::now(), reportEndExclusive(range.to));
            };
            c.isEmpty = [](const InterviewMetrics& m) { return m.started == 0; };
            c.exportPdf = reportPdfExport<InterviewMetrics>(
                deps.deliverPdf, QStringLiteral("interview-usage"),
                [](const InterviewMetrics& m, const ReportRange& range, bool fa) {
                  ReportPdfJob job;
                  job.title = pick(fa, u"Pre-visit interviews", u"مصاحبه‌های پیش از ویزیت");
                  job.subtitle = reportPdfSubtitle(range, ReportPeriod::range, fa);
                  job.summary = interviewUsagePdfLines(interviewUsageSections(m, fa));
                  job.rtl = fa;
                  return job;
                });
            c.show = [this](const InterviewMetrics& m, const ReportRange&) { showSections(m); };
            return c;
          }(),
          parent) {
  setObjectName(QStringLiteral("interviewUsageReportPage"));
  // Seven sections stand taller than a window: they scroll together.
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* host = new QWidget;
  auto* outer = new QVBoxLayout(host);
  outer->setContentsMargins(0, 0, 0, 0);
  QVBoxLayout* column = addReportContent(outer);
  column->setContentsMargins(16, 4, 16, 16);
  // The sections are one table: their values stand in one column, past the
  // longest label of them all.
  auto* table = new QWidget;
  auto* sections = new QVBoxLayout(table);
  sections->setContentsMargins(0, 0, 0, 0);
  sections->setSpacing(0);
  for (int i = 0; i < kSections; ++i) {
    sections->addSpacing(12);
    auto* title = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::ink);
    title->setWordWrap(true);
    sections->addWidget(title);
    sections->addSpacing(8);
    auto* list = new ReportRowList;
    list->setObjectName(QStringLiteral("interviewUsage:section%1").arg(i));
    // Each list takes the height of its rows, leaving the outer scroll area as the one that
    // scrolls.
    list->setFitsContent(true);
    sections->addWidget(list);
    titles_ << title;
    lists_ << list;
  }
  // The alignment keeps the table at its own width instead of stretching it across the page, and
  // the stretch below holds it at the top.
  column->addWidget(table, 0, Qt::AlignLeading);
  column->addStretch(1);
  scroll->setWidget(host);
  makeSeeThrough(scroll);
  bodyColumn()->addWidget(scroll, 1);
}

// Reuses the widgets and replaces only their texts and rows, in the language of the moment.
void InterviewUsageReportPage::showSections(const InterviewMetrics& metrics) {
  const bool fa = persian();
  const QList<ReportSection> sections = interviewUsageSections(metrics, fa);
  // Bounded on both sides, so neither a shorter nor a longer list of sections can index past the
  // end.
  for (int i = 0; i < sections.size() && i < kSections; ++i) {
    titles_[i]->setText(sections[i].title);
    QList<ReportRowItem> rows;
    for (int j = 0; j < sections[i].lines.size(); ++j) {
      ReportRowItem row;
      // The line's position serves as its id, unique within its own list but repeated from section
      // to section.
      row.id = QString::number(j);
      row.title = sections[i].lines[j].label;
      row.value = sections[i].lines[j].value;
      rows << row;
    }
    lists_[i]->setRows(rows, fa);
  }
}

// Reads the rows back from the lists and not from the metrics, so it reports what was really set:
// each title, followed by its lines as "label value".
QStringList InterviewUsageReportPage::shownTexts() const {
  QStringList out;
  for (int i = 0; i < titles_.size(); ++i) {
    out << titles_[i]->text();
    for (const RecordRow& row : lists_[i]->shownRows()) out << row.title + u' ' + row.trailing;
  }
  return out;
}

}  // namespace qiv
