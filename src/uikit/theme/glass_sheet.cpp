#include "uikit/theme/glass_sheet.h"

#include "uikit/components/dialog_end.h"
#include "uikit/theme/backdrop_blur.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace qiv {

GlassSheet::GlassSheet(QWidget* parent, const GlassSheetOptions& options)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), options_(options) {
  setAttribute(Qt::WA_TranslucentBackground);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  // The handle (8 from the top, 4 high) sits above the content.
  layout->setContentsMargins(0, 20, 0, 0);
  layout->setSpacing(0);
  watchTheme(this, [this] { update(); });
}

void GlassSheet::setContent(QWidget* content) {
  if (content_) content_->deleteLater();
  content_ = content;
  if (content_) static_cast<QVBoxLayout*>(layout())->addWidget(content_, 1);
}

void GlassSheet::pop(const QVariant& result) {
  if (answered_) return;
  result_ = result;
  accept();
}

void GlassSheet::done(int r) {
  // A sheet answers once: the awaiting caller has resumed on the first
  // answer, and a late one (a save that ends after the sheet was dismissed)
  // must neither change the result nor announce the end again.
  if (answered_) return;
  answered_ = true;
  QDialog::done(r);
}

void GlassSheet::place() {
  QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
  if (!host) return;
  const QRect area = host->geometry();
  const int height = options_.isScrollControlled ? area.height() : std::min(sizeHint().height(), area.height());
  setGeometry(area.x(), area.bottom() + 1 - height + dragOffset_, area.width(), height);
}

void GlassSheet::paintEvent(QPaintEvent*) {
  const auto theme = OrvaneThemeX::of(this);
  const auto& glass = theme->glass();
  const auto& scheme = theme->scheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  const QRectF r = rect();
  const double radius = 24;
  shape.moveTo(r.left(), r.bottom());
  shape.lineTo(r.left(), r.top() + radius);
  shape.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
  shape.lineTo(r.right() - radius, r.top());
  shape.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
  shape.lineTo(r.right(), r.bottom());
  shape.closeSubpath();
  if (glass.enabled) {
    // The window below the sheet, blurred 24 by 24, shows through the
    // translucent fill.
    if (QWidget* host = parentWidget() ? parentWidget()->window() : nullptr) {
      const QRect area(host->mapFromGlobal(mapToGlobal(QPoint())), size());
      const QImage backdrop = BackdropBlur::capture(host, area, 24);
      if (!backdrop.isNull()) {
        p.save();
        p.setClipPath(shape);
        p.drawImage(QPointF(0, 0), backdrop);
        p.restore();
      }
    }
    p.fillPath(shape, withAlphaF(scheme.surface, 0.82));
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, glass.fillStart);
    g.setColorAt(1, glass.fillEnd);
    p.fillPath(shape, g);
    p.setPen(QPen(glass.borderColor, 1));
    p.drawPath(shape);
  } else {
    p.fillPath(shape, scheme.surfaceContainerHighest.isValid() ? scheme.surfaceContainerHighest : scheme.surface);
  }
  const QRectF handle(r.center().x() - 18, 8, 36, 4);
  p.setPen(Qt::NoPen);
  p.setBrush(withAlphaF(scheme.onSurfaceVariant, 0.4));
  p.drawRoundedRect(handle, 2, 2);
}

void GlassSheet::mousePressEvent(QMouseEvent* event) {
  dragging_ = true;
  pressY_ = lastY_ = event->globalPosition().y();
  lastTime_ = event->timestamp();
  velocity_ = 0;
  QDialog::mousePressEvent(event);
}

void GlassSheet::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  const double y = event->globalPosition().y();
  const quint64 t = event->timestamp();
  if (t > lastTime_) velocity_ = (y - lastY_) * 1000.0 / double(t - lastTime_);
  lastY_ = y;
  lastTime_ = t;
  if (options_.enableDrag) {
    dragOffset_ = std::max(0, int(y - pressY_));
    place();
  }
}

void GlassSheet::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_) return;
  dragging_ = false;
  const bool fling = velocity_ > kFlingVelocity;
  const bool draggedFar = options_.enableDrag && dragOffset_ > height() / 2;
  dragOffset_ = 0;
  if (fling || draggedFar) {
    reject();
    return;
  }
  place();
  QDialog::mouseReleaseEvent(event);
}

void followScreen(QWidget* window, const QWidget* screen) {
  if (!window || !screen) return;
  window->setLocale(screen->locale());
  window->setLayoutDirection(screen->layoutDirection());
}

QCoro::Task<QVariant> showGlassModalSheet(QWidget* parent, std::function<QWidget*(GlassSheet*)> builder,
                                          GlassSheetOptions options) {
  // Deleted once the wait is over: the result is read from it.
  QPointer<GlassSheet> sheet = new GlassSheet(parent, options);
  sheet->setContent(builder ? builder(sheet) : nullptr);
  sheet->place();
  sheet->open();
  co_await dialogEnd(sheet);
  QVariant result;
  if (sheet) {
    result = sheet->result();
    sheet->deleteLater();
  }
  co_return result;
}

}  // namespace qiv
