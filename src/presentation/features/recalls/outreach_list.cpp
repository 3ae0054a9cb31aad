/*
 * Keeps five panes (spinner, error, not available, empty, card list) in one stack and puts up the
 * one its owner asks for. Each switch goes through show(), which records the pane and works out
 * again whether the reload bar may be seen. Cards are held by id, so a new list moves and updates
 * those it already has, makes the others and drops those no longer named. The owner supplies the
 * callbacks that make and fill a card; the card itself holds two texts and whatever parts it is
 * given.
 */
#include "presentation/features/recalls/outreach_list.h"

#include "uikit/components/app_card.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/error_view.h"
#include "uikit/illustrations/app_illustration.h"
#include "uikit/layout/responsive_grid.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qiv {

namespace {

constexpr int kOutreachMaxContentWidth = 1760;
constexpr int kCardGap = 14;

// Names and titles of either direction start at the page's reading edge.
void startAligned(QLabel* label, Qt::LayoutDirection direction) {
  // AlignAbsolute stops Qt from mirroring left and right, so the edge chosen here stands whatever
  // script the text is in.
  label->setAlignment(Qt::AlignAbsolute | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) |
                      Qt::AlignVCenter);
}

// The thin bar along the list's top while a reload runs: a brand-coloured
// segment sliding across, painted here rather than by the platform style.
class ReloadBar : public QWidget {
 public:
  explicit ReloadBar(QWidget* parent) : QWidget(parent), slide_(new QVariantAnimation(this)) {
    setFixedHeight(3);
    slide_->setStartValue(0.0);
    slide_->setEndValue(1.0);
    slide_->setDuration(1200);
    // -1 loops until stopped; the show and hide handlers below start and stop it, so nothing
    // animates behind a hidden bar.
    slide_->setLoopCount(-1);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  }

 protected:
  void showEvent(QShowEvent*) override { slide_->start(); }
  void hideEvent(QHideEvent*) override { slide_->stop(); }
  void paintEvent(QPaintEvent*) override {
    const OrvaneColors c = OrvaneThemeX::mc(this);
    QPainter p(this);
    p.fillRect(rect(), c.brandTint);
    const double w = width() * 0.3;
    // Runs from just off the left edge to just off the right one, so the jump back at each loop
    // isn't seen: at width 1000 the segment is 300 wide and x goes from -300 through 350 to 1000.
    const double x = -w + (width() + w) * slide_->currentValue().toDouble();
    p.fillRect(QRectF(x, 0, w, height()), c.brand);
  }

 private:
  QVariantAnimation* slide_;
};

}  // namespace

WorklistCard::WorklistCard(QWidget* leading, std::function<void()> onTap, QWidget* parent) : QWidget(parent) {
  auto* body = new QWidget;
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row_ = row;
  if (leading) row->addWidget(leading, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  title_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink);
  title_->setObjectName(QStringLiteral("cardTitle"));
  // Plain text shows a name as typed, even when it holds characters that look like markup.
  title_->setTextFormat(Qt::PlainText);
  title_->setWordWrap(true);
  texts->addWidget(title_);
  subtitle_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft);
  subtitle_->setObjectName(QStringLiteral("cardSubtitle"));
  subtitle_->setTextFormat(Qt::PlainText);
  subtitle_->setWordWrap(true);
  texts->addWidget(subtitle_);
  details_ = new QVBoxLayout;
  details_->setSpacing(4);
  texts->addLayout(details_);
  row->addLayout(texts, 1);
  card_ = new AppCard(body, QMargins(14, 12, 10, 12), std::move(onTap));
  card_->setCursor(Qt::PointingHandCursor);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(card_);
  // Uses the direction the card has now; changeEvent() aligns again when a parent with another
  // direction takes it in.
  startAligned(title_, layoutDirection());
  startAligned(subtitle_, layoutDirection());
}

void WorklistCard::setTitle(const QString& title) {
  if (title_->text() != title) title_->setText(title);
}

void WorklistCard::setSubtitle(const QString& subtitle) {
  if (subtitle_->text() != subtitle) subtitle_->setText(subtitle);
  // An empty subtitle is hidden, so it leaves no blank line between the title and the details.
  subtitle_->setVisible(!subtitle.isEmpty());
}

QString WorklistCard::titleText() const { return title_->text(); }
QString WorklistCard::subtitleText() const { return subtitle_->text(); }
QWidget* WorklistCard::surface() const { return card_; }

void WorklistCard::setTrailing(QWidget* trailing) {
  if (trailing_ == trailing) return;
  // Deletion waits for the event loop, so a part can be replaced from within its own handler.
  if (trailing_) trailing_->deleteLater();
  trailing_ = trailing;
  // The cast holds because the constructor makes row_ as a QHBoxLayout, though it is declared as a
  // plain QLayout.
  if (trailing) static_cast<QHBoxLayout*>(row_)->addWidget(trailing, 0, Qt::AlignTop);
}

void WorklistCard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) {
    startAligned(title_, layoutDirection());
    startAligned(subtitle_, layoutDirection());
  }
}

OutreachListView* OutreachListView::fill(QWidget* page, AppIllustrationKind empty, std::function<void()> retry,
                                         double minCardWidth) {
  // Installs the page's layout, so the page must not have one yet.
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* list = new OutreachListView(std::move(retry), page, minCardWidth);
  list->empty()->setIllustration(empty);
  outer->addWidget(list);
  return list;
}

