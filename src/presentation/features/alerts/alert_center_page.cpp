/*
 * Shows the alert feed as cards, a hint to turn notifications on, and a foldable list of dismissed
 * alerts. The state lives in the alert center and the preferences: buttons ask those to change
 * something, their signals run render(), and render() brings the widgets in line with what they
 * now hold. Cards and dismissed rows are kept by alert id between renders and reordered instead of
 * rebuilt. The first time the page is shown, it marks the alerts read and then checks again. Each
 * dependency may be absent, which leaves its part without effect.
 */
#include "presentation/features/alerts/alert_center_page.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/alerts/alert_center.h"
#include "data/settings/alert_prefs.h"
#include "l10n/app_localizations.h"
#include "presentation/features/alerts/alert_presenter.h"
#include "uikit/components/app_card.h"
#include "uikit/components/async_icon_button.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/text_direction.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kAlertCenterPageTag = QStringLiteral("Alerts");
constexpr int kColumnWidth = 760;

// The kind's icon painted in a small glyph box.
class KindGlyph : public QWidget {
 public:
  // Draws the notifications icon until setKind() is called; the bell of the nudge relies on that
  // default.
  KindGlyph(int size, QWidget* parent = nullptr) : QWidget(parent), size_(size) { setFixedSize(size, size); }
  void setKind(AppIconKind kind) {
    kind_ = kind;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintAppIcon(p, kind_, QRectF(0, 0, size_, size_), OrvaneThemeX::mc(this).inkMuted);
  }

 private:
  int size_;
  AppIconKind kind_ = AppIconKind::notifications;
};

}  // namespace

// The 30 by 30 tile of the card: the severity's tint, the kind's icon in its ink.
class AlertCard::IconTile : public QWidget {
 public:
  explicit IconTile(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(30, 30); }
  // Stores kind and severity but no colours. paintEvent() derives the tone from the current theme,
  // so a repaint after a theme change gives the right tint.
  void set(AppIconKind kind, AlertSeverity severity) {
    kind_ = kind;
    severity_ = severity;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AlertTone tone = alertTone(OrvaneThemeX::mc(this), severity_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tone.background);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    // An inset of 6 on each side of the 30 wide tile leaves 30 - 2 * 6 = 18 for the icon, which
    // centres it.
    paintAppIcon(p, kind_, QRectF(6, 6, 18, 18), tone.foreground);
  }

 private:
  AppIconKind kind_ = AppIconKind::notifications;
  AlertSeverity severity_ = AlertSeverity::info;
};

// Builds the widgets with empty texts; setAlert() fills them. The callbacks read alert_ at the
// moment of the click and not at construction, so a card that is given a new version of its alert
// passes that version on. A click on the card's surface and a press of the action button do the
// same thing.
AlertCard::AlertCard(std::function<void(const Alert&)> onOpen, std::function<void(const Alert&)> onDismiss,
                     QWidget* parent)
    : QWidget(parent), onOpen_(std::move(onOpen)), onDismiss_(std::move(onDismiss)) {
  auto* body = new QWidget;
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  tile_ = new IconTile;
  row->addWidget(tile_, 0, Qt::AlignTop);
  auto* text = new QVBoxLayout;
  text->setSpacing(4);
  title_ = new DirectedText;
  title_->setObjectName(QStringLiteral("alertCard:title"));
  title_->setMaxLines(2);
  title_->setLayoutDirectionOverride(true);
  text->addWidget(title_);
  body_ = new DirectedText;
  body_->setObjectName(QStringLiteral("alertCard:body"));
  body_->setMaxLines(3);
  body_->setLayoutDirectionOverride(true);
  text->addWidget(body_);
  meta_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  meta_->setObjectName(QStringLiteral("alertCard:meta"));
  meta_->setTextFormat(Qt::PlainText);
  // An explicit minimum replaces the one a label derives from its text, so a long line cannot keep
  // the card from getting narrower.
  meta_->setMinimumWidth(1);
  text->addWidget(meta_);
  row->addLayout(text, 1);
  auto* actions = new QVBoxLayout;
  actions->setSpacing(2);
  action_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] {
    if (onOpen_) onOpen_(alert_);
  });
  actions->addWidget(action_, 0, Qt::AlignTrailing);
  dismiss_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] {
    if (onDismiss_) onDismiss_(alert_);
  });
  actions->addWidget(dismiss_, 0, Qt::AlignTrailing);
  actions->addStretch(1);
  row->addLayout(actions);
  card_ = new AppCard(body, {14, 12, 8, 12}, [this] {
    if (onOpen_) onOpen_(alert_);
  });
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(card_);
  // The title and body receive a concrete font and colour in refresh() and do not look them up
  // themselves, so a theme change has to run it again.
  watchTheme(this, [this] { refresh(); });
}

