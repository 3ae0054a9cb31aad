#pragma once

// The widgets every report body is drawn from: the metric grid, the list of
// report rows and the summary line above it, and the report's icon badge.
// Each is built once and updated in place, in the interface's language.

#include "core/utils/money.h"
#include "uikit/icons/app_icon.h"
#include "uikit/lists/record_list_view.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class QVBoxLayout;

namespace qiv {

class ThemedLabel;
struct RecordRow;
template <typename Record>
class RecordListModel;

// The column of a report's body, at most the report's width and centred in
// `outer`, with no margins or spacing of its own.
QVBoxLayout* addReportContent(QVBoxLayout* outer);

// The report's icon on a small brand-tinted square.
class ReportBadge : public QWidget {
 public:
  ReportBadge(AppIconKind kind, int side, int iconSize, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// One figure of a metric grid: the amount as money when given, otherwise the
// value text (its bidirectional marks dropped, digits as the interface's).
struct ReportMetric {
  QString label;
  QString value;
  std::optional<Money> amount;
};

// Tiles in as many columns as the width holds (two to four), one per icon
// given, each its icon, its figure on one line at the reading start and its
// label below.
class ReportMetricGrid : public QWidget {
  Q_OBJECT
 public:
  ReportMetricGrid(const QList<AppIconKind>& icons, double minTileWidth, QWidget* parent = nullptr);

  void setMetrics(const QList<ReportMetric>& metrics, bool persian);
  // "label figure" of each tile, for tests.
  QStringList texts() const;
  // The figure's own label, for tests.
  ThemedLabel* figure(int i) const { return figures_.value(i); }

 private:
  QList<ThemedLabel*> figures_;
  QList<ThemedLabel*> labels_;
};

// A total at the end of the line above a report list: "label: amount", or a
// text alone.
class ReportSummaryLine : public QWidget {
  Q_OBJECT
 public:
  explicit ReportSummaryLine(QWidget* parent = nullptr);
  void setTotal(const QString& label, Money amount, bool persian);
  void setText(const QString& text, bool persian);
  QString text() const;

 private:
  ThemedLabel* label_ = nullptr;
};

// One line of a report list; the amount wins over the value text.
struct ReportRowItem {
  QString id;
  QString title;
  bool titleIsName = false;
  QString subtitle;
  std::optional<Money> amount;
  QString value;
  bool warns = false;
  QColor mark{};  // a leading dot, when valid

  bool operator==(const ReportRowItem&) const = default;
};

// The painted list of a report's rows, keyed by their ids. It is as wide as
// its longest label and value need, so that each value stands a short way
// past its label, as on a printed report, not across a wide page.
class ReportRowList : public RecordListView {
  Q_OBJECT
 public:
  explicit ReportRowList(QWidget* parent = nullptr);
  void setRows(QList<ReportRowItem> rows, bool persian);
  // The rows as drawn, for tests.
  QList<RecordRow> shownRows() const;

  QSize sizeHint() const override;

 private:
  void measure();

  RecordListModel<ReportRowItem>* model_ = nullptr;
  bool persian_ = false;
  int contentWidth_ = 0;
};

// Adds the list to a report's column at the reading start, no wider than
// its rows need.
void addReportRowList(QVBoxLayout* column, ReportRowList* list, int stretch = 0);

// A large headline at the top of a report's body.
ThemedLabel* addReportHeadline(QVBoxLayout* column);

// The body of a report of ranked rows: the grand total (or, on a one-day
// report, the day's headline) above its list, inside the report's content
// column.
struct ReportTotalRows {
  ReportSummaryLine* total = nullptr;
  ThemedLabel* headline = nullptr;
  ReportRowList* list = nullptr;
};
enum class ReportRowsHead { total, headline, none };
ReportTotalRows addReportTotalRows(QVBoxLayout* outer, const QString& listName,
                                   ReportRowsHead head = ReportRowsHead::total);

}  // namespace qiv
