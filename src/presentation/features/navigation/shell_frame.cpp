#include "presentation/features/navigation/shell_frame.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "data/access/access.h"
#include "data/session/clinic_session.h"
#include "domain/access/app_surface.h"
#include "presentation/features/navigation/nav_rail.h"
#include "presentation/features/navigation/shell_navigation.h"
#include "presentation/features/navigation/tab_bar.h"
#include "uikit/feedback/book_gate.h"
#include "uikit/icons/app_icon.h"
#include "uikit/router/palette_host.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kTag = QStringLiteral("ShellFrame");

QString pick(bool fa, const char16_t* en, const char16_t* persian) { return QString::fromUtf16(fa ? persian : en); }

void paintBackground(QWidget* w, QColor OrvaneColors::*role) {
  w->setAutoFillBackground(true);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, OrvaneThemeX::mc(w).*role);
  w->setPalette(p);
}

}  // namespace

ShellFrame::ShellFrame(QWidget* pages, ShellFrameOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  setObjectName(QStringLiteral("shellFrame"));
  AccountMenuOptions account = options_.account;
  account.onSettings = [this] {
    if (options_.router) startDetached(options_.router->push(QStringLiteral("/admin/clinic")), kTag, "settings");
  };
  if (!account.onHelp)
    account.onHelp = [this] {
      if (options_.router) startDetached(options_.router->push(QStringLiteral("/help")), kTag, "help");
    };

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  rail_ = new NavRail(account, this);
  if (options_.syncButton) rail_->setSyncButton(options_.syncButton(rail_));
  grid->addWidget(rail_, 0, 0, 4, 1);

  header_ = new QWidget(this);
  header_->setObjectName(QStringLiteral("shellHeader"));
  auto* headerRow = new QHBoxLayout(header_);
  headerRow->setContentsMargins(30, 16, 30, 16);
  title_ = new QLabel(header_);
  title_->setObjectName(QStringLiteral("shellTitle"));
  headerRow->addWidget(title_, 1);
  grid->addWidget(header_, 0, 1);

  appBar_ = new QWidget(this);
  appBar_->setObjectName(QStringLiteral("shellAppBar"));
  auto* barRow = new QHBoxLayout(appBar_);
  barRow->setContentsMargins(16, 8, 8, 8);
  compactTitle_ = new QLabel(appBar_);
  barRow->addWidget(compactTitle_, 1);
  if (options_.syncButton) barRow->addWidget(options_.syncButton(appBar_));
  auto* search = new QToolButton(appBar_);
  search->setObjectName(QStringLiteral("shellSearch"));
  search->setAutoRaise(true);
  search->setIcon(QIcon(appIconPixmap(AppIconKind::search, 18, OrvaneThemeX::mc(this).inkSoft)));
  connect(search, &QToolButton::clicked, this, [this] { openPalette(); });
  barRow->addWidget(search);
  auto* accountButton = new AccountMenuButton(account, appBar_);
  accountButton->setIcon(QIcon(appIconPixmap(AppIconKind::info, 18, OrvaneThemeX::mc(this).inkSoft)));
  barRow->addWidget(accountButton);
  grid->addWidget(appBar_, 1, 1);

  grid->addWidget(pages, 2, 1);
  grid->setRowStretch(2, 1);
  grid->setColumnStretch(1, 1);
  tabs_ = new TabBar(this);
  grid->addWidget(tabs_, 3, 1);

  connect(rail_, &NavRail::selected, this, [this](const QString& route) {
    if (options_.router) options_.router->go(route);
  });
  connect(tabs_, &TabBar::tabTapped, this, [this](int slot) {
    const QString route = ShellNavigation::tabRoute(slot);
    if (options_.router && !route.isEmpty()) options_.router->go(route);
  });
  connect(tabs_, &TabBar::bookTapped, this, &ShellFrame::book);
  if (options_.router) {
    connect(options_.router, &Router::locationChanged, this, &ShellFrame::refresh);
    connect(options_.router, &Router::entriesChanged, this, &ShellFrame::refresh);
  }
  if (options_.access) connect(options_.access, &Access::revisionChanged, this, &ShellFrame::refresh);

  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
  shortcut->setContext(Qt::WindowShortcut);
  connect(shortcut, &QShortcut::activated, this, [this] { openPalette(); });
  auto* metaShortcut = new QShortcut(QKeySequence(Qt::META | Qt::Key_K), this);
  metaShortcut->setContext(Qt::WindowShortcut);
  connect(metaShortcut, &QShortcut::activated, this, [this] { openPalette(); });
  refresh();
}