// May be called again and again on the same card. Both values are stored before refresh(), which
// reads nothing but the members, and the object name follows the alert's id.
void AlertCard::setAlert(const Alert& alert, bool told) {
  alert_ = alert;
  told_ = told;
  setObjectName(QStringLiteral("alertCard:") + alert.id);
  refresh();
}

QString AlertCard::titleText() const { return title_->text(); }
QString AlertCard::bodyText() const { return body_->text(); }
QString AlertCard::metaText() const { return meta_->text(); }

void AlertCard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange) refresh();
}

// Restates the whole card from alert_ and told_ in the current language and theme. It is the one
// place where the card's texts and colours are set, so new content, a theme change and a language
// change all end here.
void AlertCard::refresh() {
  const AppLocalizations& t = AppLocalizations::of(this);
  const bool fa = t.isPersian();
  const OrvaneColors c = OrvaneThemeX::mc(this);
  const AlertSeverity severity = alert_.severity();
  const AlertTone tone = alertTone(c, severity);
  tile_->set(alertKindIcon(alert_.kind), severity);
  title_->setFontAndColor(OrvaneThemeX::font(this, &OrvaneText::bodyStrong), c.ink);
  title_->setText(alertTitle(t, alert_));
  const QString body = alertBody(t, alert_, told_);
  body_->setFontAndColor(OrvaneThemeX::font(this, &OrvaneText::body), c.inkMuted);
  body_->setText(body);
  // Hiding an empty body also removes its spacing from the layout, so the meta line moves up under
  // the title.
  body_->setVisible(!body.isEmpty());
  meta_->setColorOverride(tone.foreground);
  // Joins severity, separator and the time the alert was raised. The line is shown in the
  // severity's own foreground colour, the same one the tile uses for its icon.
  meta_->setText(alertSeverityLabel(t, severity) + MoneyContext(fa).sep() + AppDate::formatAtFor(alert_.raisedAt, fa));
  action_->setText(alertAction(t, alert_, told_));
  // The button names contain the alert's id, so they have to be renewed along with the content.
  action_->setObjectName(QStringLiteral("alertCard:open:") + alert_.id);
  dismiss_->setText(pick(fa, u"Dismiss", u"نادیده گرفتن"));
  dismiss_->setLabelColor(c.inkMuted);
  dismiss_->setObjectName(QStringLiteral("alertCard:dismiss:") + alert_.id);
}

