/*
 * Shows short messages in one of two ways, chosen by the window: a dialog or popup gets a floating
 * card that replaces the one before it, any other window a host that queues its notices. Both use
 * the same card, which runs its own countdown and fades and then emits closed(); its presenter
 * answers by removing it, and the host goes on to the next. Countdowns and fade ends come from one
 * replaceable timer source. A ticket on a request lets a bound notice withdraw exactly that notice
 * later, waiting or showing.
 */
#include "uikit/feedback/app_notice.h"

#include "core/utils/sync_timers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QEnterEvent>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <algorithm>

#include <utility>

namespace qiv {

namespace {

std::optional<bool> navigationOverride;
// One pointer serves all windows, so a card in one dialog replaces a card in another. It turns
// null by itself when a window is destroyed with its card.
QPointer<NoticeCard> currentOverlay;
constexpr int kFadeMs = 180;
// The property a bar that snack bars stand above carries.
constexpr const char* kKeptClear = "qivKeptClearOfNotices";
// A minimum, not a fixed time: with an action, 4000 ms asked for becomes 8000, while 10000 stays
// 10000.
constexpr int kActionNoticeMs = 8000;
// Both the time left after the pointer leaves and the interval at which a card under a resting
// pointer is checked again.
constexpr int kAfterLeaveMs = 2000;

// Returned by reference so that NoticeTimersOverride can swap the source in place.
std::shared_ptr<SyncTimers>& noticeTimers() {
  static std::shared_ptr<SyncTimers> timers = std::make_shared<QtSyncTimers>();
  return timers;
}

bool isPopupWindow(const QWidget* window) {
  // Qt::Popup is several bits, among them the one for any window, so all of them must match; a
  // non-zero test would take ordinary windows for popups. Tool windows and tooltips contain the
  // same bits and match too.
  return qobject_cast<const QDialog*>(window) || (window->windowFlags() & Qt::Popup) == Qt::Popup;
}

}  // namespace

// An override wins whether it says true or false; setting std::nullopt hands the question back to
// Qt.
bool AccessibleNavigation::active() { return navigationOverride.value_or(QAccessible::isActive()); }
void AccessibleNavigation::overrideForTesting(std::optional<bool> value) { navigationOverride = value; }

// Each override restores the source it found, so nested ones must end in reverse order.
NoticeTimersOverride::NoticeTimersOverride(std::shared_ptr<SyncTimers> timers)
    : previous_(std::exchange(noticeTimers(), std::move(timers))) {}

NoticeTimersOverride::~NoticeTimersOverride() { noticeTimers() = std::move(previous_); }

bool snackPersists(const QWidget* messenger, bool hasAction) {
  return hasAction && messenger && AccessibleNavigation::active();
}

// Whether the card persists is settled here once: a screen reader started later does not change
// it. The card begins fully transparent and showEvent fades it in. A second action counts only
// when there is a first.
NoticeCard::NoticeCard(const NoticeRequest& request, QWidget* parent)
    : QWidget(parent),
      request_(request),
      persist_(request.persist || (request.action && AccessibleNavigation::active())),
      opacity_(new QGraphicsOpacityEffect(this)),
      fade_(new QPropertyAnimation(opacity_, "opacity", this)) {
  setGraphicsEffect(opacity_);
  opacity_->setOpacity(0);
  setAccessibleName(request.message);
  setAccessibleDescription(QStringLiteral("live region"));
  auto* row = new QHBoxLayout(this);
  // 16 at the start, 14 above and below, 8 at the end.
  row->setContentsMargins(16, 14, 8, 14);
  row->setSpacing(0);
  auto* text = new QLabel(request.message, this);
  text->setWordWrap(true);
  // Plain text keeps markup in a message, such as a file name with "<" in it, from being
  // interpreted.
  text->setTextFormat(Qt::PlainText);
  row->addWidget(text, 1);
  if (request.action) {
    auto* button = new OrvaneButton(OrvaneButton::Variant::text, request.action->label, [this] {
      // The handler runs before the close, so in a snack bar host a notice it raises waits behind
      // this card. An empty handler just closes the card.
      const auto handler = request_.action->onPressed;
      if (handler) handler();
      close();
    });
    action_ = button;
    row->addWidget(button, 0, Qt::AlignVCenter);
    if (request.secondAction) {
      auto* second = new OrvaneButton(OrvaneButton::Variant::text, request.secondAction->label, [this] {
        const auto handler = request_.secondAction->onPressed;
        if (handler) handler();
        close();
      });
      secondAction_ = second;
      row->addWidget(second, 0, Qt::AlignVCenter);
    }
  } else {
    row->addSpacing(8);
  }
  watchTheme(this, [this, text] {
    const auto theme = OrvaneThemeX::of(this);
    const auto& s = theme->scheme();
    text->setFont(theme->font(theme->text().body));
    QPalette p = text->palette();
    // The text and the fill in paintEvent have matching fallbacks: a scheme without inverse
    // colours gives surface on onSurface.
    p.setColor(QPalette::WindowText, s.onInverseSurface.isValid() ? s.onInverseSurface : s.surface);
    text->setPalette(p);
    for (QWidget* w : {action_, secondAction_})
      if (auto* b = qobject_cast<OrvaneButton*>(w))
        b->setLabelColor(s.inversePrimary.isValid() ? s.inversePrimary : s.onPrimary);
  });
}

NoticeCard::~NoticeCard() = default;

bool NoticeCard::countingDown() const { return countdown_ && countdown_->isActive(); }

void NoticeCard::startCountdown(int ms) {
  countdownMs_ = ms;
  countdown_ = noticeTimers()->start(std::chrono::milliseconds(ms), false, [this] { countdownEnded(); });
}

bool NoticeCard::pointerOnIt() const {
  // The topmost widget at the cursor is often the card's label or a button, hence the ancestor
  // test.
  const QWidget* at = QApplication::widgetAt(QCursor::pos());
  return at && (at == this || isAncestorOf(at));
}

void NoticeCard::countdownEnded() {
  // Never gone from under the pointer, brought to it or resting where the
  // card came up: the click meant for it would land on what lies beneath.
  // Looked at again a little later, should no leave ever be told.
  if (pointerOnIt()) {
    startCountdown(kAfterLeaveMs);
    return;
  }
  // Set before close() to mark this fade as one that enterEvent may undo; a fade after an answer
  // is not.
  timedOut_ = true;
  close();
}

void NoticeCard::showEvent(QShowEvent*) {
  if (closing_) return;
  // Screen readers announce the notice as it appears.
  QAccessibleEvent announce(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&announce);
  fade_->stop();
  fade_->setDuration(kFadeMs);
  // Starting from the present opacity avoids a jump when the card is already partly visible.
  fade_->setStartValue(opacity_->opacity());
  fade_->setEndValue(1.0);
  fade_->start();
  // A notice with something to do stays long enough to reach it ("Print receipt").
  if (!persist_ && !countingDown())
    startCountdown(request_.action ? std::max(request_.durationMs, kActionNoticeMs) : request_.durationMs);
}

void NoticeCard::enterEvent(QEnterEvent*) {
  if (persist_) return;
  // A pointer that reaches a fading card in time brings it back, so that
  // its click lands on the card and not on what the card covered.
  if (closing_ && timedOut_) stayAfterAll();
  // The remaining time is discarded, not paused: leaving starts a new countdown of kAfterLeaveMs,
  // even if 7 seconds were left.
  if (!closing_) countdown_.reset();
}

void NoticeCard::leaveEvent(QEvent*) {
  // A leave that comes once the card is hidden or closing must not start a countdown.
  if (!persist_ && !closing_ && isVisible()) startCountdown(kAfterLeaveMs);
}

void NoticeCard::stayAfterAll() {
  closing_ = false;
  timedOut_ = false;
  // This timer carries the pending closed(), so it is dropped before the card fades back in. No
  // countdown starts here, since the pointer is on the card and its leaving will start one.
  fadeEnd_.reset();
  fade_->stop();
  fade_->setDuration(kFadeMs);
  fade_->setStartValue(opacity_->opacity());
  fade_->setEndValue(1.0);
  fade_->start();
}

void NoticeCard::close(bool fade) {
  // One closing reports closed() once. A close(false) during a fade is ignored too, and the fade
  // runs to its end.
  if (closing_) return;
  closing_ = true;
  countdown_.reset();
  if (!fade) {
    // Emitted directly: when close(false) returns, a host has already brought up its next notice.
    // Callers must have their queue in order first.
    Q_EMIT closed();
    return;
  }
  fade_->stop();
  fade_->setDuration(kFadeMs);
  fade_->setStartValue(opacity_->opacity());
  fade_->setEndValue(0.0);
  fade_->start();
  // Reported by the notice timers and not by the animation, so a replaced timer source controls
  // this moment as well.
  fadeEnd_ = noticeTimers()->start(std::chrono::milliseconds(kFadeMs), false, [this] { Q_EMIT closed(); });
}

void NoticeCard::mouseReleaseEvent(QMouseEvent* event) {
  // A left click outside the buttons dismisses the card, even a persistent one.
  if (event->button() == Qt::LeftButton) close();
}

void NoticeCard::paintEvent(QPaintEvent*) {
  const auto theme = OrvaneThemeX::of(this);
  const auto& s = theme->scheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QColor fill = request_.background.value_or(s.inverseSurface.isValid() ? s.inverseSurface : s.onSurface);
  // The shadow starts 2 pixels lower and the fill ends 2 pixels higher, leaving a strip of shadow
  // below: at height 50 the shadow covers 2 to 50 and the fill 0 to 48.
  p.setBrush(withAlphaF(Qt::black, 0.12));
  p.drawRoundedRect(QRectF(rect()).adjusted(0, 2, 0, 0), 8, 8);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()).adjusted(0, 0, 0, -2), 8, 8);
}

