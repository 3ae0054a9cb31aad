#pragma once

#include <QWidget>

namespace qiv {

// A thin rounded bar of a plan's progress: the brand colour, the success
// colour once full; it fills from the reading side.
class PlanProgressBar : public QWidget {
 public:
  explicit PlanProgressBar(QWidget* parent = nullptr);
  void setValue(double value);
  double value() const { return value_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double value_ = 0;
};

}  // namespace qiv