// Creates the fixed parts once: header, nudge, empty state, host for the cards and the dismissed
// section. Which of them are visible is left to render(), so nothing here decides on the state.
AlertCenterPage::AlertCenterPage(AlertCenterPageDeps deps, QWidget* parent) : QWidget(parent), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("alertCenterPage"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  root->addWidget(scroll_, 1);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("alerts:content"));
  auto* centre = new QHBoxLayout(content);
  centre->setContentsMargins(16, 16, 16, 16);
  auto* columnHost = new QWidget(content);
  columnHost->setMaximumWidth(kColumnWidth);
  centre->addStretch(0);
  // The column is the sole item with a stretch factor: it grows to kColumnWidth first, and the
  // spacers share what is left. With 1000 to fill it gets 760 and each side 120.
  centre->addWidget(columnHost, 1);
  centre->addStretch(0);
  column_ = new QVBoxLayout(columnHost);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(10);

  auto* header = new QHBoxLayout;
  title_ = new ThemedLabel(QString(), &OrvaneText::pageTitle, &OrvaneColors::ink, columnHost);
  title_->setObjectName(QStringLiteral("alerts:title"));
  header->addWidget(title_);
  header->addStretch(1);
  recheckButton_ = new AsyncIconButton(
      AppIconKind::refresh, [this] { return recheck(); }, QString(), columnHost);
  recheckButton_->setObjectName(QStringLiteral("alerts:recheck"));
  header->addWidget(recheckButton_);
  column_->addLayout(header);

  // The nudge: notifications are off on this device.
  auto* nudgeBody = new QWidget;
  auto* nudgeRow = new QHBoxLayout(nudgeBody);
  nudgeRow->setContentsMargins(0, 0, 0, 0);
  nudgeRow->setSpacing(10);
  auto* bell = new KindGlyph(22);
  nudgeRow->addWidget(bell, 0, Qt::AlignVCenter);
  nudgeText_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::ink);
  nudgeText_->setWordWrap(true);
  nudgeText_->setTextFormat(Qt::PlainText);
  nudgeText_->setMinimumWidth(1);
  nudgeRow->addWidget(nudgeText_, 1);
  turnOn_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] {
    startDetached(turnOnNotifications(), kAlertCenterPageTag, QStringLiteral("turn on"));
  });
  turnOn_->setObjectName(QStringLiteral("alerts:turnOn"));
  nudgeRow->addWidget(turnOn_, 0, Qt::AlignVCenter);
  nudgeClose_ = new IconButton(
      AppIconKind::close,
      [this] {
        // Nothing is hidden here. The nudge's visibility is decided in render(), which the
        // preferences' revisionChanged signal runs.
        if (deps_.prefs) deps_.prefs->dismissNotifyNudge();
      },
      QString());
  nudgeClose_->setObjectName(QStringLiteral("alerts:nudgeClose"));
  nudgeRow->addWidget(nudgeClose_, 0, Qt::AlignVCenter);
  auto* nudgeCard = new AppCard(nudgeBody, {14, 10, 8, 10});
  nudge_ = nudgeCard;
  nudge_->setObjectName(QStringLiteral("alerts:nudge"));
  watchTheme(nudgeCard, [nudgeCard] { nudgeCard->setBackground(OrvaneThemeX::mc(nudgeCard).surfaceSunken); });
  column_->addWidget(nudge_);

  empty_ = new EmptyState(columnHost);
  empty_->setObjectName(QStringLiteral("alerts:empty"));
  empty_->setIcon(AppIconKind::notifications);
  column_->addWidget(empty_, 1);

  cardsHost_ = new QWidget(columnHost);
  cardsLayout_ = new QVBoxLayout(cardsHost_);
  cardsLayout_->setContentsMargins(0, 0, 0, 0);
  cardsLayout_->setSpacing(10);
  column_->addWidget(cardsHost_);

  dismissedSection_ = new QWidget(columnHost);
  auto* section = new QVBoxLayout(dismissedSection_);
  section->setContentsMargins(0, 6, 0, 0);
  section->setSpacing(2);
  toggle_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(), [this] { setDismissedOpen(!dismissedOpen_); }, AppIconKind::chevronDown);
  toggle_->setObjectName(QStringLiteral("alerts:dismissedToggle"));
  section->addWidget(toggle_, 0, Qt::AlignLeading);
  dismissedList_ = new QWidget(dismissedSection_);
  dismissedLayout_ = new QVBoxLayout(dismissedList_);
  dismissedLayout_->setContentsMargins(0, 0, 0, 0);
  dismissedLayout_->setSpacing(0);
  section->addWidget(dismissedList_);
  column_->addWidget(dismissedSection_);
  column_->addStretch(1);
  scroll_->setWidget(content);

  // Either signal leads to a full render() and not to a partial update, so the order in which the
  // center and the preferences report changes does not matter.
  if (deps_.center) connect(deps_.center, &AlertCenter::viewChanged, this, [this] { render(); });
  if (deps_.prefs) connect(deps_.prefs, &AlertPrefs::revisionChanged, this, [this] { render(); });
  // Has to stay last: relabel() ends in render(), and together they use all the widgets made
  // above. It also gives the page its content before it is first shown.
  relabel();
}

AlertCenterPage::~AlertCenterPage() = default;

bool AlertCenterPage::fa() const { return AppDate::isFa(this); }

// Takes its language from the argument and not from a widget, so it can be called without a page.
// One is worded separately with a fixed digit; other counts are formatted for the language, so 3
// in English gives "3 dismissed".
QString AlertCenterPage::dismissedLabel(int count, bool persian) {
  const AppLocalizations& t = lookupAppLocalizations(QLocale(persian ? QLocale::Persian : QLocale::English));
  if (count == 1) return pick(persian, u"1 dismissed", u"۱ مورد نادیده‌گرفته");
  return t.number(count) + pick(persian, u" dismissed", u" مورد نادیده‌گرفته");
}

