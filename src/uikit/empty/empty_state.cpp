/*
 * Builds the panel for places with nothing to show, and the card for a day without appointments.
 * The panel is one column whose parts stay in place: setters change a text, a visibility and the
 * gap before it, then have the layouts measured again. Once a sync table is set, a second page
 * joins the stack and each change of the sync feed picks which of the two is current. A page
 * action is counted in the nearest scope above it through deferred calls, and the scope's signal
 * makes the page frame's button fold away or return.
 */
#include "uikit/empty/empty_state.h"

#include "core/utils/text_helpers.h"
#include "l10n/app_localizations.h"
#include "uikit/components/app_card.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/sync_status_feed.h"
#include "uikit/feedback/book_gate.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace qiv {

namespace {

// Adds its button to the nearest scope one turn of the event loop after it is
// shown, and takes it away one turn after it leaves.
class ActionMarker : public QObject {
 public:
  // The marker is a child of its button and dies with it. What it counts is visibility alone, so a
  // busy action that is still on screen keeps its place in the scope.
  explicit ActionMarker(QWidget* button) : QObject(button), button_(button) {
    button->installEventFilter(this);
    // Marked while already on screen: it counts from now.
    if (button->isVisible()) attachSoon();
  }
  ~ActionMarker() override { release(); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) attachSoon();
    else if (event->type() == QEvent::Hide) release();
    return false;
  }

 private:
  void attachSoon() {
    // With the marker as the timer's context, a marker deleted before the turn comes round adds
    // nothing. The checks run at that later moment: a button hidden again meanwhile is not
    // counted, and of two Show events in one turn the second finds scope_ set and stops.
    QTimer::singleShot(0, this, [this] {
      if (scope_ || !button_ || !button_->isVisible()) return;
      if (EmptyActionScope* scope = EmptyActionScope::of(button_)) {
        scope_ = scope;
        scope->add(1);
      }
    });
  }
  void release() {
    if (!scope_) return;
    // The scope is copied to a local and is also the timer's context, because this may run from
    // the destructor: the count must still drop after the marker is gone, and must not be touched
    // if the scope itself has gone. Clearing scope_ first lets a later Show attach again and keeps
    // a second release from subtracting twice.
    QPointer<EmptyActionScope> scope = scope_;
    scope_ = nullptr;
    QTimer::singleShot(0, scope, [scope] {
      if (scope) scope->add(-1);
    });
  }
  QPointer<QWidget> button_;
  QPointer<EmptyActionScope> scope_;
};

// The page frame's button behind a scope: gone while an empty state offers its own.
class ScopedButton : public QWidget {
 public:
  explicit ScopedButton(QWidget* button) : button_(button) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button);
  }

 protected:
  bool event(QEvent* e) override {
    // The scope is an ancestor, so it can be looked up only once this widget sits in a tree.
    // ParentChange covers a move of this widget itself; Polish, sent before it is first shown,
    // catches ancestors that were put above its parent afterwards.
    if (e->type() == QEvent::Polish || e->type() == QEvent::ParentChange) attach();
    return QWidget::event(e);
  }

 private:
  void attach() {
    EmptyActionScope* scope = EmptyActionScope::of(parentWidget());
    if (scope == scope_) return;
    // Without this, a scope left behind would go on driving the button beside the new one.
    if (scope_) disconnect(scope_, nullptr, this, nullptr);
    scope_ = scope;
    if (scope_) connect(scope_, &EmptyActionScope::countChanged, this, [this] { refresh(); });
    refresh();
  }
  void refresh() {
    const bool show = !scope_ || scope_->count() < 1;
    button_->setVisible(show);
    if (show) {
      // setFixedSize() below sets both the minimum and the maximum, so both have to be opened
      // again; otherwise the button would come back into a widget held at 0 by 0.
      setMinimumSize(0, 0);
      setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
      setFixedSize(0, 0);
    }
  }
  QWidget* button_;
  QPointer<EmptyActionScope> scope_;
};

// A scroll area that asks for what its content asks for now: the stock one
// keeps the content's first size hint, and the panel's content changes in place.
class FittingScroll : public QScrollArea {
 public:
  QSize sizeHint() const override {
    const int f = 2 * frameWidth();
    return (widget() ? widget()->sizeHint() : QSize()) + QSize(f, f);
  }
};

