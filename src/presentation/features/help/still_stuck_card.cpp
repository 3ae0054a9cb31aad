/*
 * Draws an outlined card with a WhatsApp button and a link to the help page. The constructor reads
 * the contact and patient mode once and from them settles which buttons show and whether the card
 * shows at all; a language change only replaces the texts. The app version is loaded in the
 * background and read when WhatsApp is tapped.
 */
#include "presentation/features/help/still_stuck_card.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace qiv {

StillStuckCard::StillStuckCard(SupportReach reach, bool showSupportLink, QWidget* parent)
    : QWidget(parent), reach_(std::move(reach)), showSupportLink_(showSupportLink) {
  setObjectName(QStringLiteral("help.stillStuck"));
  if (reach_.contact) contact_ = reach_.contact();
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(16, 16, 16, 16);
  v->setSpacing(8);
  title_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink, this);
  text_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft, this);
  text_->setWordWrap(true);
  v->addWidget(title_);
  v->addWidget(text_);
  auto* row = new QWidget(this);
  auto* buttons = new WrapLayout(row, 8, 8);
  whatsapp_ = new OrvaneButton(
      OrvaneButton::Variant::filled, QString(),
      [this] {
        // The button exists even without a number, only hidden, so the digits are looked up again
        // instead of being assumed.
        if (const auto digits = supportWhatsappDigitsOf(contact_)) openSupportWhatsapp(this, reach_, *digits, version_);
      },
      AppIconKind::send, row);
  whatsapp_->setObjectName(QStringLiteral("help.stillStuck.whatsapp"));
  support_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(),
      [this] {
        if (Router* router = RouterView::of(this))
          startDetached(router->push(QStringLiteral("/help")), QStringLiteral("Help"), QStringLiteral("open help"));
      },
      AppIconKind::supportAgent, row);
  support_->setObjectName(QStringLiteral("help.stillStuck.support"));
  buttons->addWidget(whatsapp_);
  buttons->addWidget(support_);
  v->addWidget(row);
  const bool digits = supportWhatsappDigitsOf(contact_).has_value();
  whatsapp_->setVisible(digits);
  support_->setVisible(showSupportLink_);
  const bool patient = reach_.patientMode && reach_.patientMode();
  // Without a number the card stays only for its link: no number and showSupportLink_ true shows
  // the link alone, while no number and no link hides the whole card. Patient mode hides it in
  // either case.
  setVisible(!patient && (digits || showSupportLink_));
  retext();
  // isVisible() would still be false while the parent is not on screen. isVisibleTo() asks whether
  // the card would show along with its parent, so a hidden card never asks for the version.
  if (isVisibleTo(parentWidget()))
    startDetached(loadVersion(), QStringLiteral("Help"), QStringLiteral("learn the app version"));
}

QCoro::Task<> StillStuckCard::loadVersion() {
  if (!reach_.appVersion) co_return;
  QPointer<StillStuckCard> self(this);
  QString version;
  try {
    version = co_await reach_.appVersion();
  } catch (const std::exception&) {
    co_return;  // the message then says "?"
  }
  // The card may have been deleted during the await; an empty answer leaves version_ as it was.
  if (self && !version.isEmpty()) version_ = version;
}

void StillStuckCard::retext() {
  const bool fa = AppDate::isFa(this);
  title_->setText(pick(fa, u"Still stuck?", u"هنوز مشکل دارید؟"));
  // The text follows the same test as the WhatsApp button, so it does not promise a chat when that
  // button is hidden.
  text_->setText(
      supportWhatsappDigitsOf(contact_)
          ? pick(
                fa, u"Chat with us on WhatsApp. A real person on the Qiv team answers.",
                u"در واتساپ با ما گفت‌وگو کنید. یکی از اعضای تیم قیو پاسخ می‌دهد.")
          : pick(
                fa, u"Write to us from Help & support. A real person on the Qiv team answers.",
                u"از راهنما و پشتیبانی برای ما بنویسید. یکی از اعضای تیم قیو پاسخ می‌دهد."));
  whatsapp_->setText(pick(fa, u"Chat on WhatsApp", u"گفت‌وگو در واتساپ"));
  support_->setText(pick(fa, u"Help & support", u"راهنما و پشتیبانی"));
}

void StillStuckCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(OrvaneThemeX::mc(this).line, 1));
  p.setBrush(Qt::NoBrush);
  // A pen one pixel wide is centred on its path. Moving the path in by half a pixel keeps the
  // stroke inside: at a width of 100 it runs from 0.5 to 99.5 and covers the outermost pixels
  // fully instead of being cut in half.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

void StillStuckCard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) retext();
}

}  // namespace qiv
