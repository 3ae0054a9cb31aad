/*
 * Builds the shell that the account pages share and lets a page fill it in afterwards. The
 * constructor nests a scroll area in the frame, a page in the scroll area and a centred body in
 * the page, with the title, subtitle and back action hidden until a setter gives them something to
 * show. Content and footer widgets go into two layouts inside the body, so they scroll with it.
 * The two top strips are built on demand, and both move the back action out of the page's column
 * to share a row with it.
 */
#include "presentation/features/auth/auth_frame.h"

#include "presentation/features/onboarding/language_corner.h"
#include "uikit/brand/qiv_logo.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {

AuthFrame::AuthFrame(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  // The frame fills itself from its palette, so a theme change has to write the new canvas colour
  // there; the viewport's own fill is off so that it doesn't cover it.
  watchTheme(this, [this] {
    QPalette p = palette();
    p.setColor(QPalette::Window, OrvaneThemeX::mc(this).canvas);
    setPalette(p);
  });
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // The page grows to the viewport, which gives the stretches below spare height to share; it
  // scrolls once its minimum height no longer fits.
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll);

  // Made without a parent because setWidget hands it to the scroll area, which then owns it.
  auto* page = new QWidget;
  page->setAutoFillBackground(false);
  scroll->setWidget(page);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 16, 24, 24);
  back_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), {}, AppIconKind::undo, page);
  back_->hide();
  column->addWidget(back_, 0, Qt::AlignLeading);
  column->addStretch(1);

  auto* body = new QWidget(page);
  body->setMaximumWidth(440);
  body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* centre = new QHBoxLayout;
  centre->addStretch(1);
  // The factor of 100 against 1 gives the body nearly all the width until its maximum stops it. In
  // a page 1000 wide the margins leave 952, the body takes 440 and each side gets 256.
  centre->addWidget(body, 100);
  centre->addStretch(1);
  column->addLayout(centre);
  // Twice the stretch above, so the body sits a little over the middle: of 300 spare pixels about
  // 100 go above and 200 below.
  column->addStretch(2);

  auto* v = new QVBoxLayout(body);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(12);
  v->addWidget(new QivAppIcon(56, body), 0, Qt::AlignHCenter);
  title_ = new ThemedLabel(QString(), &OrvaneText::pageTitle, &OrvaneColors::ink, body);
  title_->setAlignment(Qt::AlignCenter);
  title_->setWordWrap(true);
  title_->hide();
  v->addWidget(title_);
  subtitle_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft, body);
  subtitle_->setAlignment(Qt::AlignCenter);
  subtitle_->setWordWrap(true);
  subtitle_->hide();
  v->addWidget(subtitle_);
  v->addSpacing(8);
  content_ = new QVBoxLayout;
  content_->setSpacing(12);
  v->addLayout(content_);
  footer_ = new QVBoxLayout;
  footer_->setSpacing(4);
  v->addSpacing(8);
  v->addLayout(footer_);
}

void AuthFrame::setTitle(const QString& title) {
  title_->setText(title);
  // A hidden label takes neither height nor spacing in the layout, so an empty title leaves no
  // gap.
  title_->setVisible(!title.isEmpty());
}

void AuthFrame::setSubtitle(const QString& subtitle) {
  subtitle_->setText(subtitle);
  subtitle_->setVisible(!subtitle.isEmpty());
}

void AuthFrame::addContent(QWidget* widget) { content_->addWidget(widget); }
void AuthFrame::addFooter(QWidget* widget) { footer_->addWidget(widget, 0, Qt::AlignHCenter); }

void AuthFrame::setBackAction(std::function<void()> action) {
  back_->setAction(std::move(action));
  back_->show();
}

void AuthFrame::showLanguageSwitch(LocaleCubit* locale) {
  // A second call changes nothing, so the language holder of the first call stays in use.
  if (corner_) return;
  corner_ = new LanguageCorner(locale, this);
  // Goes above the scroll area, so the strip stays in place while the page scrolls. The cast holds
  // because the constructor installs a QVBoxLayout on the frame.
  static_cast<QVBoxLayout*>(layout())->insertWidget(0, corner_);
  // The back action shares the strip, at its start.
  if (auto* row = qobject_cast<QHBoxLayout*>(corner_->layout())) {
    // setParent hides a widget, so the flag is read first and put back after. isHidden is asked
    // rather than isVisible, which is false for any child of a frame not yet shown.
    const bool shown = !back_->isHidden();
    back_->parentWidget()->layout()->removeWidget(back_);
    back_->setParent(corner_);
    row->insertWidget(0, back_);
    back_->setVisible(shown);
  }
}

void AuthFrame::addTopEnd(QWidget* widget) {
  // The back action and the corner widget share one row at the top.
  auto* column = qobject_cast<QVBoxLayout*>(back_->parentWidget()->layout());
  // The row is built on the first call; later widgets join its end in the order they are added.
  if (!topRow_ && column) {
    const bool shown = !back_->isHidden();
    column->removeWidget(back_);
    topRow_ = new QHBoxLayout;
    topRow_->addWidget(back_, 0, Qt::AlignLeading);
    topRow_->addStretch(1);
    column->insertLayout(0, topRow_);
    back_->setVisible(shown);
  }
  if (topRow_) topRow_->addWidget(widget, 0, Qt::AlignTrailing | Qt::AlignVCenter);
}

void AuthFrame::setBackVisible(bool visible) { back_->setVisible(visible); }

void AuthFrame::setBackLabel(const QString& label) {
  back_->setText(label);
  back_->updateGeometry();
}

// Returns the button it was given, so that a call can be wrapped around its creation.
OrvaneButton* wideButton(OrvaneButton* button) {
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return button;
}

AuthErrorRow::AuthErrorRow(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(new ThemedIcon(AppIconKind::errorOutline, 18, &OrvaneColors::danger, this), 0, Qt::AlignTop);
  text_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::danger, this);
  text_->setWordWrap(true);
  row->addWidget(text_, 1);
  hide();
}

void AuthErrorRow::setMessage(const QString& message) {
  text_->setText(message);
  setVisible(!message.isEmpty());
}

// Goes by the row's own hidden flag, so a message set before the page is on screen is still
// reported.
QString AuthErrorRow::message() const { return isHidden() ? QString() : text_->text(); }

}  // namespace qiv