OutreachListView::OutreachListView(std::function<void()> retry, QWidget* parent, double minCardWidth)
    : QWidget(parent), retry_(std::move(retry)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  bar_ = new ReloadBar(this);
  bar_->setObjectName(QStringLiteral("reloadBar"));
  bar_->hide();
  outer->addWidget(bar_);
  stack_ = new QStackedLayout;
  loading_ = spinnerPane();
  stack_->addWidget(loading_);
  // A placeholder without text, which gives showError() a panel to replace the first time.
  error_ = new ErrorView(QString(), retry_);
  stack_->addWidget(error_);
  notAvailable_ = new EmptyState;
  notAvailable_->setObjectName(QStringLiteral("notAvailable"));
  notAvailable_->setIcon(AppIconKind::info);
  stack_->addWidget(notAvailable_);
  empty_ = new EmptyState;
  empty_->setObjectName(QStringLiteral("emptyState"));
  stack_->addWidget(empty_);

  listContent_ = new QWidget;
  listContent_->setMaximumWidth(kOutreachMaxContentWidth);
  auto* list = new QVBoxLayout(listContent_);
  list->setContentsMargins(16, 16, 16, 16);
  list->setSpacing(12);
  heading_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::inkSoft);
  heading_->setObjectName(QStringLiteral("listHeading"));
  heading_->setWordWrap(true);
  heading_->hide();
  list->addWidget(heading_);
  gridHost_ = new QWidget(listContent_);
  grid_ = new ResponsiveGridLayout(minCardWidth, 4, kCardGap, kCardGap, gridHost_);
  grid_->setContentsMargins(0, 0, 0, 0);
  list->addWidget(gridHost_);
  list->addStretch(1);
  auto* centre = new QWidget;
  auto* centring = new QHBoxLayout(centre);
  centring->setContentsMargins(0, 0, 0, 0);
  // The content takes the width up to its maximum and the two side stretches share the rest: a
  // 2000 wide viewport leaves 240, so 120 on each side.
  centring->addStretch(0);
  centring->addWidget(listContent_, 1);
  centring->addStretch(0);
  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("worklist"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidget(centre);
  stack_->addWidget(scroll_);
  outer->addLayout(stack_, 1);
}

void OutreachListView::setHeading(const QString& heading) {
  heading_->setText(heading);
  heading_->setVisible(!heading.isEmpty());
}

void OutreachListView::show(QWidget* page, Shown shown) {
  // Set before setReloading(), which reads it: leaving the list during a reload hides the bar and
  // enables the cards again.
  shown_ = shown;
  stack_->setCurrentWidget(page);
  setReloading(reloading_);
}

void OutreachListView::showLoading() { show(loading_, Shown::loading); }

void OutreachListView::showError(const QString& message, const QString& retryLabel) {
  // The panel takes its texts when made: a new message or language makes it again.
  auto* fresh = new ErrorView(message, retry_, retryLabel);
  fresh->setObjectName(QStringLiteral("loadError"));
  const int at = stack_->indexOf(error_);
  stack_->insertWidget(at, fresh);
  stack_->removeWidget(error_);
  // Retry may be what led here, with the old panel's button still handling its click, so the panel
  // can't be deleted at once.
  error_->deleteLater();
  error_ = fresh;
  show(error_, Shown::error);
}

void OutreachListView::showNotAvailable(const QString& title, const QString& message) {
  notAvailable_->setTitle(title);
  notAvailable_->setMessage(message);
  show(notAvailable_, Shown::notAvailable);
}

void OutreachListView::showEmpty() { show(empty_, Shown::empty); }

void OutreachListView::showCards(const QStringList& ids, const std::function<WorklistCard*(const QString&)>& make,
                                 const std::function<void(WorklistCard*, const QString&)>& update) {
  while (QLayoutItem* item = grid_->takeAt(0)) delete item;
  // The loop above deleted layout items, not widgets; the cards themselves are still alive in
  // cards_.
  QHash<QString, WorklistCard*> kept;
  for (const QString& id : ids) {
    // Taking the card out leaves in cards_ just those not named again. The ids must be distinct: a
    // repeated one would find nothing here and get a second card.
    WorklistCard* card = cards_.take(id);
    if (!card) {
      card = make(id);
      card->setParent(gridHost_);
    }
    update(card, id);
    grid_->addWidget(card);
    // setParent() hides a widget, so a new card has to be shown explicitly.
    card->show();
    kept.insert(id, card);
  }
  for (WorklistCard* gone : std::as_const(cards_)) gone->deleteLater();
  cards_ = kept;
  order_ = ids;
  grid_->invalidate();
  show(scroll_, Shown::list);
}

void OutreachListView::setReloading(bool reloading) {
  reloading_ = reloading;
  // The request is kept in reloading_ even while another pane is up, and takes effect once the
  // list is shown.
  const bool overList = reloading && shown_ == Shown::list;
  bar_->setVisible(overList);
  listContent_->setEnabled(!overList);
}

// Asks isHidden() rather than isVisible(), so the answer doesn't depend on whether the window
// itself is on screen.
bool OutreachListView::reloading() const { return !bar_->isHidden(); }

}  // namespace qiv
