#include "uikit/theme/orvane_style.h"

#include "uikit/theme/orvane_theme_x.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QPainter>
#include <QStyleOption>
#include <algorithm>

namespace qiv {

void paintThemeCheckBox(QPainter& p, const QRectF& area, Qt::CheckState state, const OrvaneColors& c, bool enabled) {
  // A square in the middle of the room the style gives the box.
  const qreal side = std::min(area.width(), area.height());
  const QRectF b(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
  const bool on = state != Qt::Unchecked;
  const QColor ink = enabled ? c.brand : c.inkFaint;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(on ? ink : (enabled ? c.inkMuted : c.inkFaint), 1.5));
  p.setBrush(on ? ink : c.surface);
  p.drawRoundedRect(b.adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
  if (on) {
    p.setPen(QPen(c.onBrand, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (state == Qt::PartiallyChecked) {
      p.drawLine(QPointF(b.left() + b.width() * 0.28, b.center().y()),
                 QPointF(b.right() - b.width() * 0.28, b.center().y()));
    } else {
      const QPointF mark[] = {{b.left() + b.width() * 0.26, b.top() + b.height() * 0.52},
                              {b.left() + b.width() * 0.43, b.top() + b.height() * 0.69},
                              {b.left() + b.width() * 0.75, b.top() + b.height() * 0.33}};
      p.drawPolyline(mark, 3);
    }
  }
  p.restore();
}

OrvaneStyle::OrvaneStyle() = default;

void OrvaneStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
  // The check of an item view's row comes here through the base style too.
  if (element == PE_IndicatorCheckBox && option && painter) {
    const Qt::CheckState state = (option->state & State_NoChange) ? Qt::PartiallyChecked
                                 : (option->state & State_On)     ? Qt::Checked
                                                                  : Qt::Unchecked;
    paintThemeCheckBox(*painter, QRectF(option->rect), state, OrvaneThemeX::mc(widget),
                       bool(option->state & State_Enabled));
    return;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

namespace {

bool takesWheelOnlyWithFocus(const QObject* object) {
  return qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSpinBox*>(object);
}

}  // namespace

void OrvaneStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  if (!takesWheelOnlyWithFocus(widget)) return;
  // Qt's own policy for both gives the focus to a wheel turned over them.
  if (widget->focusPolicy() == Qt::WheelFocus) widget->setFocusPolicy(Qt::StrongFocus);
  widget->installEventFilter(this);
}

void OrvaneStyle::unpolish(QWidget* widget) {
  if (takesWheelOnlyWithFocus(widget)) widget->removeEventFilter(this);
  QProxyStyle::unpolish(widget);
}

bool OrvaneStyle::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel && takesWheelOnlyWithFocus(watched) &&
      !static_cast<QWidget*>(watched)->hasFocus()) {
    // Ignored, it goes on to the parents: the form under it scrolls.
    event->ignore();
    return true;
  }
  return QProxyStyle::eventFilter(watched, event);
}

}  // namespace qiv