QString ShellFrame::location() const {
  const QString at = options_.router ? options_.router->location() : QString();
  return at.isEmpty() ? QStringLiteral("/home") : at.section(QLatin1Char('?'), 0, 0);
}

QString ShellFrame::userName() const {
  const QString name = options_.userName ? options_.userName() : QString();
  if (!name.isEmpty()) return name;
  if (options_.session && !options_.session->clinicName.isEmpty()) return options_.session->clinicName;
  return pick(AppDate::isFa(this), u"Doctor", u"دکتر");
}

void ShellFrame::refresh() {
  const QString at = location();
  const AppSurface* surface = SurfaceRegistry::match(at);
  const bool member =
      options_.access && surface && !surface->isPublic && options_.router && !options_.router->location().isEmpty();
  const bool wide = isWide(width());
  rail_->setVisible(member && wide);
  header_->setVisible(member && wide);
  appBar_->setVisible(member && !wide);
  tabs_->setVisible(member && !wide);
  // Every page on top may host the palette.
  if (options_.view && options_.view->page() && !options_.view->page()->findChild<PaletteHost*>())
    new PaletteHost(options_.view->page());
  if (!member) return;

  const bool fa = AppDate::isFa(this);
  const QString title = options_.view && options_.view->page() ? options_.view->page()->windowTitle() : QString();
  title_->setText(title);
  title_->setFont(OrvaneThemeX::font(this, &OrvaneText::pageTitle));
  compactTitle_->setText(title);
  compactTitle_->setFont(OrvaneThemeX::font(this, &OrvaneText::title));
  paintBackground(header_, &OrvaneColors::canvas);
  paintBackground(appBar_, &OrvaneColors::canvas);

  const QList<NavDestination> rail = SurfaceChrome::railFor(*options_.access, fa);
  rail_->setDestinations(rail, ShellNavigation::railSelectedIndex(rail, at));
  rail_->setNames(options_.session ? options_.session->clinicName : QString(), userName(),
                  options_.roleLabel ? options_.roleLabel() : QString());

  const QString clinicId = options_.session ? options_.session->clinicId : QString();
  const auto allowed = [this, &clinicId](const QString& route) {
    return ShellNavigation::tabRouteAllowed(
        clinicId, [this](const QString& r) { return options_.access->allowsLocation(r); }, route);
  };
  tabs_->setTabs(ShellNavigation::tabSlots(allowed), ShellNavigation::tabSelectedIndex(at),
                 ShellNavigation::tabShowsBook(allowed), !BookGate::refusal());
}

void ShellFrame::book() {
  BookGate::guard(this, [this] {
    if (options_.router) startDetached(options_.router->push(QStringLiteral("/schedule/new")), kTag, "book");
  });
}

bool ShellFrame::openPalette() {
  if (palette_ || QApplication::activeModalWidget()) return false;
  if (options_.paletteBlocked && options_.paletteBlocked()) return false;
  PaletteHost* host = PaletteHost::current();
  if (!host || !options_.palette || (rail_->isHidden() && appBar_->isHidden())) return false;
  palette_ = CommandPalette::open(host->page(), options_.palette());
  return true;
}

void ShellFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (isWide(event->size().width()) != isWide(event->oldSize().width())) refresh();
}

bool ShellFrame::event(QEvent* event) {
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange ||
      event->type() == themeChangeEventType())
    refresh();
  return QWidget::event(event);
}

}  // namespace qiv