// isHidden() tells whether render() hid the widget itself. isVisible() would also be false while
// the page is not on screen, and the answer would then depend on more than the nudge's own state.
bool AlertCenterPage::nudgeShown() const { return !nudge_->isHidden(); }
bool AlertCenterPage::emptyShown() const { return !empty_->isHidden(); }

// Walks the layout because cards_ is a hash and has no order; the layout holds the order the
// member sees.
QStringList AlertCenterPage::cardIds() const {
  QStringList out;
  for (int i = 0; i < cardsLayout_->count(); ++i)
    if (auto* card = qobject_cast<AlertCard*>(cardsLayout_->itemAt(i)->widget())) out.append(card->alert().id);
  return out;
}

// Reads the list kept by the last render(), so the ids are given whether the section is folded or
// open.
QStringList AlertCenterPage::dismissedIds() const {
  QStringList out;
  for (const Alert& a : dismissed_) out.append(a.id);
  return out;
}

// Gives null for an id without a dismissed row. Rows exist while the section is folded too, so the
// button can be found then as well.
OrvaneButton* AlertCenterPage::putBackButton(const QString& id) const {
  QWidget* row = dismissedRows_.value(id);
  return row ? row->findChild<OrvaneButton*>(QStringLiteral("alerts:putBack:") + id) : nullptr;
}

void AlertCenterPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A widget gets a show event each time it reappears; the flag limits marking as read and the
  // automatic check to the first one.
  if (opened_) return;
  opened_ = true;
  // After the first frame: what the member saw is what gets marked read.
  QTimer::singleShot(0, this,
                     [this] { startDetached(openedOnce(), kAlertCenterPageTag, QStringLiteral("alerts opened")); });
}

// The order matters: alerts are marked read before the check runs, so alerts that the check brings
// in are not covered by that marking. The page may be destroyed during the first wait, hence the
// test before recheck() uses its members.
QCoro::Task<> AlertCenterPage::openedOnce() {
  QPointer<AlertCenterPage> self(this);
  if (deps_.center) co_await deps_.center->markAllRead();
  if (!self) co_return;
  co_await recheck();
}

// Shared by the header's button and the first opening. It touches no member after the wait, so it
// needs no guard against the page being gone.
QCoro::Task<> AlertCenterPage::recheck() {
  if (deps_.recheck) co_await deps_.recheck();
}

// Asks for the permission through the preferences and tells the outcome. busy_ turns a second
// press away while the first is waiting, and the render() after setting it disables the button.
QCoro::Task<> AlertCenterPage::turnOnNotifications() {
  if (!deps_.prefs || !deps_.notifications || busy_) co_return;
  QPointer<AlertCenterPage> self(this);
  busy_ = true;
  render();
  NotifyPermission outcome = NotifyPermission::unavailable;
  try {
    outcome = co_await deps_.prefs->turnOnNotifications(*deps_.notifications);
  } catch (...) {
    if (self) {
      busy_ = false;
      render();
    }
    throw;
  }
  if (!self) co_return;
  busy_ = false;
  render();
  // The state above is updated in any case, but the notice is dropped when the member has moved to
  // another page while the request was waiting.
  if (!isVisible()) co_return;
  const bool persian = fa();
  // Each outcome has its own words: granted confirms, blocked sends the member to the device's
  // settings because the app was refused there, and unavailable points to the bell as the way
  // alerts still arrive.
  switch (outcome) {
    case NotifyPermission::granted:
      showAppNotice(this, pick(persian, u"Notifications are on for this device.",
                               u"اعلان‌ها روی این دستگاه روشن شد."));
      break;
    case NotifyPermission::blocked:
      showAppNotice(
          this,
          pick(
              persian,
              u"Notifications for Qiv are turned off in this device's settings. Allow them there, "
              u"then turn this on again.",
              u"اعلان‌های قیو در تنظیمات این دستگاه خاموش است. آنجا اجازه بدهید و بعد دوباره این را "
              u"روشن کنید."));
      break;
    case NotifyPermission::unavailable:
      showAppNotice(
          this,
          pick(
              persian,
              u"System notifications are not available on this device. Alerts still reach "
              u"the bell.",
              u"اعلان سیستم روی این دستگاه در دسترس نیست. هشدارها همچنان روی زنگوله می‌آیند."));
      break;
  }
}

