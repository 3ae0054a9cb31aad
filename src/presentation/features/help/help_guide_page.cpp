/*
 * Shows one guide on a page of its own, or a notice when there is none for the slug. The frame
 * runs the build function once it has the library, and that places the guide's view and queues
 * retext. The second retext is needed because the window title comes from the loaded guide; until
 * then it is the general one.
 */
#include "presentation/features/help/help_guide_page.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "domain/help/help_library.h"
#include "presentation/features/help/help_guide_view.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/layout/detail_page_frame.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {

HelpGuidePage::HelpGuidePage(HelpScreenServices services, QString slug, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), slug_(std::move(slug)) {
  setObjectName(QStringLiteral("HelpGuidePage"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  const DetailPageBar bar = addDetailPageBar(this, v, QStringLiteral("/help/guides"));
  back_ = bar.back;
  back_->setObjectName(QStringLiteral("help.guide.back"));
  const std::optional<HelpGuideId> id = helpGuideBySlug(slug_);
  // The id is captured by value because the function can run after the constructor has returned.
  auto build = [this, id](HelpLibraryFrame* frame, const std::shared_ptr<const HelpLibrary>& library) -> QWidget* {
    QScrollArea* scroller = nullptr;
    QWidget* column = centredScrollColumn(scroller, 680);
    scroller->setParent(frame);
    auto* c = new QVBoxLayout(column);
    c->setContentsMargins(0, 0, 0, 0);
    // An unknown slug and a known guide the library lacks both end in the notice. Testing id first
    // keeps an empty optional from being read.
    if (id && library->find(*id)) {
      c->addWidget(new HelpGuideView(library, *id, false, services_, column));
    } else {
      auto* notFound = new ThemedLabel(helpGuideNotFoundText(AppDate::isFa(frame)), &OrvaneText::body,
                                       &OrvaneColors::inkSoft, column);
      notFound->setObjectName(QStringLiteral("help.guide.notFound"));
      notFound->setWordWrap(true);
      c->addWidget(notFound);
    }
    c->addStretch(1);
    // Queued because retext reads frame_, which is not yet assigned if the frame builds within its
    // own constructor.
    QMetaObject::invokeMethod(
        this, [this] { retext(); }, Qt::QueuedConnection);
    return scroller;
  };
  frame_ = new HelpLibraryFrame(services_.load, build, this);
  // The notice's language is chosen inside build, so only another build can change it.
  frame_->setRebuildOnLanguage(true);
  v->addWidget(frame_, 1);
  retext();
}

HelpGuidePage::~HelpGuidePage() = default;

void HelpGuidePage::retext() {
  const bool fa = AppDate::isFa(this);
  back_->setText(pick(fa, u"Back", u"بازگشت"));
  const std::optional<HelpGuideId> id = helpGuideBySlug(slug_);
  // Null for an unknown slug, a library not yet loaded or a guide it lacks.
  const HelpGuide* guide = id && frame_->library() ? frame_->library()->find(*id) : nullptr;
  // The shell shows the page's title.
  setWindowTitle(guide ? guide->title.in(fa) : pick(fa, u"Help articles", u"مقاله‌های راهنما"));
}

void HelpGuidePage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) retext();
}

}  // namespace qiv