NoticeCard* OverlayNotice::current() { return currentOverlay.data(); }

bool OverlayNotice::withdraw(quint64 ticket) {
  // Ticket 0 means none and is turned away first, or it would match any card without a ticket.
  if (!ticket || !currentOverlay || currentOverlay->request().ticket != ticket) return false;
  currentOverlay->close(false);
  return true;
}

void OverlayNotice::show(QWidget* window, const NoticeRequest& request) {
  // A newer card replaces the one showing at once, without a fade.
  if (currentOverlay) {
    NoticeCard* old = currentOverlay;
    currentOverlay = nullptr;
    old->hide();
    // Deleted later because this call may come from a button handler of the old card itself.
    old->deleteLater();
  }
  auto* card = new NoticeCard(request, window);
  currentOverlay = card;
  // Leaves 16 on each side: a window 400 wide gives a card of 368, and one narrower than 32 gives
  // 0.
  const int width = std::max(0, window->width() - 32);
  card->setFixedWidth(width);
  card->adjustSize();
  card->move(16, 16);
  QObject::connect(card, &NoticeCard::closed, card, [card] {
    // Only the current card removes itself; a replaced one is its successor's business.
    if (currentOverlay == card) {
      currentOverlay = nullptr;
      card->hide();
      card->deleteLater();
    }
  });
  card->show();
  card->raise();
}

