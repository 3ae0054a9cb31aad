/*
 * Builds the bar at the top of a page and closes that page. The Back button and the back keys both
 * run back(), which asks onBack_ first and then hands over to leave(). The router is looked up
 * only at that moment, and leave() pops it or, when it cannot pop, goes to fallback_.
 */
#include "presentation/features/clinical_notes/detail_header.h"

#include "core/utils/app_date.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/router/page_back.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

#include <QEvent>
#include <QHBoxLayout>

namespace qiv {

DetailHeader::DetailHeader(QString fallback, QWidget* parent) : QWidget(parent), fallback_(std::move(fallback)) {
  auto* bar = new QHBoxLayout(this);
  bar->setContentsMargins(16, 12, 16, 4);
  back_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] { back(); });
  back_->setObjectName(QStringLiteral("detailHeader:back"));
  // The keys go with the bar: a page under another has its bar hidden.
  addBackKeys(this, [this] { back(); });
  labelBack();
  title_ = new ThemedLabel(QString(), &OrvaneText::pageTitle, &OrvaneColors::ink);
  title_->setAccessibleName(QStringLiteral("title"));
  bar->addWidget(back_);
  bar->addWidget(title_, 1);
  actions_ = new QHBoxLayout;
  actions_->setSpacing(8);
  bar->addLayout(actions_);
}

void DetailHeader::setTitle(const QString& title) { title_->setText(title); }

// From here on labelBack() leaves the button alone, so a page that names Back must set it again
// itself when the language changes.
void DetailHeader::setBackLabel(const QString& label) {
  ownLabel_ = true;
  back_->setText(label);
}

void DetailHeader::labelBack() {
  if (!ownLabel_) back_->setText(pickText(AppDate::isFa(this), u"Back", u"بازگشت"));
}

void DetailHeader::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange) labelBack();
}

void DetailHeader::back() {
  // With no onBack_ set the page leaves at once; a false answer stops here and the page stays
  // open.
  if (onBack_ && !onBack_()) return;
  leave();
}

void DetailHeader::addAction(QWidget* action) { actions_->addWidget(action); }

void DetailHeader::leave(const QVariant& result) {
  Router* router = RouterView::of(this);
  // Outside a router view there is nothing to leave, so the call does nothing.
  if (!router) return;
  if (router->canPop()) router->pop(result);
  else if (!fallback_.isEmpty()) router->go(fallback_);
}

}  // namespace qiv
