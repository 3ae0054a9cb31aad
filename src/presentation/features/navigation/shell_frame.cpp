/*
 * Builds the chrome around the routed pages once and then keeps it in step through refresh(),
 * which runs again when the route, access, session, top page, language, theme or width class
 * changes. The constructor lays all bars into one grid, and refresh() shows, hides and relabels
 * them. Pages speak to the frame through dynamic properties and their list of actions, which an
 * event filter on the current page watches. Navigation goes out through the router, and the chrome
 * follows when the router reports the change.
 */
#include "presentation/features/navigation/shell_frame.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/access/access.h"
#include "data/session/clinic_session.h"
#include "data/session/member_roster.h"
#include "domain/access/app_surface.h"
#include "presentation/features/navigation/alert_bell.h"
#include "presentation/features/navigation/nav_rail.h"
#include "presentation/features/navigation/shell_navigation.h"
#include "presentation/features/navigation/tab_bar.h"
#include "presentation/features/navigation/top_bar.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/feedback/book_gate.h"
#include "uikit/fields/text_direction.h"
#include "uikit/icons/app_icon.h"
#include "uikit/layout/widget_retire.h"
#include "uikit/router/page_back.h"
#include "uikit/router/palette_host.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kShellFrameTag = QStringLiteral("ShellFrame");

// Keys of the dynamic properties that link pages to the frame. The first and third mark actions,
// the second sits on the page widget itself.
const char* const kPageAction = "qivPageAction";
const char* const kCompactTitle = "qivCompactTitle";
const char* const kBookAction = "qivBookAction";
// A page that draws its own heading (for when it stands without the frame's
// chrome) names it so; the frame hides it while its header says the same.
const QString kPageHeading = QStringLiteral("pageHeading");

// The phone app bar's title: one line, aligned to the start, its font
// scaled down (to half at most) until the text fits.
class FitTitle : public QWidget {
 public:
  explicit FitTitle(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("shellCompactTitle"));
    // The width hint is ignored so that a long title cannot widen the bar; the row's stretch gives
    // the title its room.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }
  // The font is stored before updateGeometry() because sizeHint() measures it.
  void setText(const QString& text, const QFont& font, const QColor& color) {
    text_ = text;
    font_ = font;
    color_ = color;
    setAccessibleName(text);
    updateGeometry();
    update();
  }
  const QString& text() const { return text_; }
  // The height comes from the unscaled font, so the bar keeps its height when the text is drawn
  // smaller.
  QSize sizeHint() const override { return {0, QFontMetrics(font_).height() + 4}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Makes AlignLeading resolve to the right edge in a right-to-left layout, whatever script the
    // title is in.
    p.setLayoutDirection(layoutDirection());
    QFont f = font_;
    const qreal full = QFontMetricsF(f).horizontalAdvance(text_);
    // A text 300 wide in 200 of space is scaled by 0.67. At 600 wide the ratio 0.33 is raised to
    // 0.5, and the elision below cuts what still does not fit.
    if (full > width() && full > 0) f.setPointSizeF(f.pointSizeF() * std::max(0.5, width() / full));
    p.setFont(f);
    p.setPen(color_);
    p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine,
               elidedAtItsEnd(QFontMetrics(f), text_, width()));
  }

 private:
  QString text_;
  QFont font_;
  QColor color_;
};

// Whether a page leads back by itself: its own Back keys, or a Back button
// (named or labelled so).
bool leadsBackItself(QWidget* page) {
  if (!page) return false;
  // The page's own mark settles it before any of its children are searched.
  if (page->property(kOwnBackKeys).toBool()) return true;
  for (QWidget* w : page->findChildren<QWidget*>()) {
    // Visibility is judged relative to the page, so the answer is right even while the page itself
    // is not on screen yet.
    if (w->property(kOwnBackKeys).toBool() && w->isVisibleTo(page)) return true;
    auto* b = qobject_cast<QAbstractButton*>(w);
    // Buttons marked with kStepBack are passed over and do not stop the frame from offering its
    // own Back.
    if (!b || !b->isVisibleTo(page) || b->property(kStepBack).toBool()) continue;
    if (b->objectName().endsWith(QLatin1String("back"), Qt::CaseInsensitive) || b->text() == u"Back" ||
        b->text() == u"بازگشت")
      return true;
  }
  return false;
}

