/*
 * Draws one answer as a checkable tile: a rounded box, a mark at the side where reading starts and
 * the label wrapped beside it. The size methods and paintEvent have to agree on the space around
 * the label, so a change to the mark or a margin touches all of them. The checked state stays in
 * QAbstractButton and is read afresh on each paint.
 */
#include "presentation/features/interview/question_cards.h"

#include "presentation/features/interview/patient_blocks.h"

#include "core/utils/app_date.h"
#include "core/utils/digits.h"
#include "domain/interview/answer_input_rules.h"
#include "presentation/shared/dictation/dictation_field.h"
#include "uikit/components/motion.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qiv {

ChoiceTile::ChoiceTile(const QString& label, bool multi, QWidget* parent) : QAbstractButton(parent), multi_(multi) {
  setText(label);
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setAccessibleName(label);
}

void ChoiceTile::setTileIcon(std::optional<AppIconKind> icon) {
  icon_ = icon;
  update();
}

QSize ChoiceTile::minimumSizeHint() const { return {120, 56}; }

// Measures with the font a checked tile uses, so the label still fits once checked. 64 is the 50
// before the text plus the 14 after it.
QSize ChoiceTile::sizeHint() const {
  const QFontMetrics fm(patientFont(this, &OrvaneText::bodyStrong));
  return {std::max(120, fm.horizontalAdvance(text()) + 64), 56};
}

// At width 200 the label wraps within 136; 60 px of text then give a height of 88, while one short
// line stays at 56.
int ChoiceTile::heightForWidth(int width) const {
  const QFontMetrics fm(patientFont(this, &OrvaneText::bodyStrong));
  const QRect text = fm.boundingRect(QRect(0, 0, std::max(20, width - 64), 10000), Qt::TextWordWrap, this->text());
  return std::max(56, text.height() + 28);
}

void ChoiceTile::paintEvent(QPaintEvent*) {
  const auto c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  const bool on = isChecked();
  // Half of the 2.5 px border falls outside the box, so the inset of 1.5 keeps it within the
  // widget.
  const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
  p.setPen(QPen(on ? c.brand : c.lineSoft, on ? 2.5 : 1.2));
  p.setBrush(on ? c.brandTint : c.surface);
  p.drawRoundedRect(box, 14, 14);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const QRectF mark(rtl ? width() - 40 : 18, height() / 2.0 - 11, 22, 22);
  // The icon stands only for an unchecked single choice; once checked, the filled circle and its
  // tick take its place.
  if (!on && !multi_ && icon_) {
    paintAppIcon(p, *icon_, mark, c.inkMuted);
  } else {
    p.setPen(QPen(on ? c.brand : c.inkMuted, 2));
    p.setBrush(on ? c.brand : Qt::transparent);
    if (multi_) p.drawRoundedRect(mark.adjusted(2, 2, -2, -2), 4, 4);
    else p.drawEllipse(mark.adjusted(2, 2, -2, -2));
  }
  if (on) {
    p.setPen(QPen(c.onBrand, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(mark.left() + 6, mark.center().y());
    tick.lineTo(mark.left() + 10, mark.bottom() - 6);
    tick.lineTo(mark.right() - 5, mark.top() + 7);
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
  }
  QFont f = patientFont(this, on ? &OrvaneText::bodyStrong : &OrvaneText::body);
  p.setFont(f);
  p.setPen(c.ink);
  const QRectF textRect = rtl ? QRectF(14, 0, width() - 62, height()) : QRectF(50, 0, width() - 64, height());
  // The side is already chosen by rtl; AlignAbsolute stops Qt from mirroring it a second time.
  p.drawText(textRect, Qt::AlignVCenter | Qt::TextWordWrap | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute,
             text());
}

}  // namespace qiv
