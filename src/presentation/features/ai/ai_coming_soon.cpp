/*
 * Puts bilingual texts where an AI feature would stand, as a label suffix, a notice or a tinted
 * panel, and turns a caught AI exception into a notice. The language is read through AppDate::isFa
 * from the widget at hand, while aiSoonLabel is told it by its caller. The page wraps the panel
 * under a detail bar. On a language change the panel rewrites its own texts, which leaves the page
 * to renew just its window title.
 */
#include "presentation/features/ai/ai_coming_soon.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "domain/ai/ai_error.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace qiv {

QString aiSoonLabel(bool persian, const QString& label) {
  return label + (persian ? QStringLiteral(" (به‌زودی)") : QStringLiteral(" (coming soon)"));
}

void showAiComingSoon(QWidget* context) {
  showAppNotice(context, pick(AppDate::isFa(context), u"This AI feature is coming soon.",
                              u"این ابزار هوش مصنوعی به‌زودی می‌آید."));
}

// Taking an exception_ptr keeps the exception alive after its catch block has ended, so a
// coroutine can store the failure first and report it later.
void showAiErrorFeedback(QWidget* context, const std::exception_ptr& error) {
  showAppNotice(context, aiErrorMessage(AppDate::isFa(context), error));
}

AiComingSoonPanel::AiComingSoonPanel(bool compact, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("aiComingSoonPanel"));
  const int pad = compact ? 16 : 24;
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(pad, pad, pad, pad);
  row->setSpacing(12);
  row->addWidget(new ThemedIcon(AppIconKind::sparkle, compact ? 20 : 24, &OrvaneColors::brandOnTint), 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  title_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::brandOnTint);
  title_->setObjectName(QStringLiteral("aiComingSoonTitle"));
  line_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft);
  line_->setObjectName(QStringLiteral("aiComingSoonLine"));
  line_->setWordWrap(true);
  texts->addWidget(title_);
  texts->addWidget(line_);
  row->addLayout(texts, 1);
  // Both labels are created empty and get their texts here. The call has to follow their creation,
  // since retranslate() uses both pointers unchecked.
  retranslate();
}

QString AiComingSoonPanel::titleText() const { return title_->text(); }
QString AiComingSoonPanel::lineText() const { return line_->text(); }

void AiComingSoonPanel::retranslate() {
  const bool fa = AppDate::isFa(this);
  title_->setText(pick(fa, u"AI tools are coming soon", u"ابزارهای هوش مصنوعی به‌زودی"));
  line_->setText(withoutLoneLastWord(pick(
      fa,
      u"We're building new AI tools for Qiv. They arrive with an app update soon; everything else "
      u"works as usual.",
      u"ابزارهای تازهٔ هوش مصنوعی قیو در حال ساخت است و به‌زودی با یک به‌روزرسانی می‌رسد؛ بقیهٔ "
      u"بخش‌های برنامه مثل همیشه کار می‌کند.")));
}

void AiComingSoonPanel::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) retranslate();
  // The tint is looked up in paintEvent and not stored, so a repaint is enough to follow a new
  // palette.
  if (event->type() == QEvent::PaletteChange) update();
}

void AiComingSoonPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(OrvaneThemeX::mc(this).brandTint);
  p.drawRoundedRect(QRectF(rect()), 16, 16);
}

// Both titles are kept, so that a language change can swap them without asking the caller again.
AiComingSoonPage::AiComingSoonPage(QString title, QString titleFa, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), titleFa_(std::move(titleFa)) {
  setObjectName(QStringLiteral("aiComingSoonPage"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 0, 24, 0);
  outer->setSpacing(0);
  addDetailPageBar(this, outer, QStringLiteral("/ai"));
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 24, 0, 24);
  panel_ = new AiComingSoonPanel(false);
  panel_->setMaximumWidth(680);
  row->addStretch(1);
  // With stretches of 1, 100 and 1 the panel takes nearly the whole row until it reaches its
  // maximum. In a row 1000 wide it stops at 680 and the two sides share the other 320, about 160
  // each.
  row->addWidget(panel_, 100, Qt::AlignTop);
  row->addStretch(1);
  outer->addLayout(row);
  outer->addStretch(1);
  setWindowTitle(AppDate::isFa(this) ? titleFa_ : title_);
}

void AiComingSoonPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange) setWindowTitle(AppDate::isFa(this) ? titleFa_ : title_);
}

}  // namespace qiv
