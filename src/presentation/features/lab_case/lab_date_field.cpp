/*
 * Paints a button that looks like an outlined text field, with a small label, a day text, an icon
 * and an optional error below. The setters store what paintEvent() draws, and the error also
 * changes the height that sizeHint() asks for, so the two share the same box height and error line
 * count.
 */
#include "presentation/features/lab_case/lab_date_field.h"

#include "uikit/theme/orvane_theme_x.h"

#include <QPainter>
#include <QPainterPath>

namespace qiv {

namespace {

constexpr int kBoxHeight = 56;
constexpr int kErrorLines = 3;

}  // namespace

LabDateField::LabDateField(AppIconKind icon, QWidget* parent) : QAbstractButton(parent), icon_(icon) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  watchTheme(this, [this] { update(); });
}

void LabDateField::setLabel(const QString& label) {
  label_ = label;
  setAccessibleName(label);
  update();
}

void LabDateField::setDayText(const QString& text) {
  day_ = text;
  setText(text);
  update();
}

// Whether an error is present changes the height, so the layout is told as well as the painter; an
// unchanged error skips both.
void LabDateField::setError(const std::optional<QString>& error) {
  if (error_ == error) return;
  error_ = error;
  updateGeometry();
  update();
}

// Room for all three error lines is kept however short the error is. With a line spacing of 16 the
// height goes from 56 to 56 + 4 + 48 = 108.
QSize LabDateField::sizeHint() const {
  int height = kBoxHeight;
  if (error_) height += 4 + fontMetrics().lineSpacing() * kErrorLines;
  return {240, height};
}

QRect LabDateField::boxRect() const { return QRect(1, 1, width() - 2, kBoxHeight - 2); }

void LabDateField::paintEvent(QPaintEvent*) {
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  const QRect box = boxRect();
  QPainterPath outline;
  // The half-pixel inset puts a 1 px line on whole pixels instead of blurring it over two.
  outline.addRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  // An error outranks focus for the colour, and either one widens the line to 2.
  const QColor border = error_ ? colors.danger : (hasFocus() ? colors.brand : colors.lineField);
  p.setPen(QPen(border, hasFocus() || error_ ? 2 : 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(outline);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QRect icon = rtl ? QRect(box.left() + 14, box.center().y() - 10, 20, 20)
                         : QRect(box.right() - 34, box.center().y() - 10, 20, 20);
  paintAppIcon(p, icon_, icon, isEnabled() ? colors.inkSoft : colors.inkFaint);
  // The 44 px inset is on the icon's side. At width 240, left to right, the box spans 1 to 238,
  // the icon starts at 204 and the text ends at 194.
  const QRect text = box.adjusted(rtl ? 44 : 16, 8, rtl ? -16 : -44, -8);
  // The side is already chosen from the direction, so AlignAbsolute stops Qt from mirroring it a
  // second time.
  const Qt::Alignment side = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
  QFont small = font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  p.setFont(small);
  p.setPen(error_ ? colors.danger : colors.inkMuted);
  p.drawText(text, side | Qt::AlignTop, label_);
  p.setFont(font());
  p.setPen(isEnabled() ? colors.ink : colors.inkMuted);
  p.drawText(text, side | Qt::AlignBottom, day_);
  if (error_) {
    const QRect under(box.left() + 12, box.bottom() + 4, box.width() - 24, fontMetrics().lineSpacing() * kErrorLines);
    p.setFont(small);
    p.setPen(colors.danger);
    p.drawText(under, side | Qt::AlignTop | Qt::TextWordWrap, *error_);
  }
}

}  // namespace qiv
