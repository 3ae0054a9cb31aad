#include "presentation/features/onboarding/setup_wizard_parts.h"

#include "core/utils/digits.h"
#include "presentation/features/auth/auth_texts.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qiv {

SetupWizardProgress::SetupWizardProgress(int step, int count, QWidget* parent)
    : QWidget(parent), step_(step), count_(count) {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 10);
  label_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft, this);
  label_->setAlignment(Qt::AlignCenter);
  v->addWidget(label_);
  setStep(step);
}

QString SetupWizardProgress::label() const {
  const bool fa = authIsFa(this);
  const QString one = QString::number(step_ + 1), all = QString::number(count_);
  return fa ? QStringLiteral("گام ") + faDigits(one) + QStringLiteral(" از ") + faDigits(all)
            : QStringLiteral("Step ") + one + QStringLiteral(" of ") + all;
}

void SetupWizardProgress::setStep(int step) {
  step_ = step;
  label_->setText(label());
  update();
}

void SetupWizardProgress::paintEvent(QPaintEvent*) {
  const auto c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track(0, height() - 4, width(), 4);
  p.setPen(Qt::NoPen);
  p.setBrush(c.lineSoft);
  p.drawRoundedRect(track, 2, 2);
  QRectF bar = track;
  bar.setWidth(track.width() * fill());
  if (layoutDirection() == Qt::RightToLeft) bar.moveRight(track.right());
  p.setBrush(c.brand);
  p.drawRoundedRect(bar, 2, 2);
}

SetupStepFrame::SetupStepFrame(const QString& title, const QString& subtitle, QWidget* parent) : QWidget(parent) {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  auto* heading = new ThemedLabel(title, &OrvaneText::title, &OrvaneColors::ink, this);
  heading->setWordWrap(true);
  v->addWidget(heading);
  subtitle_ = new ThemedLabel(subtitle, &OrvaneText::body, &OrvaneColors::inkMuted, this);
  subtitle_->setWordWrap(true);
  subtitle_->setContentsMargins(0, 6, 0, 0);
  subtitle_->setVisible(!subtitle.isEmpty());
  v->addWidget(subtitle_);
  v->addSpacing(16);
  children_ = new QVBoxLayout;
  children_->setSpacing(0);
  v->addLayout(children_);
}

void SetupStepFrame::addChild(QWidget* child) { children_->addWidget(child); }

void SetupStepFrame::setSubtitle(const QString& subtitle) {
  subtitle_->setText(subtitle);
  subtitle_->setVisible(!subtitle.isEmpty());
}

SetupOptionTile::SetupOptionTile(AppIconKind icon, const QString& title, const QString& subtitle,
                                 std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)) {
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(title);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 14, 16, 14);
  row->setSpacing(14);
  row->addWidget(new ThemedIcon(icon, 24, &OrvaneColors::brand, this), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* t = new ThemedLabel(title, &OrvaneText::bodyStrong, &OrvaneColors::ink, this);
  t->setWordWrap(true);
  texts->addWidget(t);
  auto* s = new ThemedLabel(subtitle, &OrvaneText::small, &OrvaneColors::inkMuted, this);
  s->setWordWrap(true);
  texts->addWidget(s);
  row->addLayout(texts, 1);
  row->addWidget(new ThemedIcon(authIsFa(parent ? parent : this) ? AppIconKind::chevronLeft : AppIconKind::chevronRight,
                                20, &OrvaneColors::inkMuted, this),
                 0, Qt::AlignVCenter);
}

void SetupOptionTile::tap() {
  if (isEnabled() && onTap_) onTap_();
}

void SetupOptionTile::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
  QWidget::mouseReleaseEvent(event);
}

void SetupOptionTile::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    tap();
    return;
  }
  QWidget::keyPressEvent(event);
}

void SetupOptionTile::paintEvent(QPaintEvent*) {
  const auto c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(hasFocus() ? c.brand : c.line, 1));
  p.setBrush(c.surface);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  if (!isEnabled()) p.fillRect(rect(), QColor(c.surface.red(), c.surface.green(), c.surface.blue(), 120));
}

}  // namespace qiv