// Records the wish and leaves the rest to render(), which sets the list's visibility and the
// chevron from the same flag, so the two cannot disagree.
void AlertCenterPage::setDismissedOpen(bool open) {
  dismissedOpen_ = open;
  render();
}

void AlertCenterPage::open(const Alert& alert) {
  // Looked up at the click in the center's current view, not taken from the card. A told alert
  // leads to a route that depends on its kind alone; another one gets a route built from its
  // arguments, entity and patient.
  const bool told = deps_.center && deps_.center->view().toldIds.contains(alert.id);
  const QString route = told ? AlertCatalog::toldRouteOf(alert.kind)
                             : AlertCatalog::routeOf(alert.kind, alert.args, alert.entityId, alert.patientId);
  // A given callback replaces navigation altogether. Without it the route is pushed on the
  // enclosing router, and outside a router view nothing happens.
  if (deps_.open) {
    deps_.open(route);
    return;
  }
  if (Router* router = RouterView::of(this))
    startDetached(router->push(route), kAlertCenterPageTag, QStringLiteral("open alert"));
}

// The card is not removed here. It goes when the center's view no longer contains the alert and
// viewChanged runs render(); until then it stays in place. putBack() works the same way in the
// other direction.
void AlertCenterPage::dismiss(const Alert& alert) {
  if (deps_.center) startDetached(deps_.center->dismiss(alert.id), kAlertCenterPageTag, QStringLiteral("dismiss"));
}

void AlertCenterPage::putBack(const QString& id) {
  if (deps_.center) startDetached(deps_.center->undismiss(id), kAlertCenterPageTag, QStringLiteral("put back"));
}

// Builds a row with an empty title and an empty button. render() fills in both on each pass, for
// new and kept rows alike, and finds them by the object names given here, so the names have to
// match on both sides.
QWidget* AlertCenterPage::makeDismissedRow(const Alert& alert) {
  auto* row = new QWidget(dismissedList_);
  row->setObjectName(QStringLiteral("alerts:dismissed:") + alert.id);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(4, 2, 0, 2);
  line->setSpacing(10);
  auto* glyph = new KindGlyph(18, row);
  glyph->setKind(alertKindIcon(alert.kind));
  line->addWidget(glyph, 0, Qt::AlignVCenter);
  auto* title = new DirectedText(QString(), row);
  title->setObjectName(QStringLiteral("alerts:dismissedTitle"));
  title->setMaxLines(1);
  title->setLayoutDirectionOverride(true);
  line->addWidget(title, 1, Qt::AlignVCenter);
  // The button's handler needs its own copy of the id, since the alert is a reference that need
  // not outlive this call.
  const QString id = alert.id;
  auto* back = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this, id] { putBack(id); });
  back->setObjectName(QStringLiteral("alerts:putBack:") + id);
  line->addWidget(back, 0, Qt::AlignVCenter);
  return row;
}

// Sets the texts that do not depend on the alerts. The rest, such as the toggle's count and the
// titles of the dismissed rows, is worded in render(), which is why it is called at the end.
void AlertCenterPage::relabel() {
  const bool persian = fa();
  title_->setText(pick(persian, u"Alerts", u"هشدارها"));
  recheckButton_->setToolTip(pick(persian, u"Check again", u"بررسی دوباره"));
  nudgeText_->setText(pick(persian,
                           u"Get a notification when something needs attention, while Qiv is open on this device.",
                           u"وقتی چیزی نیاز به رسیدگی دارد اعلان بگیرید، تا وقتی قیو روی این دستگاه باز است."));
  turnOn_->setText(pick(persian, u"Turn on", u"روشن کردن"));
  nudgeClose_->setToolTip(pick(persian, u"Dismiss", u"نادیده گرفتن"));
  empty_->setTitle(pick(persian, u"Nothing needs attention", u"چیزی نیاز به رسیدگی ندارد"));
  empty_->setMessage(pick(
      persian, u"Low stock, a cancelled appointment or an urgent patient will show up here.",
      u"کمبود موجودی، نوبت لغوشده یا بیمار فوری اینجا نشان داده می‌شود."));
  render();
}