// The colour is copied from the theme at the time of the call, so a theme change needs another
// call; refresh() makes it.
void paintBackground(QWidget* w, QColor OrvaneColors::*role) {
  w->setAutoFillBackground(true);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, OrvaneThemeX::mc(w).*role);
  w->setPalette(p);
}

}  // namespace

// Every bar exists from the start and refresh() runs last, since it touches all of them without
// testing for null. Adding the pages widget to a layout makes it a descendant of the frame.
ShellFrame::ShellFrame(QWidget* pages, ShellFrameOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  setObjectName(QStringLiteral("shellFrame"));
  AccountMenuOptions account = options_.account;
  // The settings handler is always set here, while the two help callbacks are filled in only if
  // the caller left them empty.
  account.onSettings = [this] {
    if (options_.router)
      startDetached(options_.router->push(QStringLiteral("/admin/clinic")), kShellFrameTag, "settings");
  };
  if (!account.onHelp)
    account.onHelp = [this] {
      if (options_.router) startDetached(options_.router->push(QStringLiteral("/help")), kShellFrameTag, "help");
    };
  if (!account.helpOffered)
    account.helpOffered = [this] { return options_.access && options_.access->allowsLocation(u"/help"); };

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  rail_ = new NavRail(account, this);
  // The option is a factory, called once for each bar that needs a button, because a widget can
  // sit under only one parent.
  if (options_.syncButton) rail_->setSyncButton(options_.syncButton(rail_));
  // One handler serves the bells of the rail, the app bar and the home bar.
  const auto openAlerts = [this] {
    if (options_.router) startDetached(options_.router->push(QStringLiteral("/alerts")), kShellFrameTag, "alerts");
  };
  railBell_ = new AlertBell(options_.alerts, AlertBell::Look::rail, openAlerts, rail_);
  rail_->setBell(railBell_);
  // The rail spans all four rows of column 0. Column 1 holds the header, the narrow bars, the
  // pages and the tabs in rows 0 to 3.
  grid->addWidget(rail_, 0, 0, 4, 1);

  header_ = new QWidget(this);
  header_->setObjectName(QStringLiteral("shellHeader"));
  auto* headerRow = new QHBoxLayout(header_);
  headerRow->setContentsMargins(30, 16, 30, 16);
  title_ = new QLabel(header_);
  title_->setObjectName(QStringLiteral("shellTitle"));
  // Page titles are shown literally, so characters that look like markup are not interpreted.
  title_->setTextFormat(Qt::PlainText);
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  headerBack_ = new QToolButton(header_);
  headerBack_->setObjectName(QStringLiteral("shellBack"));
  headerBack_->setAutoRaise(true);
  headerBack_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  headerBack_->setCursor(Qt::PointingHandCursor);
  connect(headerBack_, &QToolButton::clicked, this, &ShellFrame::back);
  headerRow->addWidget(headerBack_);
  headerRow->addWidget(title_, 1);
  headerActions_ = new QHBoxLayout;
  headerActions_->setSpacing(8);
  headerRow->addLayout(headerActions_);
  grid->addWidget(header_, 0, 1);

  appBar_ = new QWidget(this);
  appBar_->setObjectName(QStringLiteral("shellAppBar"));
  auto* barRow = new QHBoxLayout(appBar_);
  barRow->setContentsMargins(16, 8, 8, 8);
  compactTitle_ = new FitTitle(appBar_);
  barBack_ = new QToolButton(appBar_);
  barBack_->setObjectName(QStringLiteral("shellBack"));
  barBack_->setAutoRaise(true);
  connect(barBack_, &QToolButton::clicked, this, &ShellFrame::back);
  barRow->addWidget(barBack_);
  barRow->addWidget(compactTitle_, 1);
  barActions_ = new QHBoxLayout;
  barActions_->setSpacing(0);
  barRow->addLayout(barActions_);
  barBell_ = new AlertBell(options_.alerts, AlertBell::Look::round, openAlerts, appBar_);
  barRow->addWidget(barBell_);
  if (options_.syncButton) barRow->addWidget(options_.syncButton(appBar_));
  auto* search = new QToolButton(appBar_);
  search->setObjectName(QStringLiteral("shellSearch"));
  search->setAutoRaise(true);
  search->setToolTip(pick(AppDate::isFa(this), u"Search", u"جست‌وجو"));
  search->setIcon(QIcon(appIconPixmap(AppIconKind::search, 18, OrvaneThemeX::mc(this).inkSoft)));
  connect(search, &QToolButton::clicked, this, [this] { openPalette(); });
  barRow->addWidget(search);
  auto* accountButton = new AccountMenuButton(account, appBar_);
  barRow->addWidget(accountButton);
  grid->addWidget(appBar_, 1, 1);
  {
    TopBarOptions top;
    top.onSearch = [this] { openPalette(); };
    top.onBell = openAlerts;
    top.syncButton = options_.syncButton;
    top.account = account;
    homeBar_ = new TopBar(std::move(top), this);
    // Shares its grid cell with the app bar, which works because refresh() never shows both at
    // once.
    grid->addWidget(homeBar_, 1, 1);
  }

  // The banner gets its own column with the pages so that it takes only its own height and the
  // pages keep the rest. A factory that returns null adds nothing.
  if (options_.banner) {
    auto* column = new QWidget(this);
    auto* stacked = new QVBoxLayout(column);
    stacked->setContentsMargins(0, 0, 0, 0);
    stacked->setSpacing(0);
    if (QWidget* banner = options_.banner(column)) stacked->addWidget(banner);
    stacked->addWidget(pages, 1);
    grid->addWidget(column, 2, 1);
  } else {
    grid->addWidget(pages, 2, 1);
  }
  // Spare space goes to the pages' row and column, and the bars stay at their own size.
  grid->setRowStretch(2, 1);
  grid->setColumnStretch(1, 1);
  tabs_ = new TabBar(this);
  grid->addWidget(tabs_, 3, 1);

  connect(rail_, &NavRail::selected, this, [this](const QString& route) {
    // The destination already shown at its root stays as it is (its scroll,
    // its search); from a page over it, the item returns to the root.
    if (options_.router && (options_.router->location() != route || options_.router->canPop()))
      options_.router->go(route);
  });
  // A slot without a route is ignored. Unlike the rail, a tab goes to its route even when that is
  // already the location.
  connect(tabs_, &TabBar::tabTapped, this, [this](int slot) {
    const QString route = ShellNavigation::tabRoute(slot);
    if (options_.router && !route.isEmpty()) options_.router->go(route);
  });
  connect(tabs_, &TabBar::bookTapped, this, &ShellFrame::book);
  if (options_.router) {
    connect(options_.router, &Router::locationChanged, this, &ShellFrame::refresh);
    // The Back button depends on canPop() and not only on the location, so changes to the stack of
    // entries must refresh too.
    connect(options_.router, &Router::entriesChanged, this, &ShellFrame::refresh);
  }
  if (options_.access) connect(options_.access, &Access::revisionChanged, this, &ShellFrame::refresh);
  // The clinic's name and the member arrive with the session's load, after the frame is up.
  if (options_.session) connect(options_.session, &ClinicSession::revisionChanged, this, &ShellFrame::refresh);
  if (options_.view) connect(options_.view, &QStackedWidget::currentChanged, this, &ShellFrame::refresh);

  // The frame's Back keys, on only while it shows its Back: a page with a
  // Back of its own has its own keys.
  QList<QKeySequence> backKeys{QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_Left)};
  // The platform's own Back keys are added without duplicates: two enabled shortcuts with the same
  // key in one window are ambiguous to Qt, and neither would emit activated.
  for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Back))
    if (!backKeys.contains(key)) backKeys.append(key);
  for (const QKeySequence& key : backKeys) {
    auto* backKey = new QShortcut(key, this);
    backKey->setContext(Qt::WindowShortcut);
    // Off until refresh() decides that the frame's Back is shown, which leaves Escape to the page
    // until then.
    backKey->setEnabled(false);
    connect(backKey, &QShortcut::activated, this, &ShellFrame::back);
    backKeys_.append(backKey);
  }

  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
  shortcut->setContext(Qt::WindowShortcut);
  connect(shortcut, &QShortcut::activated, this, [this] { openPalette(); });
  // Both modifiers are bound because Qt swaps them on macOS, where CTRL means Command and META
  // means Control.
  auto* metaShortcut = new QShortcut(QKeySequence(Qt::META | Qt::Key_K), this);
  metaShortcut->setContext(Qt::WindowShortcut);
  connect(metaShortcut, &QShortcut::activated, this, [this] { openPalette(); });
  refresh();
}