// A column at most 420 wide with 30 around it, centred, scrolling when cramped.
QWidget* frame(QWidget* column) {
  column->setMaximumWidth(420);
  auto* holder = new QWidget;
  // The margins and the cap work together: a holder 600 wide leaves 540 inside, of which the
  // column takes 420 and each side 60. One 400 wide leaves 340, nearly all of it the column's.
  auto* h = new QHBoxLayout(holder);
  h->setContentsMargins(30, 30, 30, 30);
  // The column as wide as it may be: at the width a wrapped label asks for
  // (a quarter of eighty characters for a short one) a title broke into
  // three lines of a word or two.
  h->addStretch(1);
  h->addWidget(column, 1000, Qt::AlignVCenter);
  h->addStretch(1);
  auto* scroll = new FittingScroll;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setAlignment(Qt::AlignCenter);
  scroll->viewport()->setAutoFillBackground(false);
  scroll->setWidget(holder);
  // QScrollArea::setWidget() turns the background fill on for the widget it takes, so this has to
  // come after it for what lies behind the panel to show through.
  holder->setAutoFillBackground(false);
  return scroll;
}

}  // namespace

EmptyActionScope::EmptyActionScope(QWidget* child, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child) layout->addWidget(child);
}

// The count stops at zero however many marks are taken away. The signal goes out on every call,
// even where the count stays the same, so listeners must bear repeats.
void EmptyActionScope::add(int delta) {
  count_ = std::max(0, count_ + delta);
  Q_EMIT countChanged(count_);
}

// The search starts at the widget itself and goes up, so with nested scopes the innermost one
// wins. Null in, or no scope on the way, gives null.
EmptyActionScope* EmptyActionScope::of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (auto* scope = qobject_cast<EmptyActionScope*>(const_cast<QWidget*>(w))) return scope;
  return nullptr;
}

// The wrapper has no parent yet and takes the button into its own layout; it finds its scope when
// the caller places it.
QWidget* EmptyActionScope::button(QWidget* button) { return button ? new ScopedButton(button) : nullptr; }

EmptyState::EmptyState(QWidget* parent) : EmptyState(QString(), parent) {}

// The title goes straight to the label rather than through setTitle(), so building a panel emits
// no titleChanged().
EmptyState::EmptyState(const QString& title, QWidget* parent) : QWidget(parent), stack_(new QStackedLayout(this)) {
  panel_ = buildPanel();
  stack_->addWidget(panel_);
  titleText_ = title;
  title_->setText(withoutLoneLastWord(title));
}

// Changing the size of a spacer does not tell its layout, so every setter that changes a gap must
// end up here or the old gap stays. The walk stops short of this widget. While buildPanel() runs,
// the column has no parent yet and is the only widget reached.
void EmptyState::relayout() {
  // Up the chain: the column, the holder around it in the scroll area, the panel.
  column_->invalidate();
  for (QWidget* w = column_->parentWidget(); w && w != this; w = w->parentWidget()) w->updateGeometry();
}

QWidget* EmptyState::buildPanel() {
  // picture, gap, title, [gap, message], [gap, action], [gap, secondary], [gap, footer];
  // a part that is not offered is hidden and its gap is 0.
  auto* column = new QWidget;
  column_ = new QVBoxLayout(column);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  // The column owns these spacers; the members only point at them so that the setters can resize
  // them. A hidden widget takes no room in a box layout but a spacer does, which is why each gap
  // is changed together with its part.
  const auto gap = [this] {
    auto* item = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    column_->addItem(item);
    return item;
  };
  column_->addSpacing(24);  // under the picture, which placePicture() puts first
  title_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink, column);
  title_->setAlignment(Qt::AlignCenter);
  title_->setWordWrap(true);
  column_->addWidget(title_);
  messageGap_ = gap();
  message_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft, column);
  message_->setAlignment(Qt::AlignCenter);
  message_->setWordWrap(true);
  message_->hide();
  column_->addWidget(message_);
  primaryGap_ = gap();
  primary_ = new OrvaneButton(OrvaneButton::Variant::filled, QString(), {}, AppIconKind::add, column);
  primary_->setIconPixelSize(20);
  primary_->hide();
  column_->addWidget(primary_, 0, Qt::AlignHCenter);
  secondaryGap_ = gap();
  secondary_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(), [this] { Q_EMIT secondaryTriggered(); }, std::nullopt, column);
  secondary_->setIconPixelSize(20);
  secondary_->hide();
  column_->addWidget(secondary_, 0, Qt::AlignHCenter);
  footerGap_ = gap();
  // This needs title_ to exist, as it also sets the title's role, and it inserts at index 0, ahead
  // of the 24 spacing added above.
  placePicture();
  return frame(column);
}

