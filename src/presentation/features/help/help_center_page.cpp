/*
 * Shows the help guides for browsing and searching. The constructor sets up the bar and a frame
 * that loads the library and calls buildContent, which makes the widgets but leaves them without
 * words. A queued retext then fills in the texts and ends in fillList, which makes the rows. After
 * that a typed change runs fillList alone, while a change of language runs retext and so both. The
 * pointers to the intro, the search field and the list are null until the content is built, and
 * the methods that use them check for that.
 */
#include "presentation/features/help/help_center_page.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "domain/help/help_library.h"
#include "presentation/features/help/help_guide_view.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {

// The query belongs to the page and not to the content, so typed text outlives the search field
// should the frame build its content again.
HelpCenterPage::HelpCenterPage(HelpScreenServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), query_(new TextEditingController(QString(), this)) {
  setObjectName(QStringLiteral("HelpCenterPage"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  const DetailPageBar bar = addDetailPageBar(this, v, QStringLiteral("/help"));
  back_ = bar.back;
  back_->setObjectName(QStringLiteral("help.guides.back"));
  // The library the frame passes along is ignored here, since fillList reads it from the frame
  // each time.
  frame_ = new HelpLibraryFrame(
      services_.load, [this](HelpLibraryFrame* frame, const auto&) { return buildContent(frame); }, this);
  v->addWidget(frame_, 1);
  // Connected once, here, and not in buildContent, where each further build would add another
  // connection. fillList reads frame_, so the frame has to be assigned first.
  connect(query_, &TextEditingController::changed, this, [this] { fillList(); });
  retext();
}

HelpCenterPage::~HelpCenterPage() = default;

// centredScrollColumn gives back two widgets: the column to fill and, through its first argument,
// the scroller. The scroller is what the frame must receive.
QWidget* HelpCenterPage::buildContent(HelpLibraryFrame* frame) {
  QScrollArea* scroller = nullptr;
  QWidget* column = centredScrollColumn(scroller, 680);
  scroller->setParent(frame);
  auto* c = new QVBoxLayout(column);
  c->setContentsMargins(0, 0, 0, 0);
  c->setSpacing(12);
  intro_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft, column);
  intro_->setWordWrap(true);
  c->addWidget(intro_);
  AppTextFieldOptions options;
  options.prefixIcon = appIcon(AppIconKind::search, OrvaneThemeX::mc(this).inkMuted);
  search_ = new AppTextField(query_, options, column);
  search_->setObjectName(QStringLiteral("help.guides.search"));
  c->addWidget(search_);
  list_ = new QWidget(column);
  listLayout_ = new QVBoxLayout(list_);
  listLayout_->setContentsMargins(0, 0, 0, 0);
  listLayout_->setSpacing(4);
  c->addWidget(list_);
  // Without a callback both the card and the gap above it are left out. The full-page guide passes
  // true here as well, the compact sheet false.
  if (services_.stillStuck) {
    c->addSpacing(8);
    c->addWidget(services_.stillStuck(true, column));
  }
  c->addStretch(1);
  // Built inside the frame's load: texts and list follow once it is in place.
  QMetaObject::invokeMethod(
      this, [this] { retext(); }, Qt::QueuedConnection);
  return scroller;
}

// Finds the tile by the object name fillList gave it, so the slug must match exactly, and a guide
// the current search leaves out gives null.
QWidget* HelpCenterPage::guideTile(const QString& slug) const {
  return list_ ? list_->findChild<QWidget*>(QStringLiteral("help.guide.") + slug) : nullptr;
}

ThemedLabel* HelpCenterPage::noMatch() const {
  return list_ ? list_->findChild<ThemedLabel*>(QStringLiteral("help.guides.noMatch")) : nullptr;
}

void HelpCenterPage::retext() {
  const bool fa = AppDate::isFa(this);
  back_->setText(pick(fa, u"Back", u"بازگشت"));
  // The shell shows the page's title.
  setWindowTitle(pick(fa, u"Help articles", u"مقاله‌های راهنما"));
  // intro_ stands for the whole content: buildContent sets it together with search_, so this one
  // check covers both. Before that only the back button and the window title have texts to set.
  if (!intro_) return;
  intro_->setText(pick(
      fa, u"Short how-tos for the questions we hear most. They open without internet.",
      u"راهنمای کوتاه برای پرسش‌هایی که بیشتر از همه می‌شنویم. بدون اینترنت هم باز می‌شوند."));
  search_->setHint(pick(fa, u"Search the help articles", u"جست‌وجو در مقاله‌های راهنما"));
  // The rows hold titles in one language, so they are made again with the other texts.
  fillList();
}

void HelpCenterPage::fillList() {
  const std::shared_ptr<const HelpLibrary>& library = frame_->library();
  // A call may come before the content is built or the library has loaded; it changes nothing
  // then, and the retext queued by buildContent fills the list later.
  if (!listLayout_ || !library) return;
  // Gone at once: the list is made anew only on a typed change or a change
  // of language, never from one of its own tiles.
  while (QLayoutItem* item = listLayout_->takeAt(0)) {
    // A gap's item has no widget, and deleting null does nothing. takeAt hands over the item
    // itself, so it is deleted separately.
    delete item->widget();
    delete item;
  }
  const bool fa = AppDate::isFa(this);
  const auto tile = [this, fa](const HelpGuide& guide) {
    auto* row = new ListRow(guide.title.in(fa), list_);
    row->setObjectName(QStringLiteral("help.guide.") + helpGuideSlug(guide.id));
    row->setSubtitle(guide.summary.in(fa));
    row->setLeading(new ThemedIcon(AppIconKind::helpOutline, 22, &OrvaneColors::inkSoft));
    row->setTrailing(new ThemedIcon(AppIconKind::chevronRight, 18, &OrvaneColors::inkMuted));
    row->setTappable(true);
    // The handler keeps its own copy of the route, so a later tap does not depend on the guide
    // reference.
    const QString route = helpGuideRoute(guide.id);
    connect(row, &ListRow::tapped, this, [this, route] {
      if (Router* router = RouterView::of(this))
        startDetached(router->push(route), QStringLiteral("Help"), QStringLiteral("open a guide"));
    });
    listLayout_->addWidget(row);
  };
  // A query of blanks alone counts as empty and shows the topics.
  const QString text = query_->text().trimmed();
  if (text.isEmpty()) {
    for (const HelpTopic& topic : library->topics()) {
      auto* heading = new ThemedLabel(topic.title.in(fa), &OrvaneText::eyebrow, &OrvaneColors::inkMuted, list_);
      heading->setObjectName(QStringLiteral("help.topic.") + topic.id);
      // The gap goes between topics only: with nothing in the layout yet, the first heading sits
      // at the top.
      if (listLayout_->count() > 0) listLayout_->addSpacing(8);
      listLayout_->addWidget(heading);
      for (HelpGuideId id : topic.guides)
        if (const HelpGuide* guide = library->find(id)) tile(*guide);
    }
    return;
  }
  const QList<const HelpGuide*> found = library->search(text, fa);
  if (found.isEmpty()) {
    auto* none = new ThemedLabel(fa ? QStringLiteral("هیچ مقاله‌ای با «%1» پیدا نشد.").arg(text)
                                    : QStringLiteral("No article matches “%1”.").arg(text),
                                 &OrvaneText::body, &OrvaneColors::inkSoft, list_);
    none->setObjectName(QStringLiteral("help.guides.noMatch"));
    // The line repeats what was typed, so it must be plain: "<b>" is then shown as those three
    // characters and not read as markup.
    none->setTextFormat(Qt::PlainText);
    none->setWordWrap(true);
    listLayout_->addWidget(none);
    return;
  }
  for (const HelpGuide* guide : found) tile(*guide);
}

void HelpCenterPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) retext();
}

}  // namespace qiv
