/*
 * Paints a day's visits as fixed-height rows of one widget and turns clicks and keys into the
 * opened signal. Painting, hit testing and the size hint all work from kTileHeight, so a row's
 * place is its index times that height. setVisits stores the visits with a callback, and tileAt
 * runs the callback the first time a row is needed and keeps the answer. Mouse and keyboard move
 * the same current row, which is tinted only while the widget has focus.
 */
#include "presentation/features/schedule/week_day_tiles.h"

#include "uikit/icons/app_icon.h"
#include "uikit/lists/card_paint.h"
#include "uikit/theme/orvane_theme.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

namespace qiv {

WeekDayTiles::WeekDayTiles(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("week-day-tiles"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
}

// The current row is kept by position, not by visit: row 4 becomes 2 when three visits arrive, and
// -1 when none do. Forgetting the pressed row stops a release after the swap from opening a visit
// that was never pressed.
void WeekDayTiles::setVisits(QList<Appointment> visits, Describe describe) {
  const bool resized = visits.size() != visits_.size();
  visits_ = std::move(visits);
  describe_ = std::move(describe);
  // One empty slot per visit, because tileAt indexes both lists with the same row. This also drops
  // the old descriptions.
  tiles_ = QList<std::optional<Tile>>(visits_.size());
  if (current_ >= visits_.size()) current_ = int(visits_.size()) - 1;
  pressed_ = -1;
  if (resized) updateGeometry();
  update();
}

QSize WeekDayTiles::sizeHint() const { return {320, int(visits_.size()) * kTileHeight}; }

// The row must be within the list, as nothing here checks it. Without a callback the row gets a
// blank tile.
const WeekDayTiles::Tile& WeekDayTiles::tileAt(int row) const {
  std::optional<Tile>& tile = tiles_[row];
  if (!tile) tile = describe_ ? describe_(visits_[row]) : Tile{};
  return *tile;
}

QRect WeekDayTiles::tileRect(const QString& appointmentId) const {
  for (int i = 0; i < visits_.size(); ++i)
    if (visits_[i].id == appointmentId) return {0, i * kTileHeight, width(), kTileHeight};
  return {};
}

int WeekDayTiles::rowAt(const QPoint& p) const {
  // Division rounds toward zero, so y = -10 also gives row 0; the sign test below is what rejects
  // it. With a height of 56, y = 130 gives row 2.
  const int row = p.y() / kTileHeight;
  return p.y() >= 0 && row < visits_.size() ? row : -1;
}

void WeekDayTiles::setCurrent(int row) {
  current_ = row;
  update();
}

void WeekDayTiles::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : -1;
  if (pressed_ >= 0) setCurrent(pressed_);
  event->accept();
}

void WeekDayTiles::mouseReleaseEvent(QMouseEvent* event) {
  const int row = rowAt(event->position().toPoint());
  // The press is forgotten on any release, and a visit opens only if the button goes up on the row
  // where it went down, so sliding off cancels.
  const int pressed = std::exchange(pressed_, -1);
  if (event->button() == Qt::LeftButton && row >= 0 && row == pressed) Q_EMIT opened(visits_[row]);
}

void WeekDayTiles::keyPressEvent(QKeyEvent* event) {
  if (visits_.isEmpty()) return QWidget::keyPressEvent(event);
  switch (event->key()) {
    // From -1, with no current row, both Down and Up land on row 0; at either end the row stays
    // put.
    case Qt::Key_Down: return setCurrent(std::min<int>(current_ + 1, int(visits_.size()) - 1));
    case Qt::Key_Up: return setCurrent(std::max(current_ - 1, 0));
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (current_ >= 0) Q_EMIT opened(visits_[current_]);
      return;
    default: QWidget::keyPressEvent(event);
  }
}

void WeekDayTiles::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LayoutDirectionChange) update();
}

