/*
 * Builds a row from an icon and one or two texts, and turns clicks and key presses into tapped()
 * while the row is tappable. Fonts and colours are applied in restyle, which the theme watch and
 * setColorRole run, so both go through one place. paintEvent adds just the wash behind the child
 * widgets.
 */
#include "presentation/features/treatment_plan/plan_sheet_row.h"

#include "uikit/fields/text_direction.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace qiv {

PlanSheetRow::PlanSheetRow(AppIconKind icon, const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent), icon_(icon), title_(title), subtitle_(subtitle) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 10, 8, 10);
  row->setSpacing(16);
  iconLabel_ = new QLabel(this);
  iconLabel_->setFixedSize(22, 22);
  row->addWidget(iconLabel_, 0, subtitle.isEmpty() ? Qt::AlignVCenter : Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  titleText_ = new DirectedText(title, this);
  titleText_->setLayoutDirectionOverride(true);
  // The Ignored width policy keeps a long title from widening the sheet: the text takes the width
  // the layout has left.
  titleText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  texts->addWidget(titleText_);
  if (!subtitle.isEmpty()) {
    subtitleText_ = new DirectedText(subtitle, this);
    subtitleText_->setLayoutDirectionOverride(true);
    subtitleText_->setMaxLines(1);
    subtitleText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(subtitleText_);
  }
  row->addLayout(texts, 1);
  setAccessibleName(subtitle.isEmpty() ? title : title + QStringLiteral(", ") + subtitle);
  watchTheme(this, [this] { restyle(); });
}

void PlanSheetRow::restyle() {
  const auto theme = OrvaneThemeX::of(this);
  const OrvaneColors c = theme->colors();
  iconLabel_->setPixmap(appIconPixmap(icon_, 22, c.*role_));
  titleText_->setFontAndColor(theme->font(theme->text().bodyStrong), c.*role_);
  // The second text exists only when the constructor got a non-empty subtitle, hence the null
  // check here and in setSubtitleLines.
  if (subtitleText_) subtitleText_->setFontAndColor(theme->font(theme->text().small), c.inkSoft);
  update();
}

void PlanSheetRow::setTappable(bool tappable) {
  tappable_ = tappable;
  setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // A row that is not tappable also leaves the tab order.
  setFocusPolicy(tappable ? Qt::StrongFocus : Qt::NoFocus);
  update();
}

void PlanSheetRow::setSubtitleLines(int lines) {
  if (subtitleText_) subtitleText_->setMaxLines(lines);
}

void PlanSheetRow::setColorRole(QColor OrvaneColors::*role) {
  role_ = role;
  restyle();
}

void PlanSheetRow::paintEvent(QPaintEvent*) {
  // Keyboard focus gets the same wash as the mouse, so the row that Enter or Space would trigger
  // can be seen.
  if (!tappable_ || !(hovered_ || hasFocus())) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(OrvaneThemeX::mc(this).hover);
  p.drawRoundedRect(QRectF(rect()), 10, 10);
}

void PlanSheetRow::mouseReleaseEvent(QMouseEvent* event) {
  // Dragging off the row before letting go cancels the tap.
  if (tappable_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT tapped();
  QWidget::mouseReleaseEvent(event);
}

void PlanSheetRow::keyPressEvent(QKeyEvent* event) {
  // Qt reports the main Return key and the keypad's Enter as different keys. A handled key skips
  // the base class, which would ignore the event and pass it on to the parent.
  if (tappable_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
    Q_EMIT tapped();
    return;
  }
  QWidget::keyPressEvent(event);
}

void PlanSheetRow::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QWidget::enterEvent(event);
}

void PlanSheetRow::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QWidget::leaveEvent(event);
}

}  // namespace qiv