// The picture is made anew instead of changed, since an icon and an illustration are different
// widgets. Deleting the old one also takes it out of the column, and on the first call there is
// none to delete. The title's role follows the choice: pageTitle under an illustration, title
// under an icon.
void EmptyState::placePicture() {
  delete picture_;
  QWidget* column = column_->parentWidget();
  if (illustration_) picture_ = new AppIllustration(*illustration_, 220, column);
  else picture_ = new ThemedIcon(icon_, 64, &OrvaneColors::inkFaint, column);
  column_->insertWidget(0, picture_, 0, Qt::AlignHCenter);
  // A child made while its parent is already on screen starts hidden; this shows it at once.
  picture_->show();
  title_->setRole(illustration_ ? &OrvaneText::pageTitle : &OrvaneText::title);
  relayout();
}

void EmptyState::setIcon(AppIconKind icon) {
  if (icon == icon_) return;
  icon_ = icon;
  // Under an illustration the icon is only remembered, and appears when the illustration is set to
  // none.
  if (!illustration_) placePicture();
}

void EmptyState::setIllustration(std::optional<AppIllustrationKind> illustration) {
  if (illustration == illustration_) return;
  illustration_ = illustration;
  placePicture();
}

QString EmptyState::title() const { return titleText_; }

// A wrapped title or message never leaves one word alone on its last line.
void EmptyState::setTitle(const QString& title) {
  // The comparison uses the text as given, not the label's, which withoutLoneLastWord() may have
  // altered.
  if (title == titleText_) return;
  titleText_ = title;
  title_->setText(withoutLoneLastWord(title));
  relayout();
  Q_EMIT titleChanged(title);
}

QString EmptyState::message() const { return messageText_; }

void EmptyState::setMessage(const QString& message) {
  if (message == messageText_) return;
  messageText_ = message;
  message_->setText(withoutLoneLastWord(message));
  message_->setVisible(!message.isEmpty());
  // The gap goes with the message: 8 above one that is shown, 0 when it is empty, so that an empty
  // message leaves no extra space under the title.
  messageGap_->changeSize(0, message.isEmpty() ? 0 : 8, QSizePolicy::Minimum, QSizePolicy::Fixed);
  relayout();
  Q_EMIT messageChanged(message);
}

void EmptyState::setActionLabel(const QString& label) {
  if (label == actionLabel_) return;
  actionLabel_ = label;
  primary_->setText(label);
  primary_->setVisible(!label.isEmpty());
  primaryGap_->changeSize(0, label.isEmpty() ? 0 : 24, QSizePolicy::Minimum, QSizePolicy::Fixed);
  relayout();
  // The button was built without an action, so setting a label is what first gives it one, unless
  // it is busy.
  refreshPrimary();
  Q_EMIT actionLabelChanged(label);
}

void EmptyState::setActionIcon(AppIconKind icon) { primary_->setIconKind(icon); }

// The marker's existence is the state. It may be set before the action has a label: the button is
// hidden then, and counting starts with its Show event. Deleting the marker takes its mark off the
// scope one turn later.
void EmptyState::setPageAction(bool pageAction) {
  if (pageAction == bool(pageMarker_)) return;
  if (pageAction) {
    primary_->setObjectName(QStringLiteral("empty-state-page-add"));
    pageMarker_ = new ActionMarker(primary_);
  } else {
    primary_->setObjectName({});
    delete pageMarker_;
    pageMarker_ = nullptr;
  }
}

void EmptyState::setActionBusy(bool busy) {
  if (busy == actionBusy_) return;
  actionBusy_ = busy;
  refreshPrimary();
  Q_EMIT actionBusyChanged(busy);
}