QString ShellFrame::location() const {
  const QString at = options_.router ? options_.router->location() : QString();
  // Cuts the query, so /schedule?day=3 becomes /schedule, and stands in /home while the router has
  // no location.
  return at.isEmpty() ? QStringLiteral("/home") : at.section(QLatin1Char('?'), 0, 0);
}

// Tries the configured name, then the roster's, then a general word, so the result is never empty.
QString ShellFrame::userName() const {
  const QString name = options_.userName ? options_.userName() : QString();
  if (!name.isEmpty()) return name;
  // A restored session may carry no display name: the member table of this
  // device has it. The clinic's name is never the member's.
  if (options_.session && options_.session->userId) {
    // The cast only satisfies a lookup that takes a non-const widget.
    const auto roster = StaffNamesScope::rosterOf(const_cast<ShellFrame*>(this));
    if (roster) {
      const AuditActor actor = roster->actorOf(options_.session->userId);
      // An entry of another kind, or one whose name is blank, falls through to the general word.
      if (actor.kind == AuditActorKind::member && actor.name && !actor.name->trimmed().isEmpty())
        return actor.name->trimmed();
    }
  }
  return pick(AppDate::isFa(this), u"Doctor", u"دکتر");
}

void ShellFrame::addPageAction(QWidget* page, QAction* action) {
  action->setProperty(kPageAction, true);
  // QWidget::addAction does not take ownership, so the action's parent must keep it alive.
  page->addAction(action);
}