SnackBarHost::SnackBarHost(QWidget* window) : QWidget(window) {
  setObjectName(QStringLiteral("qiv_snackbar_host"));
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
  // The host follows its window's size through this filter, see eventFilter.
  window->installEventFilter(this);
  hide();
}

// Gives each window one host, found by name among its direct children and made on first need. Code
// that only clears or withdraws looks it up itself, so that it does not create one.
SnackBarHost* SnackBarHost::of(QWidget* window) {
  if (!window) return nullptr;
  if (auto* host = window->findChild<SnackBarHost*>(QStringLiteral("qiv_snackbar_host"), Qt::FindDirectChildrenOnly))
    return host;
  return new SnackBarHost(window);
}

void SnackBarHost::enqueue(const NoticeRequest& request) {
  queue_.enqueue(request);
  // A card that is fading out still counts as current, so the new request waits for its closed().
  if (!current_) showNext();
}

void SnackBarHost::showNext() {
  if (queue_.isEmpty()) {
    hide();
    return;
  }
  auto* card = new NoticeCard(queue_.dequeue(), this);
  current_ = card;
  connect(card, &NoticeCard::closed, this, [this, card] {
    const quint64 ticket = card->request().ticket;
    // This runs inside the card's own signal, so the card must outlive the call.
    card->deleteLater();
    current_ = nullptr;
    if (ticket) Q_EMIT ticketGone(ticket);
    showNext();
  });
  // Placed before it shows: shown where it stood before, it would tell a
  // pointer there that it came, and hold for it.
  place();
  show();
  card->show();
  raise();
}

bool SnackBarHost::withdraw(quint64 ticket) {
  if (!ticket) return false;
  for (qsizetype i = 0; i < queue_.size(); ++i)
    if (queue_.at(i).ticket == ticket) {
      queue_.removeAt(i);
      // A waiting request has no card whose closed() would report the ticket, so it is reported
      // here.
      Q_EMIT ticketGone(ticket);
      return true;
    }
  if (current_ && current_->request().ticket == ticket) {
    current_->close(false);
    return true;
  }
  return false;
}

void SnackBarHost::clear() {
  // The queue is emptied before the current card closes, because that close runs showNext() at
  // once and would bring up a waiting notice.
  const QQueue<NoticeRequest> dropped = std::exchange(queue_, {});
  for (const NoticeRequest& r : dropped)
    if (r.ticket) Q_EMIT ticketGone(r.ticket);
  if (current_) current_->close(false);
}

void SnackBarHost::withdrawActions() {
  QQueue<NoticeRequest> kept;
  for (const NoticeRequest& r : std::exchange(queue_, {})) {
    if (!r.action) {
      kept.enqueue(r);
      continue;
    }
    if (r.ticket) Q_EMIT ticketGone(r.ticket);
  }
  // Put back before the close below, whose showNext() takes from it. With an Undo showing and
  // Undo, Saved, Undo waiting, Saved comes up next.
  queue_ = std::move(kept);
  if (current_ && current_->request().action) current_->close(false);
}

