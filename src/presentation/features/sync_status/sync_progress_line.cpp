/*
 * Paints a thin bar: a fill for a known share, a moving segment while the share is unknown, or a
 * flat wash at a flash opacity. New values, flashes and show or hide events go through animate(),
 * which alone starts and stops the timer that advances phase_.
 */
#include "presentation/features/sync_status/sync_progress_line.h"

#include "data/sync/sync_snapshot.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace qiv {

SyncProgressLine::SyncProgressLine(int height, QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
  setFixedHeight(height);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  timer_->setInterval(16);
  connect(timer_, &QTimer::timeout, this, [this] {
    phase_ = std::fmod(phase_ + 0.012, 1.0);
    update();
  });
}

std::optional<double> SyncProgressLine::valueOf(const SyncSnapshot& s) {
  // 3 of 4 uploads gives 0.75; a total below 1 falls through to the pull.
  if (s.uploadTotal >= 1) return std::clamp(double(s.uploadDone) / s.uploadTotal, 0.0, 1.0);
  if (!s.progress || (*s.progress <= 0 && s.tablesDone == 0)) return std::nullopt;
  return std::clamp(*s.progress, 0.0, 1.0);
}

void SyncProgressLine::setValue(std::optional<double> value) {
  value_ = value;
  animate();
  update();
}

void SyncProgressLine::setTrackShown(bool shown) {
  track_ = shown;
  update();
}

void SyncProgressLine::setFlash(std::optional<double> opacity) {
  flash_ = opacity;
  animate();
  update();
}

void SyncProgressLine::animate() {
  // Ticks are needed only for a visible moving segment; a known share, a flash or a hidden line
  // stops them.
  const bool moving = !value_ && !flash_ && isVisible();
  if (moving && !timer_->isActive()) timer_->start();
  if (!moving) timer_->stop();
}

void SyncProgressLine::showEvent(QShowEvent*) { animate(); }
void SyncProgressLine::hideEvent(QHideEvent*) { animate(); }

void SyncProgressLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const OrvaneColors c = OrvaneThemeX::mc(this);
  const QRectF r(rect());
  if (flash_) {
    p.setOpacity(std::clamp(*flash_, 0.0, 1.0));
    p.fillRect(r, c.brand);
    return;
  }
  if (track_) p.fillRect(r, withAlphaF(c.brand, 0.16));
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  QRectF bar;
  if (value_) {
    bar = QRectF(0, 0, r.width() * *value_, r.height());
  } else {
    // A segment a third of the width that runs across and wraps.
    const double w = r.width() / 3;
    // At width 300 the segment is 100 wide and x runs from -100 to 300, so the wrap happens out of
    // sight.
    bar = QRectF(-w + (r.width() + w) * phase_, 0, w, r.height());
  }
  // Mirrors the bar: 0 to 90 of 300 becomes 210 to 300.
  if (rtl) bar.moveLeft(r.width() - bar.right());
  p.fillRect(bar.intersected(r), c.brand);
}

}  // namespace qiv