QAction* ShellFrame::addRefreshAction(QWidget* page, const QString& objectName, std::function<void()> onRefresh) {
  // The page is both the action's parent and the context of the connection, so the action and its
  // callback end with the page. The label and icon come from labelRefreshAction.
  auto* refresh = new QAction(page);
  refresh->setObjectName(objectName);
  connect(refresh, &QAction::triggered, page, std::move(onRefresh));
  addPageAction(page, refresh);
  return refresh;
}

// Text and icon are fixed at the time of the call, so it must be called again after a change of
// language or theme.
void ShellFrame::labelRefreshAction(QAction* refresh, QWidget* page) {
  refresh->setText(pick(AppDate::isFa(page), u"Refresh", u"تازه‌سازی"));
  refresh->setToolTip(refresh->text());
  refresh->setIcon(appIcon(AppIconKind::refresh, OrvaneThemeX::mc(page).inkSoft));
}

// Such an action is not drawn in the header; book() looks for the mark and triggers it in place of
// opening the booking route.
void ShellFrame::setBookAction(QWidget* page, QAction* action) {
  action->setProperty(kBookAction, true);
  page->addAction(action);
}

// Setting the property sends the page a change event, which the event filter turns into a refresh.
void ShellFrame::setCompactTitle(QWidget* page, const QString& title) { page->setProperty(kCompactTitle, title); }

QString ShellFrame::title() const { return title_->text(); }

// The cast holds because the constructor creates compactTitle_ as a FitTitle.
QString ShellFrame::compactTitle() const { return static_cast<FitTitle*>(compactTitle_)->text(); }

// Moves the filter from the old page to the new one. The early return keeps a refresh on the same
// page from rebuilding its buttons.
void ShellFrame::watchPage(QWidget* page) {
  if (page_ == page) return;
  if (page_) page_->removeEventFilter(this);
  page_ = page;
  if (page_) page_->installEventFilter(this);
  showPageActions(page_);
}

void ShellFrame::showPageActions(QWidget* page) {
  // Both rows are emptied and rebuilt, so removed actions leave no button behind.
  for (QHBoxLayout* row : {headerActions_, barActions_}) clearLayout(row);
  if (!page) return;
  for (QAction* action : page->actions()) {
    if (!action->property(kPageAction).toBool()) continue;
    for (QHBoxLayout* row : {headerActions_, barActions_}) {
      // An action gets one button in each row, as a widget cannot be in both bars. The default
      // action keeps the buttons' text and enabled state in step with it.
      auto* button = new QToolButton(row == headerActions_ ? header_ : appBar_);
      button->setObjectName(QStringLiteral("pageAction:") + action->objectName());
      button->setDefaultAction(action);
      button->setAutoRaise(true);
      button->setToolButtonStyle(row == headerActions_ ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
      button->setCursor(Qt::PointingHandCursor);
      row->addWidget(button);
    }
  }
}

bool ShellFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == page_) {
    switch (event->type()) {
      case QEvent::ActionAdded:
      case QEvent::ActionRemoved:
        // After the page's list has changed.
        QMetaObject::invokeMethod(
            this, [this] { showPageActions(page_); }, Qt::QueuedConnection);
        break;
      case QEvent::DynamicPropertyChange:
        // Other properties are ignored; only the compact title falls through to the refresh that a
        // changed window title causes.
        if (static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() != kCompactTitle) break;
        [[fallthrough]];
      case QEvent::WindowTitleChange:
        QMetaObject::invokeMethod(this, &ShellFrame::refresh, Qt::QueuedConnection);
        break;
      default: break;
    }
  }
  // The event is only observed, never consumed, so the page still handles it.
  return QWidget::eventFilter(watched, event);
}