void keepClearOfNotices(QWidget* bar) {
  if (bar) bar->setProperty(kKeptClear, true);
}

// Worked out for each new card and each resize of the window. In a window of 1000 by 700 the card
// is 640 wide at x 180 and its bottom is at 684; a visible kept-clear bar with its top at 640
// lifts that to 632, so a card 50 high stands at y 582.
void SnackBarHost::place() {
  QWidget* window = parentWidget();
  if (!window || !current_) return;
  const int width = std::min(window->width() - 32, 640);
  current_->setFixedWidth(width);
  current_->adjustSize();
  int bottom = window->height() - 16;
  for (const QWidget* bar : window->findChildren<QWidget*>())
    if (bar->property(kKeptClear).toBool() && bar->isVisible())
      bottom = std::min(bottom, bar->mapTo(window, QPoint(0, 0)).y() - 8);
  setGeometry((window->width() - width) / 2, std::max(0, bottom - current_->height()), width, current_->height());
  current_->move(0, 0);
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  // The resize is only observed; the window still handles it.
  return false;
}

void showAppNotice(QWidget* context, const QString& message, std::optional<NoticeAction> action,
                   std::optional<QColor> background, int durationMs, bool persist) {
  NoticeRequest request;
  request.message = message;
  request.action = std::move(action);
  request.background = background;
  request.durationMs = durationMs;
  request.persist = persist;
  showAppNotice(context, request);
}

void showAppNotice(QWidget* context, const NoticeRequest& request) {
  if (!context) return;
  QWidget* window = context->window();
  if (isPopupWindow(window)) {
    OverlayNotice::show(window, request);
    return;
  }
  SnackBarHost::of(window)->enqueue(request);
}

void clearAppNotices(QWidget* context) {
  if (!context) return;
  QWidget* window = context->window();
  // The overlay card is shared between windows, so it is closed only if it belongs to this one.
  if (currentOverlay && currentOverlay->window() == window) currentOverlay->close(false);
  if (auto* host = window->findChild<SnackBarHost*>(QStringLiteral("qiv_snackbar_host"), Qt::FindDirectChildrenOnly))
    host->clear();
}

void withdrawNoticeActions(QWidget* context) {
  if (!context) return;
  QWidget* window = context->window();
  if (currentOverlay && currentOverlay->window() == window && currentOverlay->request().action)
    currentOverlay->close(false);
  if (auto* host = window->findChild<SnackBarHost*>(QStringLiteral("qiv_snackbar_host"), Qt::FindDirectChildrenOnly))
    host->withdrawActions();
}

BoundNotice::BoundNotice(QWidget* window, quint64 ticket) : QObject(window), window_(window), ticket_(ticket) {}

QPointer<BoundNotice> BoundNotice::show(QWidget* context, NoticeRequest request, const QList<QObject*>& owners) {
  if (!context) return nullptr;
  static quint64 lastTicket = 0;
  // Counting starts at 1, which leaves 0 to mean no ticket.
  request.ticket = ++lastTicket;
  QWidget* window = context->window();
  auto* handle = new BoundNotice(window, request.ticket);
  handle->overlay_ = isPopupWindow(window);
  for (QObject* owner : owners) {
    if (!owner) continue;
    connect(owner, &QObject::destroyed, handle, &BoundNotice::takeDown);
    // Being hidden is an event without a signal, so widget owners are watched through a filter as
    // well.
    if (owner->isWidgetType()) owner->installEventFilter(handle);
  }
  // Connected before the notice is shown, so its end cannot be missed. The host reports every
  // ticket here, and those of other notices are ignored.
  if (!handle->overlay_)
    connect(SnackBarHost::of(window), &SnackBarHost::ticketGone, handle, [handle](quint64 gone) {
      if (gone == handle->ticket_) handle->deleteLater();
    });
  showAppNotice(context, request);
  return handle;
}

// Goes by ticket, so a notice that has already left is simply not found. Several owners may each
// cause a call; repeated deleteLater() calls still delete the handle once.
void BoundNotice::takeDown() {
  if (overlay_) {
    OverlayNotice::withdraw(ticket_);
  } else if (window_) {
    if (auto* host = window_->findChild<SnackBarHost*>(QStringLiteral("qiv_snackbar_host"), Qt::FindDirectChildrenOnly))
      host->withdraw(ticket_);
  }
  deleteLater();
}

bool BoundNotice::eventFilter(QObject* watched, QEvent* event) {
  // A spontaneous hide comes from the window system, as when minimising, and leaves the notice in
  // place.
  if (event->type() == QEvent::Hide && !event->spontaneous()) takeDown();
  return QObject::eventFilter(watched, event);
}

}  // namespace qiv