// Brings the page in line with the center and the preferences. It can run at any time and any
// number of times: it reads the full state and compares it with the widgets present. Without a
// center both lists are empty, so the empty state shows and the dismissed section is hidden.
void AlertCenterPage::render() {
  const AlertView view = deps_.center ? deps_.center->view() : AlertView{};
  dismissed_ = deps_.center ? deps_.center->dismissed() : QList<Alert>{};

  // The nudge needs both dependencies, notifications that are off, a hint not yet dismissed and a
  // notification service that is ready. The pointer tests stand first because the later terms use
  // the pointers.
  const bool nudge = deps_.prefs && deps_.notifications && !deps_.prefs->notificationsEnabled() &&
                     !deps_.prefs->notifyNudgeDismissed() && deps_.notifications->ready();
  nudge_->setVisible(nudge);
  turnOn_->setEnabled(!busy_);
  empty_->setVisible(view.alerts.isEmpty());

  // Cards keyed by alert id, kept and moved into the feed's order.
  QHash<QString, AlertCard*> kept;
  for (int i = 0; i < view.alerts.size(); ++i) {
    const Alert& alert = view.alerts[i];
    // take() removes the card from cards_, so whatever is left there after the loop has no alert
    // in the feed any more. An alert seen for the first time finds no card and gets a new one.
    AlertCard* card = cards_.take(alert.id);
    if (!card) {
      card = new AlertCard([this](const Alert& a) { open(a); }, [this](const Alert& a) { dismiss(a); }, cardsHost_);
    }
    card->setAlert(alert, view.toldIds.contains(alert.id));
    // With cards a, b, c and a feed of c, a: c is found at 2, not 0, and moves to the front,
    // giving c, a, b. Then a is already at 1 and stays, and b is left over. A new card has index
    // -1, so it is inserted by the same branch.
    if (cardsLayout_->indexOf(card) != i) {
      cardsLayout_->removeWidget(card);
      cardsLayout_->insertWidget(i, card);
    }
    kept.insert(alert.id, card);
  }
  // Must run before cards_ is replaced, or the pointers to the leftover cards would be lost.
  // Deletion is deferred, because a render may be running inside the click handler of the very
  // card that has to go.
  for (AlertCard* gone : std::as_const(cards_)) gone->deleteLater();
  cards_ = std::move(kept);
  cardsHost_->setVisible(!view.alerts.isEmpty());

  // The dismissed section.
  const bool persian = fa();
  const AppLocalizations& t = AppLocalizations::of(this);
  // Hides the section when nothing is dismissed but leaves dismissedOpen_ as it is, so a list that
  // was open is open again when the next alert is dismissed.
  dismissedSection_->setVisible(!dismissed_.isEmpty());
  toggle_->setText(dismissedLabel(int(dismissed_.size()), persian));
  toggle_->setIconKind(dismissedOpen_ ? AppIconKind::chevronUp : AppIconKind::chevronDown);
  dismissedList_->setVisible(dismissedOpen_);
  // Same scheme as for the cards: take the row or make it, move it if its index is wrong, and
  // schedule what is left over for deletion.
  QHash<QString, QWidget*> rows;
  for (int i = 0; i < dismissed_.size(); ++i) {
    const Alert& alert = dismissed_[i];
    QWidget* row = dismissedRows_.take(alert.id);
    if (!row) row = makeDismissedRow(alert);
    // Rows do not renew their own texts as cards do, so font, colour and wording are set on each
    // pass. This is also how a language change reaches them.
    if (auto* title = row->findChild<DirectedText*>(QStringLiteral("alerts:dismissedTitle"))) {
      title->setFontAndColor(OrvaneThemeX::font(this, &OrvaneText::body), OrvaneThemeX::mc(this).inkMuted);
      title->setText(alertTitle(t, alert));
    }
    if (auto* back = row->findChild<OrvaneButton*>(QStringLiteral("alerts:putBack:") + alert.id))
      back->setText(pick(persian, u"Put back", u"برگرداندن"));
    if (dismissedLayout_->indexOf(row) != i) {
      dismissedLayout_->removeWidget(row);
      dismissedLayout_->insertWidget(i, row);
    }
    rows.insert(alert.id, row);
  }
  for (QWidget* gone : std::as_const(dismissedRows_)) gone->deleteLater();
  dismissedRows_ = std::move(rows);
}

void AlertCenterPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Each card gets the language change through its own changeEvent(). Here relabel() renews the
  // page's fixed texts and, through render(), the dismissed rows.
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange) relabel();
}

}  // namespace qiv
