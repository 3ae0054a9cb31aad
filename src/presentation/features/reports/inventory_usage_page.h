#pragma once

// "/reports/inventory-usage": what each stock item used up over a range of
// days, the most first, beside what is on hand; it follows the stock and its
// movements while open, and prints as a PDF table.

#include "data/reports/reports_service.h"
#include "presentation/features/reports/report_page_kit.h"

namespace qiv {

class ReportRowList;

// An item's line on screen: its name (or "Unknown item"), "On hand: N unit"
// and the use as a stock change ("-5 unit").
struct InventoryUsageRowText {
  QString title;
  bool titleIsName = false;
  QString onHand;
  QString used;
};
InventoryUsageRowText inventoryUsageRowText(const InventoryUsageRow& row, bool persian);

class InventoryUsageReportPage : public ReportPage<QList<InventoryUsageRow>> {
 public:
  explicit InventoryUsageReportPage(ReportPageDeps deps, QWidget* parent = nullptr);

  ReportRowList* rows() const { return list_; }

 private:
  void showRows(const QList<InventoryUsageRow>& rows);

  ReportRowList* list_ = nullptr;
};

}  // namespace qiv
