/*
 * Fills the shared report page with stock use: the constructor passes the base a Config of
 * callbacks that read the rows, tell an empty result, build the PDF job and show the rows. On
 * screen, showRows turns each row into text through inventoryUsageRowText, which needs no widget.
 * The PDF takes the same rows to a table builder of its own, so a change of wording in one does
 * not reach the other. The list is created after the base, and showRows needs it to be there.
 */
#include "presentation/features/reports/inventory_usage_page.h"

#include "core/utils/text_helpers.h"
#include "presentation/features/reports/report_widgets.h"

namespace qiv {

namespace {

using UsageRows = QList<InventoryUsageRow>;

// The period is left at the setup's default, while the PDF subtitle is written for
// ReportPeriod::range, so the two have to agree.
ReportFrameSetup usageSetup() {
  ReportFrameSetup s;
  s.title = {QStringLiteral("Inventory usage"), QStringLiteral("مصرف انبار")};
  s.tables = {QStringLiteral("inventory_transactions"), QStringLiteral("inventory_items")};
  return s;
}

// A quantity and its unit, when it has one.
QString withUnit(QString count, const QString& unit) {
  return unit.isEmpty() ? count : count + u' ' + isolatedText(unit);
}

}  // namespace

// A name of nothing but spaces counts as missing and takes the fallback title, with titleIsName
// false. A consumed 5 of unit "box" gives "-5 box"; without a unit it is just "-5".
InventoryUsageRowText inventoryUsageRowText(const InventoryUsageRow& row, bool persian) {
  InventoryUsageRowText text;
  text.titleIsName = !row.name.trimmed().isEmpty();
  text.title = text.titleIsName ? isolatedText(row.name.trimmed()) : inventoryItemName(row, persian);
  text.onHand = pick(persian, u"On hand", u"موجودی") + QStringLiteral(": ") +
                withUnit(reportCount(row.onHand, persian), row.unit);
  // A use is a stock change down.
  text.used = withUnit(reportCount(-row.consumed, persian), row.unit);
  return text;
}

InventoryUsageReportPage::InventoryUsageReportPage(ReportPageDeps deps, QWidget* parent)
    : ReportPage<UsageRows>(
          usageSetup(), deps.frame,
          [&] {
            Config c;
            ReportsService* reports = deps.reports;
            // The lambda keeps its own copy of the pointer because it outlives the deps argument;
            // the service itself must outlive the page.
            c.load = [reports](ReportRange range) {
              return reports->inventoryUsage(reportStart(range.from), reportEndExclusive(range.to));
            };
            c.isEmpty = [](const UsageRows& rows) { return rows.isEmpty(); };
            c.exportPdf = reportPdfExport<UsageRows>(deps.deliverPdf, QStringLiteral("inventory-usage"),
                                                     [](const UsageRows& rows, const ReportRange& range, bool fa) {
                                                       ReportPdfJob job;
                                                       job.table = inventoryUsagePdfTable(rows, fa);
                                                       job.title = pick(fa, u"Inventory usage", u"مصرف انبار");
                                                       job.subtitle = reportPdfSubtitle(range, ReportPeriod::range, fa);
                                                       job.rtl = fa;
                                                       job.fontSize = 10;
                                                       return job;
                                                     });
            c.show = [this](const UsageRows& rows, const ReportRange&) { showRows(rows); };
            return c;
          }(),
          parent) {
  setObjectName(QStringLiteral("inventoryUsageReportPage"));
  list_ = addReportTotalRows(bodyColumn(), QStringLiteral("inventoryUsage:rows"), ReportRowsHead::none).list;
}

void InventoryUsageReportPage::showRows(const UsageRows& rows) {
  const bool fa = persian();
  QList<ReportRowItem> items;
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const InventoryUsageRowText text = inventoryUsageRowText(rows[i], fa);
    ReportRowItem item;
    // The id is the row's place in this result, not the item's identity, so after a new read the
    // same id may stand for another item.
    item.id = QString::number(i);
    item.title = text.title;
    item.titleIsName = text.titleIsName;
    item.subtitle = text.onHand;
    item.value = text.used;
    item.warns = true;
    items << item;
  }
  list_->setRows(items, fa);
}

}  // namespace qiv
