/*
 * Shows unpaid balances split into four age buckets, with a strip of totals above a list of
 * debtors. The kBuckets table drives the strip, the totals and each row's subtitle, so its order
 * is shared by all of them. The constructor gives the base page a loader, an emptiness test, a PDF
 * export and a show callback, then builds empty widgets. Each loaded report goes through
 * showReport, which only refills those widgets. The PDF is built separately from the same report
 * by the static pdfJob.
 */
#include "presentation/features/reports/ar_aging_report_page.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "presentation/features/reports/report_elements.h"
#include "presentation/features/reports/report_page_kit.h"
#include "presentation/features/reports/report_pdf_content.h"
#include "presentation/features/reports/report_widgets.h"
#include "uikit/components/divider_line.h"
#include "uikit/components/themed_label.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kTag = QStringLiteral("Reports");

// One age bucket: its label in both languages, plus member pointers that pick its colour from the
// theme and its amount from a row, so loops can treat the four buckets alike.
struct Bucket {
  const char16_t* en;
  const char16_t* fa;
  QColor OrvaneColors::*color;
  Money ArAgingRow::*amount;
};

// Ordered from youngest to oldest. showReport pairs these entries by index with its own array of
// totals and treats index 3 as the overdue one, so a reordering or a new bucket must be carried
// through there too.
const Bucket kBuckets[] = {
    {u"0–30 days", u"۰ تا ۳۰ روز", &OrvaneColors::agingCurrent, &ArAgingRow::current},
    {u"31–60 days", u"۳۱ تا ۶۰ روز", &OrvaneColors::agingD30, &ArAgingRow::days30},
    {u"61–90 days", u"۶۱ تا ۹۰ روز", &OrvaneColors::agingD60, &ArAgingRow::days60},
    {u"90+ days", u"بیش از ۹۰ روز", &OrvaneColors::agingD90plus, &ArAgingRow::days90},
};

// The colour strip above a bucket's total, with rounded ends.
class AgingStrip : public QWidget {
 public:
  explicit AgingStrip(QColor OrvaneColors::*color) : color_(color) { setFixedHeight(4); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The colour is looked up through the member pointer at each paint, so the strip holds no
    // colour of its own that could go stale when the theme changes.
    p.setBrush(OrvaneThemeX::of(this)->colors().*color_);
    p.drawRoundedRect(QRectF(rect()).adjusted(4, 0, -4, 0), 2, 2);
  }

 private:
  QColor OrvaneColors::*color_;
};

ReportFrameSetup setupOf() {
  ReportFrameSetup s;
  s.title = {QStringLiteral("Accounts receivable aging"), QStringLiteral("تحلیل سنی مطالبات")};
  s.period = ReportPeriod::snapshot;
  s.tables = {QStringLiteral("patients"), QStringLiteral("ledger_entries")};
  s.emptyTitle = {QStringLiteral("All clear"), QStringLiteral("همه‌چیز مرتب است")};
  s.emptyMessage = {QStringLiteral("No patient has an unpaid balance."),
                    QStringLiteral("هیچ بیماری ماندهٔ پرداخت‌نشده ندارد.")};
  return s;
}

// Copies the service pointer, the clock and the deliverer out of deps, because the callbacks
// outlive this call and must not refer back to the constructor's parameter.
ReportPage<ArAgingReport>::Config configOf(ArAgingPageDeps& deps) {
  ReportPage<ArAgingReport>::Config c;
  ReportsService* reports = deps.reports;
  auto now = deps.frame.now ? deps.frame.now : [] { return DateTime::now(); };
  // The range is ignored: balances are taken as of the moment of loading, and the clock is read
  // again at each load.
  c.load = [reports, now](ReportRange) { return reports->arAging(now()); };
  c.isEmpty = [](const ArAgingReport& r) { return r.rows.isEmpty(); };
  auto deliver = deps.deliverPdf;
  c.exportPdf = [deliver](QWidget* page, std::shared_ptr<const ArAgingReport> report, ReportRange) -> QCoro::Task<> {
    // The language is read from the page when the export starts, so the PDF matches the interface
    // of that moment. The coroutine owns a share of the report, which keeps it alive across the
    // wait even if the page loads a newer one.
    const bool fa = AppDate::isFa(page);
    co_await deliver(withReportByline(ArAgingReportPage::pdfJob(*report, fa), page, fa),
                     reportPdfFileName(QStringLiteral("ar-aging"), fa, reportToday(report->asOf)));
  };
  return c;
}

}  // namespace

ReportPdfJob ArAgingReportPage::pdfJob(const ArAgingReport& report, bool persian) {
  ReportPdfJob job;
  job.table = arAgingPdfTable(report, persian);
  job.title = pick(persian, u"Accounts receivable aging", u"تحلیل سنی مطالبات");
  // Dated by the report's own asOf and not by the clock, so a PDF exported later still states the
  // moment its figures belong to.
  job.subtitle =
      pick(persian, u"As of", u"تا تاریخ") + QStringLiteral(": ") + AppDate::formatAtFor(report.asOf, persian);
  job.rtl = persian;
  job.fontSize = 9;
  return job;
}