void WeekDayTiles::paintEvent(QPaintEvent* event) {
  if (visits_.isEmpty()) return;
  const auto theme = OrvaneThemeX::of(this);
  const OrvaneColors& c = theme->colors();
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Texts are laid out in the interface's direction, whatever script they begin with.
  p.setLayoutDirection(layoutDirection());
  const QFont nameFont = OrvaneThemeX::font(this, &OrvaneText::bodyStrong);
  const QFont lineFont = OrvaneThemeX::font(this, &OrvaneText::small);
  const QFontMetrics nameFm(nameFont), lineFm(lineFont);
  // Only rows touching the exposed area are described and drawn: an area from y = 100 to 300 gives
  // rows 1 to 5.
  const int first = std::max(0, event->rect().top() / kTileHeight);
  const int last = std::min<int>(int(visits_.size()) - 1, event->rect().bottom() / kTileHeight);
  const int w = width();
  // Mirrors a box measured from the start edge in a right-to-left interface.
  const auto place = [rtl, w](QRect r) { return rtl ? QRect(w - r.x() - r.width(), r.y(), r.width(), r.height()) : r; };
  for (int i = first; i <= last; ++i) {
    const Tile& t = tileAt(i);
    const int top = i * kTileHeight;
    paintCard(p, QRect(0, top + 2, w, kTileHeight - 4), 8, i == current_ && hasFocus() ? c.brandTint : c.surface,
              Qt::transparent);
    p.fillRect(place(QRect(6, top + 12, 4, kTileHeight - 24)), t.bar);
    p.setPen(c.inkMuted);
    p.setFont(lineFont);
    const ShapedText& time = lines_.shaped(lineFont, t.time, w / 3.0);
    const int timeW = int(std::ceil(time.advance)) + 4;
    ShapedTextCache::draw(p, place(QRect(16, top, timeW, kTileHeight)), rtl, time);
    // The status chip at the far end.
    const ShapedText& status = lines_.shaped(lineFont, t.status, w / 3.0);
    // The 16 added here is the padding of 8 on each side that the text is inset by below. That
    // inset is symmetric, so the mirrored chip needs no second mirroring.
    const int chipW = int(std::ceil(status.advance)) + 16;
    const QRect chip = place(QRect(w - chipW - 10, top + (kTileHeight - 22) / 2, chipW, 22));
    QColor chipFill = t.statusColour;
    chipFill.setAlphaF(0.16);
    paintCard(p, chip, 11, chipFill, Qt::transparent);
    p.setPen(t.statusColour);
    ShapedTextCache::draw(p, chip.adjusted(8, 0, -8, 0), rtl, status);
    const int textX = 16 + timeW + 8;
    // The name gets what is left between time and chip: width 320, timeW 40 and chipW 67 give
    // textX 64 and textW 169. A narrow widget would go negative, hence the floor of 0.
    const int textW = std::max(0, w - chipW - 20 - textX);
    p.setPen(c.ink);
    p.setFont(nameFont);
    ShapedTextCache::draw(p, place(QRect(textX, top + 8, textW, nameFm.height())), rtl,
                          names_.shaped(nameFont, t.name, textW));
    // The confirmation dot, then chair and provider on one line.
    const int lineTop = top + 8 + nameFm.height() + 2;
    paintDisc(p, place(QRect(textX, lineTop + (lineFm.height() - 8) / 2, 8, 8)), t.confirmation);
    // The dot and its gap take 14 from the start, and a recurring mark takes another 18: its own
    // 14 and a gap of 4. A textW of 169 leaves the subtitle 155, or 137 with the mark.
    int subW = std::max(0, textW - 14);
    if (t.recurring) {
      const QRect mark = place(QRect(textX + textW - 14, lineTop + (lineFm.height() - 14) / 2, 14, 14));
      p.drawPixmap(mark, appIconPixmap(AppIconKind::repeat, 14, c.inkMuted, devicePixelRatioF()));
      subW = std::max(0, subW - 18);
    }
    p.setPen(c.inkMuted);
    p.setFont(lineFont);
    ShapedTextCache::draw(p, place(QRect(textX + 14, lineTop, subW, lineFm.height())), rtl,
                          lines_.shaped(lineFont, t.subtitle, subW));
  }
}

}  // namespace qiv