void ShellFrame::refresh() {
  const QString at = location();
  // A location that matches no surface gives null and is shown without chrome.
  const AppSurface* surface = SurfaceRegistry::match(at);
  // The first-run pages frame themselves: no rail or bars until the member is in.
  const bool firstRun = at.startsWith(QLatin1String("/onboarding/"));
  const bool kiosk = options_.kioskActive && options_.kioskActive();
  // The router's raw location is tested because location() answers /home for an empty one, which
  // would show the member chrome before there is a route.
  const bool member = options_.access && surface && !surface->isPublic && !firstRun && !kiosk && options_.router &&
                      !options_.router->location().isEmpty();
  const bool wide = isWide(width());
  // The home greets the member in place of a title; narrow, it has its own bar.
  const bool home = at == u"/home";
  // Wide, the home shows only the rail and other pages the rail and header. Narrow, the home shows
  // its own bar and other pages the app bar, both with the tabs.
  rail_->setVisible(member && wide);
  header_->setVisible(member && wide && !home);
  appBar_->setVisible(member && !wide && !home);
  homeBar_->setVisible(member && !wide && home);
  tabs_->setVisible(member && !wide);
  // Every page on top may host the palette.
  QWidget* page = options_.view ? options_.view->page() : nullptr;
  // The search for an existing host keeps repeated refreshes from adding a second one.
  if (page && !page->findChild<PaletteHost*>()) new PaletteHost(page);
  watchPage(page);
  // The frame's header names the page; its own heading is for when it stands alone.
  if (QWidget* heading = page ? page->findChild<QWidget*>(kPageHeading) : nullptr) heading->setVisible(!member);
  // Every page laid over another leads back: by its own Back, else by the frame's.
  backShown_ = member && options_.router && options_.router->canPop() && !leadsBackItself(page);
  headerBack_->setVisible(backShown_);
  barBack_->setVisible(backShown_);
  // The keys follow the button, so Escape does not pop a page that has its own Back.
  for (QShortcut* key : backKeys_) key->setEnabled(backShown_);
  // Past this point the member test guarantees access and router, which is why access is used
  // below without a null check.
  if (!member) return;
  // Set before labelBack(), which picks its ink from it.
  onBlack_ = page && page->property(kOnBlack).toBool();
  labelBack();

  const bool fa = AppDate::isFa(this);
  const QString title = page && !page->property(kShowsOwnTitle).toBool() ? page->windowTitle() : QString();
  const QString compact = page ? page->property(kCompactTitle).toString() : QString();
  title_->setText(title);
  title_->setFont(OrvaneThemeX::font(this, &OrvaneText::pageTitle));
  const QColor ink = onBlack_ ? QColor(Qt::white) : OrvaneThemeX::mc(this).ink;
  {
    QPalette p = title_->palette();
    p.setColor(QPalette::WindowText, ink);
    title_->setPalette(p);
  }
  // The compact title replaces the window title only when it is set, and it shows even on a page
  // that hides the common title.
  static_cast<FitTitle*>(compactTitle_)
      ->setText(compact.isEmpty() ? title : compact, OrvaneThemeX::font(this, &OrvaneText::title), ink);
  // Both branches set the background on each refresh, so the theme's colour returns after a black
  // page.
  for (QWidget* bar : {header_, appBar_}) {
    if (onBlack_) {
      bar->setAutoFillBackground(true);
      QPalette p = bar->palette();
      p.setColor(QPalette::Window, Qt::black);
      bar->setPalette(p);
    } else {
      paintBackground(bar, &OrvaneColors::canvas);
    }
  }

  // The bells only for a member who may see the alerts.
  const bool alerts = options_.access->canSee(u"alerts");
  railBell_->setVisible(alerts);
  barBell_->setVisible(alerts);
  if (homeBar_->bell()) homeBar_->bell()->setVisible(alerts);
  homeBar_->setSubtitle(options_.session ? options_.session->clinicName : QString());

  const QList<NavDestination> rail = SurfaceChrome::railFor(*options_.access, fa);
  // The selected index is a position in this same list, so the two must be computed and passed
  // together.
  rail_->setDestinations(rail, ShellNavigation::railSelectedIndex(rail, at));
  rail_->setNames(options_.session ? options_.session->clinicName : QString(), userName(),
                  options_.roleLabel ? options_.roleLabel() : QString());

  const QString clinicId = options_.session ? options_.session->clinicId : QString();
  // Holds clinicId by reference, which is fine as it is used only within this call.
  const auto allowed = [this, &clinicId](const QString& route) {
    return ShellNavigation::tabRouteAllowed(
        clinicId, [this](const QString& r) { return options_.access->allowsLocation(r); }, route);
  };
  // Whether Book appears depends on the allowed routes; the last argument reports separately
  // whether the gate refuses booking just now.
  tabs_->setTabs(ShellNavigation::tabSlots(allowed), ShellNavigation::tabSelectedIndex(at),
                 ShellNavigation::tabShowsBook(allowed), !BookGate::refusal());
}

