/*
 * Builds the pieces of a step-by-step form: a modal question about unsaved typing, a step counter
 * over a thin painted bar, a frame that stacks a heading, a subtitle and controls, and a card that
 * runs a callback on a click or a key. askToDropTyping suspends its coroutine until the dialog
 * ends and answers true for an accepted dialog alone. The frame and the card show the texts they
 * are given; the dialog and the counter choose between Persian and English with authIsFa and write
 * their texts again through one method each.
 */
#include "presentation/features/onboarding/setup_wizard_parts.h"

#include "core/utils/digits.h"
#include "presentation/features/auth/auth_texts.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace qiv {

namespace {

// The question of askToDropTyping, in the language of the screen it was
// opened from while it is open.
class DropTypingDialog : public QDialog {
 public:
  explicit DropTypingDialog(QWidget* page) : QDialog(page) {
    // askToDropTyping looks for this name under the page to tell that a question is already open,
    // so the two strings must stay equal.
    setObjectName(QStringLiteral("setup:dropTyping"));
    setModal(true);
    setMinimumWidth(440);
    applyDialogLook(this);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 20, 24, 20);
    v->setSpacing(12);
    title_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink, this);
    v->addWidget(title_);
    text_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft, this);
    text_->setWordWrap(true);
    v->addWidget(text_);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    stay_ = new OrvaneButton(
        OrvaneButton::Variant::text, QString(), [this] { reject(); }, std::nullopt, this);
    stay_->setObjectName(QStringLiteral("setup:keepTyping"));
    row->addWidget(stay_);
    drop_ = new PrimaryButton(
        QString(), [this] { accept(); }, std::nullopt, false, this);
    drop_->setObjectName(QStringLiteral("setup:dropTypingGo"));
    row->addWidget(drop_);
    v->addLayout(row);
    followScreen(this, page);
    // The labels and buttons were built with empty texts; this fills them, and it needs all four
    // to exist.
    retranslate();
    // Stay is where the keyboard rests: a stray Enter or Space keeps the work.
    stay_->setFocus();
  }

 protected:
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::LocaleChange) retranslate();
    QDialog::changeEvent(event);
  }

 private:
  void retranslate() {
    const bool fa = authIsFa(this);
    title_->setText(pickText(fa, QStringLiteral("Lose what you typed?"),
                             QStringLiteral("آنچه نوشته‌اید از دست برود؟")));
    text_->setText(pickText(
        fa,
        QStringLiteral("What you typed on this page is not saved yet. If you go on, it is gone and you type it again "
                       "next time."),
        QStringLiteral(
            "آنچه در این صفحه نوشته‌اید هنوز ذخیره نشده است. اگر ادامه دهید، از دست "
            "می‌رود و دفعهٔ بعد باید دوباره بنویسید.")));
    stay_->setText(pickText(fa, QStringLiteral("Stay"), QStringLiteral("ماندن")));
    drop_->setText(pickText(fa, QStringLiteral("Lose it and go on"), QStringLiteral("از دست برود و ادامه")));
  }

  ThemedLabel* title_;
  ThemedLabel* text_;
  OrvaneButton* stay_;
  OrvaneButton* drop_;
};

}  // namespace

QCoro::Task<bool> askToDropTyping(QWidget* page) {
  // A second request while a dialog still hangs under the page gets false at once, which a caller
  // reads as "do not leave"; the first question stays the one that decides.
  if (page->findChild<QDialog*>(QStringLiteral("setup:dropTyping"))) co_return false;
  // The page owns the dialog and may be destroyed while the coroutine waits. The QPointer is null
  // by then, so the deletion below is skipped instead of touching a dead object.
  QPointer<QDialog> dialog = new DropTypingDialog(page);
  QDialog* d = dialog.data();
  // open() returns at once and runs no event loop of its own; the waiting happens in dialogEnd.
  dialog->open();
  const int result = co_await dialogEnd(d);
  // A closed dialog left under the page would still be found by name and block every later
  // question.
  if (dialog) dialog->deleteLater();
  co_return result == QDialog::Accepted;
}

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
  // Steps count from zero inside and from one on screen: step_ 0 with count_ 2 reads "Step 1 of
  // 2".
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
  // The track takes the bottom 4 pixels, inside the layout's bottom margin of 10, so 6 pixels stay
  // free under the label.
  const QRectF track(0, height() - 4, width(), 4);
  p.setPen(Qt::NoPen);
  p.setBrush(c.lineSoft);
  p.drawRoundedRect(track, 2, 2);
  QRectF bar = track;
  // With two steps the first fills half: a 300 pixel track gets a bar of 150.
  bar.setWidth(track.width() * fill());
  // Right to left, the shortened bar is pushed to the right edge so that it grows towards the
  // left.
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
  // A hidden label takes no room in the layout, so an empty subtitle leaves no 6 pixel gap.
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
  // The chevron points where reading leads: left in Persian, right otherwise. It is chosen once,
  // from the parent's language when there is a parent.
  row->addWidget(new ThemedIcon(authIsFa(parent ? parent : this) ? AppIconKind::chevronLeft : AppIconKind::chevronRight,
                                20, &OrvaneColors::inkMuted, this),
                 0, Qt::AlignVCenter);
}

void SetupOptionTile::tap() {
  // tap() is public and can be called on a disabled card, so it checks for itself; calling an
  // empty std::function would throw.
  if (isEnabled() && onTap_) onTap_();
}

void SetupOptionTile::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the card is no tap, so a press can be called off by dragging away.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
  QWidget::mouseReleaseEvent(event);
}

void SetupOptionTile::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    tap();
    // Without the base call the event stays accepted, so the same Enter does not go on to a parent
    // widget.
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
  // The half pixel inset keeps the one pixel outline wholly inside the widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  if (!isEnabled()) p.fillRect(rect(), QColor(c.surface.red(), c.surface.green(), c.surface.blue(), 120));
}

}  // namespace qiv
