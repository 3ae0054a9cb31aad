#pragma once

#include "domain/ledger/ar_aging.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;

namespace qiv {

class FitText;
class ThemedLabel;

// The bands of the receivables bar.
enum class AgingBand { current, d30, d60, d90plus };

struct AgingSegment {
  AgingBand band = AgingBand::current;
  double value = 0;
  friend bool operator==(const AgingSegment&, const AgingSegment&) = default;
};

// Aged amounts: one segment per band above 0, youngest first; only a total
// known: one current segment holding it.
QList<AgingSegment> resolveAgingSegments(const ArAging& aging);
// The segments' rectangles in a band of `size`: widths by share of the
// positive total, 2 px apart, the first at the start edge of the reading
// direction; none without a positive total.
QList<QRectF> agingBarRects(const QList<double>& values, const QSizeF& size, bool rightToLeft);

// What one key-figure tile shows, its texts ready.
struct OrvaneKpiTileData {
  QString label;
  QString value;
  std::optional<QString> caption;
  // A rise (or none) and its text, "12%".
  std::optional<std::pair<bool, QString>> delta;
  // Oldest first; drawn as a sparkline under the figure.
  std::optional<QList<double>> sparkline;
  std::optional<ArAging> aging;
  // Where a tap leads; none: not tappable.
  std::optional<QString> route;

  friend bool operator==(const OrvaneKpiTileData&, const OrvaneKpiTileData&) = default;
};

// A pill with an arrow up (brand) or down (rust) and a short text.
class OrvaneDeltaPill : public QWidget {
  Q_OBJECT
 public:
  explicit OrvaneDeltaPill(QWidget* parent = nullptr);
  void setDelta(bool up, const QString& text);
  bool up() const { return up_; }
  QString text() const { return text_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool up_ = true;
  QString text_;
};

// The values as one line, larger values higher, in a 24 px band.
class OrvaneSparkline : public QWidget {
  Q_OBJECT
 public:
  explicit OrvaneSparkline(QWidget* parent = nullptr);
  void setValues(QList<double> values);
  const QList<double>& values() const { return values_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<double> values_;
};

// Receivables by age in a 6 px band: brand, light green, sand and rust.
class OrvaneAgingBar : public QWidget {
  Q_OBJECT
 public:
  explicit OrvaneAgingBar(QWidget* parent = nullptr);
  void setAging(const ArAging& aging);
  const ArAging& aging() const { return aging_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ArAging aging_;
};

// One key figure: its label in capitals (and its delta), the figure, a
// muted caption and a footer chart; tappable when it has a route.
class OrvaneKpiTile : public QWidget {
  Q_OBJECT
 public:
  explicit OrvaneKpiTile(QWidget* parent = nullptr);
  void setData(const OrvaneKpiTileData& data);
  const OrvaneKpiTileData& data() const { return data_; }
  // The strip's shared header: deltas under the labels, and its height.
  void setHeader(bool stacked, int height);
  // The label's and the delta's natural widths (none without delta).
  std::pair<int, std::optional<int>> headerWidths() const;
  // The height the label and the delta each need on a line.
  int headerLineHeight() const;
  FitText* labelText() const { return label_; }
  FitText* valueLabel() const { return value_; }

 Q_SIGNALS:
  void tapped(const QString& route);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  OrvaneKpiTileData data_;
  FitText* label_;
  OrvaneDeltaPill* delta_;
  QWidget* header_;
  FitText* value_;
  ThemedLabel* caption_;
  OrvaneSparkline* sparkline_;
  OrvaneAgingBar* aging_;
  bool stacked_ = false;
};

// The key figures side by side: equal tiles with hairlines between them
// (wide), or a scrolling row of 152 px cards (narrow). All tile headers of
// the strip line up: when one label and its delta do not fit side by side,
// every delta goes under its label.
class OrvaneKpiStrip : public QWidget {
  Q_OBJECT
 public:
  explicit OrvaneKpiStrip(bool cards, QWidget* parent = nullptr);
  void setTiles(const QList<OrvaneKpiTileData>& tiles);
  QList<OrvaneKpiTile*> tiles() const { return tiles_; }
  bool stacked() const { return stacked_; }

 Q_SIGNALS:
  void tileTapped(const QString& route);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void relayoutHeaders();
  bool cards_;
  QHBoxLayout* row_;
  QList<OrvaneKpiTile*> tiles_;
  bool stacked_ = false;
};

}  // namespace qiv