void ShellFrame::back() {
  // The stack is asked again because it can have changed since the last refresh set backShown_.
  if (backShown_ && options_.router && options_.router->canPop()) options_.router->pop();
}

void ShellFrame::labelBack() {
  const bool fa = AppDate::isFa(this);
  const QString text = pick(fa, u"Back", u"بازگشت");
  // On black the ink is white at 217 of 255, about 85 percent opaque.
  const QColor ink = onBlack_ ? QColor(255, 255, 255, 217) : OrvaneThemeX::mc(this).inkSoft;
  // Back points to the right in the right-to-left language.
  const QIcon icon(appIconPixmap(fa ? AppIconKind::chevronRight : AppIconKind::chevronLeft, 18, ink));
  for (QToolButton* b : {headerBack_, barBack_}) {
    b->setText(text);
    b->setToolTip(text);
    b->setIcon(icon);
    QPalette p = b->palette();
    p.setColor(QPalette::ButtonText, ink);
    p.setColor(QPalette::WindowText, ink);
    b->setPalette(p);
  }
}

void ShellFrame::refreshSupport() {
  // The search is recursive and reaches the account buttons inside the bars; they are repainted
  // without a full refresh.
  for (auto* button : findChildren<AccountMenuButton*>()) button->update();
}

void ShellFrame::book() {
  // The work is handed to the gate as a callback. Inside it, the first action marked on the
  // current page wins, and the booking route is pushed only if there is none.
  BookGate::guard(this, [this] {
    if (page_)
      for (QAction* action : page_->actions())
        if (action->property(kBookAction).toBool()) return action->trigger();
    if (options_.router) startDetached(options_.router->push(QStringLiteral("/schedule/new")), kShellFrameTag, "book");
  });
}

bool ShellFrame::openPalette() {
  // One palette at a time, and none over a modal dialog; each refusal answers false.
  if (palette_ || QApplication::activeModalWidget()) return false;
  if (options_.paletteBlocked && options_.paletteBlocked()) return false;
  PaletteHost* host = PaletteHost::current();
  // With all three bars hidden there is no member chrome, so the palette stays shut. The wide
  // header needs no test, since it shows only together with the rail.
  if (!host || !options_.palette || (rail_->isHidden() && appBar_->isHidden() && homeBar_->isHidden())) return false;
  palette_ = CommandPalette::open(host->page(), options_.palette());
  return true;
}

void ShellFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Only crossing the line between narrow and wide changes which bars show, so other resizes skip
  // the refresh.
  if (isWide(event->size().width()) != isWide(event->oldSize().width())) refresh();
}

bool ShellFrame::event(QEvent* event) {
  // Texts, fonts and colours are copied into the widgets by refresh(), so these changes reach them
  // only through another run. A changed roster can also alter the name shown.
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange ||
      event->type() == themeChangeEventType() || event->type() == StaffNamesScope::changeEventType())
    refresh();
  return QWidget::event(event);
}

}  // namespace qiv
