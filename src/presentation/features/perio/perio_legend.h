#pragma once

// The perio marks every perio screen draws alike (the water drop of a
// bleeding site, the dot of pus) and the two legends that explain them: the
// perio page's, and the small one the dental chart shows under its perio layer.

#include "core/utils/date_time.h"

#include <QColor>
#include <QRectF>
#include <QWidget>
#include <optional>

class QLabel;
class QPainter;

namespace qiv {

class ThemedLabel;

// A water drop standing in `box` (its tip at the top), filled or outlined.
void paintPerioDrop(QPainter& p, const QRectF& box, const QColor& color, bool filled = true);
// A round dot in `box`, filled or outlined.
void paintPerioDot(QPainter& p, const QRectF& box, const QColor& color, bool filled = true);

// One painted mark of a legend or a tile: a band swatch, a drop or a dot.
class PerioMark : public QWidget {
  Q_OBJECT
 public:
  enum class Shape { swatch, circle, drop, dot };
  PerioMark(Shape shape, QColor color, int size, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Shape shape_;
  QColor color_;
};

// The perio page's legend: the three depth bands, bleeding and pus.
class PerioPageLegend : public QWidget {
  Q_OBJECT
 public:
  explicit PerioPageLegend(QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void retranslate();
  QList<ThemedLabel*> labels_;
};

// The dental chart's perio legend: the exam it draws and what its colours
// mean, "Loading the perio exam…" until the chart has read it, and "No perio
// exam charted yet" when the patient has none.
class PerioChartLegend : public QWidget {
  Q_OBJECT
 public:
  explicit PerioChartLegend(QWidget* parent = nullptr);
  // The exam shown (none: no charted exam) and whether the chart finished loading it.
  void setExam(std::optional<DateTime> examDate, bool loaded);
  // What the legend says now, for the screen's tests.
  QString heading() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void render();

  std::optional<DateTime> examDate_;
  bool loaded_ = false;
  ThemedLabel* status_ = nullptr;
  QWidget* exam_ = nullptr;
  ThemedLabel* heading_ = nullptr;
  QList<ThemedLabel*> labels_;
  ThemedLabel* mobility_ = nullptr;
};

}  // namespace qiv
