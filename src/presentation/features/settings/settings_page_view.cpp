/*
 * Builds one settings page as a scrolling column of cards and can bring one of them into view. The
 * constructor asks the catalogue for the page's entries, lets each entry build its card and files
 * the cards by id, which reveal and setHighlight use later. With an anchor the card is outlined at
 * once, but scrolling waits for the first show, because positions are known only after layout. A
 * single-shot timer then takes the outline away.
 */
#include "presentation/features/settings/settings_page_view.h"

#include "l10n/app_localizations.h"
#include "presentation/features/settings/settings_card.h"
#include "presentation/features/settings/settings_catalog.h"
#include "uikit/components/themed_label.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace qiv {

SettingsPageView::SettingsPageView(SettingsPageId page, SettingsScope scope, QList<Provider> providers, bool showTitle,
                                   std::optional<QString> anchor, QWidget* parent)
    : QWidget(parent), page_(page), scope_(scope), anchor_(std::move(anchor)) {
  setObjectName(QStringLiteral("settings:page:") + settingsPageSlug(page));
  // The texts pointer in the scope is dereferenced without a test, so it must be set before a page
  // is built.
  const AppLocalizations& t = *scope_.texts;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll_);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("settingsPageContent"));
  auto* centre = new QHBoxLayout(content);
  centre->setContentsMargins(24, 24, 24, 24);
  auto* columnHost = new QWidget(content);
  // In a window wider than this the layout centres the column instead of stretching the cards.
  columnHost->setMaximumWidth(1080);
  auto* column = new QVBoxLayout(columnHost);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  centre->addWidget(columnHost, 1);
  if (showTitle) {
    auto* title = new ThemedLabel(settingsPageTitle(t, page), &OrvaneText::pageTitle, &OrvaneColors::ink, columnHost);
    title->setObjectName(QStringLiteral("settingsPageTitle"));
    column->addWidget(title);
  }
  SettingsContext context{std::move(providers), scope_.services};
  const QList<SettingsEntry> entries = entriesOn(page, context);
  SettingsDangerZone* danger = nullptr;
  for (const SettingsEntry& e : entries) {
    QWidget* card = e.builder(scope_, context);
    // The hash holds QPointers, so a card deleted elsewhere reads as null here instead of
    // dangling.
    cards_.insert(e.id, card);
    // Danger entries are recorded here too, so this list follows the catalogue and can differ from
    // the order on screen.
    order_ << e.id;
    if (e.place != SettingsPlace::danger) {
      column->addWidget(card);
      continue;
    }
    // The zone is created at the first danger entry and joins the column only after the loop,
    // which puts it last wherever its entries stood in the list.
    if (!danger)
      danger = new SettingsDangerZone(t.isPersian() ? QStringLiteral("ناحیهٔ خطر") : QStringLiteral("Danger zone"),
                                      columnHost);
    danger->addEntry(card);
  }
  if (danger) column->addWidget(danger);
  if (entries.isEmpty()) {
    // Pages whose cards come with later parts of the app say so instead of standing empty.
    auto* empty = new ThemedLabel(t.isPersian() ? QStringLiteral("تنظیمات این صفحه هنوز در دسترس نیست.")
                                                : QStringLiteral("The settings of this page are not available yet."),
                                  &OrvaneText::body, &OrvaneColors::inkMuted, columnHost);
    empty->setObjectName(QStringLiteral("settingsPageNotYet"));
    empty->setWordWrap(true);
    column->addWidget(empty);
  }
  column->addStretch(1);
  scroll_->setWidget(content);
  highlightTimer_ = new QTimer(this);
  highlightTimer_->setSingleShot(true);
  highlightTimer_->setInterval(1600);
  connect(highlightTimer_, &QTimer::timeout, this, [this] { setHighlight(std::nullopt); });
  // An anchor that is not on this page is ignored here, and reveal later finds no card for it.
  if (anchor_ && cards_.contains(*anchor_)) setHighlight(anchor_);
}

void SettingsPageView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The anchor is used once per view, so hiding and showing the page again does not pull the
  // user's scroll position back.
  if (revealed_ || !anchor_) return;
  revealed_ = true;
  // After the first layout, so the card has its place.
  QTimer::singleShot(0, this, [this] { reveal(*anchor_); });
}

void SettingsPageView::reveal(const QString& id) {
  QWidget* card = cards_.value(id);
  // isVisible is also false while a parent is hidden, so a call made before the page is on screen
  // does nothing.
  if (!card || !card->isVisible()) return;
  const QPoint top = card->mapTo(scroll_->widget(), QPoint(0, 0));
  // Leaves a tenth of the viewport above the card: a card at 900 in a viewport 600 high scrolls to
  // 840. The scroll bar itself limits the value to its range.
  scroll_->verticalScrollBar()->setValue(top.y() - scroll_->viewport()->height() / 10);
  setHighlight(id);
  // Starting a running timer restarts it, so a second reveal gets its full time.
  highlightTimer_->start();
}

void SettingsPageView::setHighlight(const std::optional<QString>& id) {
  highlight_ = id;
  // Goes over all cards so the previous outline is cleared in the same pass; no id clears them
  // all. Entries whose widget is not a SettingsCard are skipped.
  for (auto it = cards_.begin(); it != cards_.end(); ++it)
    if (auto* card = qobject_cast<SettingsCard*>(it.value().data())) card->setHighlighted(id && *id == it.key());
}

}  // namespace qiv
