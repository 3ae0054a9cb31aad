/*
 * Draws a form field's box, label, icons and error line around a content widget it is given.
 * setError, setEmpty and setFieldEnabled store state and ask for a repaint; paintEvent then draws
 * everything but the error text, which is a DirectedText child in the column layout. The
 * constructor's margins and the painted positions rest on the same numbers, so they have to change
 * together. setOnTap has to come before setFieldEnabled for the hand cursor to appear, since the
 * cursor is picked there.
 */
#include "uikit/fields/field_frame.h"

#include "uikit/fields/text_direction.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace qiv {

namespace {
constexpr int kFrameLabelRoom = 8;
constexpr int kBoxHeight = 44;
}  // namespace

FieldFrame::FieldFrame(QWidget* content, const QString& label, std::optional<AppIconKind> prefix,
                       std::optional<AppIconKind> suffix, QWidget* parent)
    : QWidget(parent), content_(content), label_(label), prefix_(prefix), suffix_(suffix) {
  auto* column = new QVBoxLayout(this);
  // 13 of inset, then 20 of icon and 8 of gap: content starts at 41 beside an icon and at 13
  // without one.
  const int start = 13 + (prefix_ ? 28 : 0);
  const int end = 13 + (suffix_ ? 28 : 0);
  column->setContentsMargins(0, kFrameLabelRoom, 0, 0);
  column->setSpacing(4);
  auto* box = new QWidget(this);
  box->setFixedHeight(kBoxHeight);
  auto* row = new QVBoxLayout(box);
  row->setContentsMargins(start, 0, end, 0);
  if (content_) row->addWidget(content_);
  column->addWidget(box);
  errorText_ = new DirectedText({}, this);
  errorText_->hide();
  column->addWidget(errorText_);
  watchTheme(this, [this] {
    const auto t = OrvaneThemeX::of(this);
    // Giving a colour also keeps this font: DirectedText resets itself to the body font on a theme
    // change only while it has no colour.
    errorText_->setFontAndColor(t->font(t->text().small), t->colors().dangerDeep);
  });
}

QRect FieldFrame::boxRect() const { return QRect(0, kFrameLabelRoom, width(), kBoxHeight); }

void FieldFrame::setError(const std::optional<QString>& error, int maxLines) {
  error_ = error && !error->isEmpty() ? error : std::nullopt;
  errorText_->setMaxLines(maxLines);
  errorText_->setText(error_.value_or(QString()));
  errorText_->setVisible(error_.has_value());
  update();
}

int FieldFrame::errorLines() const { return error_ ? errorText_->lineCount(std::max(100, errorText_->width())) : 0; }

void FieldFrame::setEmpty(bool empty) {
  empty_ = empty;
  update();
}

void FieldFrame::setFieldEnabled(bool enabled) {
  enabled_ = enabled;
  if (content_) content_->setEnabled(enabled);
  setCursor(enabled && onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void FieldFrame::mouseReleaseEvent(QMouseEvent* event) {
  // The box alone reacts, not the label room above it or the error line below; a press dragged out
  // of the box before release does nothing.
  if (enabled_ && onTap_ && event->button() == Qt::LeftButton && boxRect().contains(event->position().toPoint()))
    onTap_();
}

void FieldFrame::paintEvent(QPaintEvent*) {
  const auto theme = OrvaneThemeX::of(this);
  const auto& c = theme->colors();
  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  const bool error = error_.has_value();
  const double w = error ? 1.5 : 1;
  const QRectF box = QRectF(boxRect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
  p.setPen(QPen(error ? c.danger : c.lineField, w));
  p.setBrush(enabled_ ? c.surface : c.surfaceSunken);
  p.drawRoundedRect(box, 12, 12);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // Mirrors a rectangle laid out from the left: at width 300 the prefix at x 13, 20 wide, lands at
  // 267 in right-to-left.
  const auto visual = [&](QRect r) { return QStyle::visualRect(rtl ? Qt::RightToLeft : Qt::LeftToRight, rect(), r); };
  const QColor iconColor = enabled_ ? c.inkSoft : c.inkFaint;
  const int midY = boxRect().center().y();
  if (prefix_) paintAppIcon(p, *prefix_, visual(QRect(13, midY - 10, 20, 20)), iconColor);
  if (suffix_) paintAppIcon(p, *suffix_, visual(QRect(width() - 13 - 20, midY - 10, 20, 20)), iconColor);
  if (label_.isEmpty()) return;
  const int start = 13 + (prefix_ ? 28 : 0);
  if (empty_) {
    p.setFont(theme->font(theme->text().body));
    p.setPen(c.inkMuted);
    p.drawText(visual(QRect(start, boxRect().top(), width() - start - 13, kBoxHeight)),
               Qt::AlignVCenter | Qt::AlignLeading, label_);
    return;
  }
  const QFont font = theme->font(theme->text().small);
  const QFontMetrics fm(font);
  const int tw = fm.horizontalAdvance(label_);
  // Centred on the box's top edge: a font height of 16 spans y 0 to 16, just what kFrameLabelRoom
  // allows. The fill then hides the border behind the text, with 4 to spare on each side.
  const QRect labelRect = visual(QRect(13 - 4, boxRect().top() - fm.height() / 2, tw + 8, fm.height()));
  p.fillRect(labelRect, c.surface);
  p.setFont(font);
  p.setPen(error ? c.dangerDeep : c.inkMuted);
  p.drawText(labelRect, Qt::AlignCenter, label_);
}

}  // namespace qiv
