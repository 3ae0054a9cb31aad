#pragma once

#include "presentation/features/perio/perio_chart_rules.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QWidget>
#include <optional>

class QScrollArea;
class QStackedLayout;
class QTableView;

namespace qiv {

class PerioGrid;
class PerioPageLegend;
class SegmentedChoice;
class ThemedLabel;

// What the page shows of the selected exam and how.
struct PerioChartViewInputs {
  ToothNumberingSystem numbering = ToothNumberingSystem::fdi;
  bool primary = false;
  PerioGridMeasure measure = PerioGridMeasure::depth;
  bool gridView = false;
  // The chart write guard's message; none while the member may chart.
  std::optional<QString> writeMessage;
};

// One tooth of the arches: its deepest pocket in the band's colours, the
// change against the previous exam, the bleeding and pus marks, its label.
class PerioToothTile : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPitch = 50;  // 46 wide, 2 each side
  static constexpr int kHeight = 68;
  explicit PerioToothTile(int tooth, QWidget* parent = nullptr);
  int tooth() const { return tooth_; }
  void setTile(const QString& label, const PerioTileFacts& facts, PerioToothPresence presence);
  const PerioTileFacts& facts() const { return facts_; }
  QSize sizeHint() const override { return {kPitch, kHeight}; }

 Q_SIGNALS:
  void tapped(int tooth);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  int tooth_;
  QString label_;
  PerioTileFacts facts_;
  PerioToothPresence presence_ = PerioToothPresence::natural;
};

// The selected exam on the perio page: how much is charted and its summary,
// the view switches, the two arches of tiles or the table, and the legend.
// It draws from the state and the page's choices only and tells the page
// what the user chose; it keeps no state of its own.
class PerioChartView : public QWidget {
  Q_OBJECT
 public:
  explicit PerioChartView(QWidget* parent = nullptr);

  void render(const PerioState& state, const PerioChartViewInputs& inputs);
  // The horizontal scroller of the arches (the page scrolls it to a tooth).
  QScrollArea* archScroller() const { return archScroll_; }
  PerioToothTile* tile(int tooth) const { return tiles_.value(tooth); }
  PerioGrid* grid() const { return grid_; }
  bool showsGrid() const;
  SegmentedChoice* viewSwitch() const { return view_; }
  SegmentedChoice* numberingSwitch() const { return numbering_; }
  SegmentedChoice* dentitionSwitch() const { return dentition_; }
  SegmentedChoice* measureSwitch() const { return measure_; }
  QString countText() const;
  QString summaryText() const;

 Q_SIGNALS:
  void numberingChosen(ToothNumberingSystem numbering);
  void dentitionChosen(bool primary);
  void measureChosen(PerioGridMeasure measure);
  void viewChosen(bool grid);
  void toothTapped(int tooth);

 private:
  QWidget* buildArches();
  void renderSwitchTexts(bool fa);

  QStackedLayout* stack_ = nullptr;
  QWidget* loading_ = nullptr;
  QWidget* content_ = nullptr;
  ThemedLabel* count_ = nullptr;
  ThemedLabel* summary_ = nullptr;
  ThemedLabel* hint_ = nullptr;
  ThemedLabel* guard_ = nullptr;
  SegmentedChoice* view_ = nullptr;
  SegmentedChoice* numbering_ = nullptr;
  SegmentedChoice* dentition_ = nullptr;
  SegmentedChoice* measure_ = nullptr;
  ThemedLabel* compare_ = nullptr;
  QScrollArea* archScroll_ = nullptr;
  QWidget* archRows_[2] = {nullptr, nullptr};  // permanent, primary
  QHash<int, PerioToothTile*> tiles_;
  PerioGrid* grid_ = nullptr;
  PerioPageLegend* legend_ = nullptr;
  std::optional<bool> switchesFa_;
};

// One arch of the table: a row per tooth, a column per site, then the
// largest CAL, bleeding, pus and the grades.
class PerioGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int kKeyRole = Qt::UserRole + 1;  // "perio-row-<tooth>"
  struct Cell {
    QString text;
    bool faint = false;
    bool bold = false;
    bool small = false;
    std::optional<int> chipDepth;  // a depth chip in its band's tint
    bool drop = false;             // the bleeding mark before the count
  };

  explicit PerioGridModel(bool upper, QObject* parent = nullptr);
  void render(const PerioState& state, ToothNumberingSystem numbering, bool primary, PerioGridMeasure measure, bool fa);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Cell cell(int row, int column) const;
  int toothAt(int row) const { return teeth_.value(row); }
  bool tappable(int row) const;

 private:
  bool upper_;
  QList<int> teeth_;
  QStringList headers_;
  QList<QList<Cell>> cells_;
  QList<bool> tappable_;
};

// The table view of the exam: "Upper" and its table, "Lower" and its table,
// left to right in every language, in a horizontal scroller.
class PerioGrid : public QWidget {
  Q_OBJECT
 public:
  explicit PerioGrid(QWidget* parent = nullptr);
  void render(const PerioState& state, ToothNumberingSystem numbering, bool primary, PerioGridMeasure measure);
  PerioGridModel* model(bool upper) const { return models_[upper ? 0 : 1]; }
  QTableView* table(bool upper) const { return tables_[upper ? 0 : 1]; }

 Q_SIGNALS:
  void toothTapped(int tooth);

 private:
  PerioGridModel* models_[2];
  QTableView* tables_[2];
  ThemedLabel* headings_[2];
};

}  // namespace qiv
