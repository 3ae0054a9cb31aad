#include "presentation/features/clinical_notes/detail_header.h"

#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

#include <QHBoxLayout>

namespace qiv {

DetailHeader::DetailHeader(QString fallback, QWidget* parent) : QWidget(parent), fallback_(std::move(fallback)) {
  auto* bar = new QHBoxLayout(this);
  bar->setContentsMargins(16, 12, 16, 4);
  back_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] {
    if (onBack_ && !onBack_()) return;
    leave();
  });
  title_ = new ThemedLabel(QString(), &OrvaneText::pageTitle, &OrvaneColors::ink);
  title_->setAccessibleName(QStringLiteral("title"));
  bar->addWidget(back_);
  bar->addWidget(title_, 1);
  actions_ = new QHBoxLayout;
  actions_->setSpacing(8);
  bar->addLayout(actions_);
}

void DetailHeader::setTitle(const QString& title) { title_->setText(title); }

void DetailHeader::setBackLabel(const QString& label) { back_->setText(label); }

void DetailHeader::addAction(QWidget* action) { actions_->addWidget(action); }

void DetailHeader::leave(const QVariant& result) {
  Router* router = RouterView::of(this);
  if (!router) return;
  if (router->canPop()) router->pop(result);
  else if (!fallback_.isEmpty()) router->go(fallback_);
}

}  // namespace qiv