void EmptyState::refreshPrimary() {
  // Without an action the button is disabled: a busy one takes no taps.
  if (actionBusy_) primary_->setAction({});
  else primary_->setAction([this] { Q_EMIT actionTriggered(); });
}

void EmptyState::setSecondaryLabel(const QString& label) {
  if (label == secondaryLabel_) return;
  secondaryLabel_ = label;
  secondary_->setText(label);
  secondary_->setVisible(!label.isEmpty());
  secondaryGap_->changeSize(0, label.isEmpty() ? 0 : 8, QSizePolicy::Minimum, QSizePolicy::Fixed);
  relayout();
  Q_EMIT secondaryLabelChanged(label);
}

void EmptyState::setSecondaryIcon(std::optional<AppIconKind> icon) { secondary_->setIconKind(icon); }

void EmptyState::setFooter(QWidget* footer) {
  // This test must come before the delete, or handing in the current footer again would destroy
  // it. footer_ is a guarded pointer, so a footer already deleted elsewhere reads as null and is
  // not deleted twice.
  if (footer == footer_) return;
  delete footer_;
  footer_ = footer;
  footerGap_->changeSize(0, footer ? 30 : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
  // The footer's gap was the last item added in buildPanel(), so appending puts the footer right
  // after it.
  if (footer) column_->addWidget(footer);
  relayout();
}

OrvaneButton* EmptyState::primaryButton() const { return actionLabel_.isEmpty() ? nullptr : primary_; }

OrvaneButton* EmptyState::secondaryButton() const { return secondaryLabel_.isEmpty() ? nullptr : secondary_; }

void EmptyState::setSyncTable(const QString& table) {
  if (table == syncTable_) return;
  syncTable_ = table;
  // The second page and the connection are made once, for the first table that is not empty; later
  // tables reuse both, as follow() reads syncTable_ each time. Setting an empty table afterwards
  // brings the panel back.
  if (!downloading_) {
    downloading_ = buildDownloading();
    stack_->addWidget(downloading_);
    connect(&SyncStatusFeed::instance(), &SyncStatusFeed::changed, this, &EmptyState::follow);
  }
  follow();
}

QWidget* EmptyState::buildDownloading() {
  auto* column = new QWidget;
  column->setObjectName(QStringLiteral("downloading"));
  auto* v = new QVBoxLayout(column);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  // The spinner and the cloud share this fixed box without a layout, both 40 in size, so swapping
  // one for the other moves nothing below. The object names given here are how
  // refreshDownloading() and the text getters find the parts, so they must change together.
  auto* box = new QWidget(column);
  box->setFixedSize(40, 40);
  auto* spinner = new Spinner(40, 3, std::nullopt, box);
  spinner->setObjectName(QStringLiteral("spinner"));
  auto* cloud = new ThemedIcon(AppIconKind::cloudSync, 40, &OrvaneColors::inkFaint, box);
  cloud->setObjectName(QStringLiteral("cloud"));
  v->addWidget(box, 0, Qt::AlignHCenter);
  v->addSpacing(24);
  auto* title = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink, column);
  title->setObjectName(QStringLiteral("title"));
  title->setAlignment(Qt::AlignCenter);
  v->addWidget(title);
  v->addSpacing(8);
  auto* message = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft, column);
  message->setObjectName(QStringLiteral("message"));
  message->setAlignment(Qt::AlignCenter);
  message->setWordWrap(true);
  v->addWidget(message);
  return frame(column);
}

void EmptyState::refreshDownloading(bool syncing) {
  spinning_ = syncing;
  auto* spinner = downloading_->findChild<QWidget*>(QStringLiteral("spinner"));
  auto* cloud = downloading_->findChild<QWidget*>(QStringLiteral("cloud"));
  spinner->setVisible(syncing);
  cloud->setVisible(!syncing);
  // In a locale the app has no texts for, the picture still switches but the labels keep what they
  // had.
  if (!isSupportedLocale(locale())) return;
  const auto& t = AppLocalizations::of(this);
  downloading_->findChild<QLabel*>(QStringLiteral("title"))->setText(t.emptyDownloadingTitle());
  downloading_->findChild<QLabel*>(QStringLiteral("message"))
      ->setText(syncing ? t.emptyDownloadingSyncing() : t.emptyDownloadingWaiting());
}