// The base is built before deps_, so the lambda works on the parameter, which is moved into deps_
// only afterwards. The show callback captures this but may run only once the body below has
// created the labels and the list that showReport writes to.
ArAgingReportPage::ArAgingReportPage(ArAgingPageDeps deps, QWidget* parent)
    : ReportPage<ArAgingReport>(
          setupOf(), deps.frame,
          [&] {
            // Must come before configOf, which copies the deliverer into the export callback; a
            // default set later would not reach that copy.
            if (!deps.deliverPdf) deps.deliverPdf = presentReportPdf;
            auto config = configOf(deps);
            config.show = [this](const ArAgingReport& report, const ReportRange&) { showReport(report); };
            return config;
          }(),
          parent),
      deps_(std::move(deps)) {
  setObjectName(QStringLiteral("arAgingReportPage"));
  // Set on deps_, since the parameter has been moved from by now. Where the context has no router,
  // the default completes without opening anything.
  if (!deps_.push)
    deps_.push = [](QWidget* context, QString location) -> QCoro::Task<> {
      if (Router* router = RouterView::of(context)) co_await router->push(location);
    };
  QVBoxLayout* column = addReportContent(bodyColumn());

  auto* header = new QHBoxLayout;
  header->setContentsMargins(16, 16, 16, 16);
  asOf_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  grandTotal_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink);
  header->addWidget(asOf_);
  header->addStretch(1);
  header->addWidget(grandTotal_);
  column->addLayout(header);

  auto* totals = new QHBoxLayout;
  totals->setContentsMargins(16, 0, 16, 12);
  totals->setSpacing(0);
  // Labels and amounts are appended in bucket order, so index i in both lists belongs to
  // kBuckets[i]. The equal stretch gives the four cells the same share of the width.
  for (const Bucket& b : kBuckets) {
    auto* cell = new QVBoxLayout;
    cell->setSpacing(0);
    cell->addWidget(new AgingStrip(b.color));
    cell->addSpacing(6);
    auto* label = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
    label->setAlignment(Qt::AlignCenter);
    auto* amount = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink);
    amount->setAlignment(Qt::AlignCenter);
    cell->addWidget(label);
    cell->addSpacing(2);
    cell->addWidget(amount);
    totals->addLayout(cell, 1);
    totalLabels_ << label;
    totalAmounts_ << amount;
  }
  column->addLayout(totals);
  column->addWidget(dividerLine(Qt::Horizontal));

  list_ = new ReportRowList;
  list_->setObjectName(QStringLiteral("arAging:rows"));
  list_->setOpensOnClick(true);
  // The id is the patient id that showReport puts on each row, so it completes the location
  // directly. The push is a coroutine and a signal handler cannot await it, hence the detached
  // start.
  connect(list_, &RecordListView::recordActivated, this, [this](const QString& id) {
    startDetached(deps_.push(this, QStringLiteral("/patients/") + id), kTag, QStringLiteral("open a debtor"));
  });
  addReportRowList(column, list_, 1);
}

// Rewrites every text in the current language from one report, so it can run again for each new
// load without leaving anything of the last one behind.
void ArAgingReportPage::showReport(const ArAgingReport& report) {
  const bool fa = persian();
  asOf_->setText(pick(fa, u"As of", u"تا تاریخ") + QStringLiteral(": ") + AppDate::formatAt(this, report.asOf));
  grandTotal_->setText(pick(fa, u"Grand total", u"جمع کل") + QStringLiteral(": ") +
                       reportMoney(fa, report.grandTotal().toReal()));
  // Same order as kBuckets; the loop below reads both arrays with one index.
  const Money totals[] = {report.totalCurrent(), report.total30(), report.total60(), report.total90()};
  warns_.clear();
  for (int i = 0; i < 4; ++i) {
    totalLabels_[i]->setText(pick(fa, kBuckets[i].en, kBuckets[i].fa));
    totalAmounts_[i]->setText(reportMoney(fa, totals[i].toReal()));
    totalAmounts_[i]->setLayoutDirection(reportMoneyDirection(fa));
    // Only what is over 90 days old warns, and only when something is.
    const bool warn = i == 3 && Money() < totals[i];
    // The role is set in both cases, so a total that was in the danger colour returns to ink once
    // nothing over 90 days remains.
    totalAmounts_[i]->setColorRole(warn ? &OrvaneColors::danger : &OrvaneColors::ink);
    warns_ << warn;
  }
  QList<ReportRowItem> rows;
  for (const ArAgingRow& r : report.rows) {
    QList<std::optional<QString>> parts;
    // Only buckets above zero are named. A row with 0, 120, 0 and 40 lists just its 31–60 days and
    // 90+ days parts.
    for (const Bucket& b : kBuckets)
      if (Money() < r.*b.amount)
        parts << pick(fa, b.en, b.fa) + QStringLiteral(": ") +
                     ClinicConfig::instance().isolatedMoney(fa, (r.*b.amount).toReal());
    ReportRowItem item;
    item.id = r.patientId;
    item.title = r.name;
    item.titleIsName = true;
    item.subtitle = joinParts(parts, fa);
    item.amount = r.total();
    // A row warns by its own oldest bucket, whatever its total: 40 over 90 days warns, while 900
    // that is all current does not.
    item.warns = Money() < r.days90;
    rows << item;
  }
  list_->setRows(rows, fa);
}

RecordListView* ArAgingReportPage::rows() const { return list_; }

QStringList ArAgingReportPage::headerTexts() const { return {asOf_->text(), grandTotal_->text()}; }

// Pairs label and amount by index; before the first report the texts are still empty, but there
// are four entries all the same.
QStringList ArAgingReportPage::totalTexts() const {
  QStringList out;
  for (int i = 0; i < totalLabels_.size(); ++i) out << totalLabels_[i]->text() + u' ' + totalAmounts_[i]->text();
  return out;
}

QList<bool> ArAgingReportPage::totalWarns() const { return warns_; }

}  // namespace qiv
