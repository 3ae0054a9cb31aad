/*
 * Draws a turning arc and builds the loading pane and the busy bar. The animation runs only
 * between the show and hide events, so a hidden spinner asks for no repaints. Each step calls
 * update(), and paintEvent hands the current angle to paintSpinnerArc, which works with any
 * painter.
 */
#include "uikit/components/spinner.h"

#include <QVBoxLayout>

#include "uikit/theme/orvane_theme_x.h"

#include <QPainter>
#include <QProgressBar>
#include <QVariantAnimation>

namespace qiv {

Spinner::Spinner(int size, double strokeWidth, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), size_(size), stroke_(strokeWidth), color_(color), turn_(new QVariantAnimation(this)) {
  setFixedSize(size, size);
  // 0 and 360 degrees look the same, so the endless loop has no visible jump.
  turn_->setStartValue(0.0);
  turn_->setEndValue(360.0);
  turn_->setDuration(1000);
  turn_->setLoopCount(-1);
  connect(turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void Spinner::setColor(std::optional<QColor> color) {
  color_ = color;
  update();
}

void Spinner::showEvent(QShowEvent*) { turn_->start(); }
void Spinner::hideEvent(QHideEvent*) { turn_->stop(); }

void Spinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paintSpinnerArc(p, QRectF(rect()), turn_->currentValue().toDouble(), color_.value_or(OrvaneThemeX::mc(this).brand),
                  stroke_);
}

void paintSpinnerArc(QPainter& p, const QRectF& box, double degrees, const QColor& color, double strokeWidth) {
  p.save();
  p.setPen(QPen(color, strokeWidth, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // The pen is centred on its path, so half the stroke would fall outside the box: a stroke of 2
  // in a 20 px box draws an 18 px circle.
  const double inset = strokeWidth / 2;
  // drawArc counts in sixteenths of a degree, counter-clockwise, hence the minus: 90 degrees
  // become -1440.
  p.drawArc(box.adjusted(inset, inset, -inset, -inset), int(-degrees * 16), 270 * 16);
  p.restore();
}

QWidget* spinnerPane(int size, double strokeWidth) {
  auto* pane = new QWidget;
  auto* layout = new QVBoxLayout(pane);
  layout->addStretch(1);
  layout->addWidget(new Spinner(size, strokeWidth), 0, Qt::AlignCenter);
  layout->addStretch(1);
  return pane;
}

QProgressBar* busyStrip() {
  auto* bar = new QProgressBar;
  // An equal minimum and maximum of 0 puts QProgressBar in its busy state.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedHeight(2);
  QSizePolicy keep = bar->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  bar->setSizePolicy(keep);
  bar->hide();
  return bar;
}

}  // namespace qiv