void EmptyState::follow() {
  const SyncFeedState& snapshot = SyncStatusFeed::instance().snapshot();
  const bool pending = !syncTable_.isEmpty() && firstDownloadPending(snapshot, syncTable_);
  // The page is filled before it is made current, so it never appears with blank labels or those
  // of an earlier phase. When nothing is pending it is left as it was.
  if (pending) refreshDownloading(snapshot.phase == SyncFeedPhase::syncing);
  stack_->setCurrentWidget(pending ? downloading_ : panel_);
}

bool EmptyState::showsDownloading() const { return downloading_ && stack_->currentWidget() == downloading_; }

QString EmptyState::downloadingTitle() const {
  return downloading_ ? downloading_->findChild<QLabel*>(QStringLiteral("title"))->text() : QString();
}

QString EmptyState::downloadingMessage() const {
  return downloading_ ? downloading_->findChild<QLabel*>(QStringLiteral("message"))->text() : QString();
}

// spinning_ keeps its last value after the panel returns, so it counts only while the downloading
// page is current.
bool EmptyState::downloadingSpins() const { return showsDownloading() && spinning_; }

EmptyDayCard::EmptyDayCard(std::function<void(const QString&)> open, QWidget* parent) : QWidget(parent) {
  setLocale(parent ? parent->locale() : locale());
  const auto& t = AppLocalizations::of(parent ? parent : this);
  auto* content = new QWidget;
  auto* v = new QVBoxLayout(content);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  auto* head = new QHBoxLayout();
  head->setSpacing(12);
  head->addWidget(new ThemedIcon(AppIconKind::eventAvailable, 24, &OrvaneColors::inkMuted));
  head->addWidget(new ThemedLabel(t.emptyDayTitle(), &OrvaneText::title, &OrvaneColors::ink), 1);
  v->addLayout(head);
  v->addSpacing(4);
  v->addWidget(new ThemedLabel(t.emptyDaySubtitle(), &OrvaneText::small, &OrvaneColors::inkMuted));
  v->addSpacing(16);
  // A QBoxLayout rather than a QHBoxLayout, because resizeEvent() turns its direction.
  auto* buttons = new QBoxLayout(QBoxLayout::LeftToRight);
  buttons_ = buttons;
  buttons->setSpacing(8);
  book_ = new OrvaneButton(OrvaneButton::Variant::tonal, t.bookAppointment(), {}, AppIconKind::add);
  book_->setIconPixelSize(18);
  book_->setAction([this, open] {
    BookGate::guard(this, [open] {
      if (open) open(QStringLiteral("/schedule/new"));
    });
  });
  // The refusal is read once, while the card is built, to describe the button; the guard above is
  // called on each tap.
  if (const auto refusal = BookGate::refusal()) book_->setAccessibleDescription(BookGate::message(t, *refusal));
  waitlist_ = new OrvaneButton(
      OrvaneButton::Variant::outlined, t.waitlist(),
      [open] {
        if (open) open(QStringLiteral("/waitlist"));
      },
      AppIconKind::eventAvailable);
  waitlist_->setIconPixelSize(18);
  buttons->addWidget(book_, 0, Qt::AlignLeading);
  buttons->addWidget(waitlist_, 0, Qt::AlignLeading);
  buttons->addStretch(1);
  v->addLayout(buttons);
  auto* card = new AppCard(content, {20, 20, 20, 20});
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(card);
}

bool EmptyDayCard::buttonsWrapped() const { return buttons_->direction() == QBoxLayout::TopToBottom; }

// The widths come from the size hints, not from the buttons as laid out, so the answer does not
// depend on the present direction. With hints of 150 and 110 the card needs 150 + 8 + 110 + 40 =
// 308: at 308 they stand side by side, at 307 one under the other.
void EmptyDayCard::resizeEvent(QResizeEvent* event) {
  // Side by side while both fit with 8 between them (inside the 20 inset), else one under the other.
  const int needed = book_->sizeHint().width() + 8 + waitlist_->sizeHint().width() + 40;
  const auto direction = width() >= needed ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
  if (buttons_->direction() != direction) buttons_->setDirection(direction);
  QWidget::resizeEvent(event);
}

}  // namespace qiv
