/*
 * Runs the settings screen: it lays out the list and the open page for the window's width, moves
 * between pages, and holds back leaving while input is unsaved. The constructor starts reading the
 * settings and the providers, then builds the body. A change of width class or language builds it
 * again, while showPage swaps just the right-hand page of the wide layout. Opening a page in
 * place, a leave request from outside and closing the window go through confirmLeave, which works
 * on the one guard the pages share. Coroutines hold a QPointer to the shell and test it after
 * waiting, because the screen can be gone by then.
 */
#include "presentation/features/settings/settings_shell.h"

#include "core/settings/preferences.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "data/access/access.h"
#include "data/access/permissions.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "domain/team/provider_repository.h"
#include "l10n/app_localizations.h"
#include "presentation/features/settings/clinic_settings_editor.h"
#include "presentation/features/settings/settings_edit_guard.h"
#include "presentation/features/settings/settings_home.h"
#include "presentation/features/settings/settings_page_view.h"
#include "presentation/features/settings/settings_search.h"
#include "presentation/features/shell/app_root.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/divider_line.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/layout/window_size_class.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/theme_cubit.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kSettingsShellTag = QStringLiteral("Settings");

// Size classes above expanded count as wide too.
bool isWideWidth(int width) { return windowSizeClassFor(width) >= WindowSizeClass::expanded; }

}  // namespace

// The repository must be given, since it is dereferenced here; a missing session only yields an
// empty clinic id. The services parameter has been moved from by the time the editor is made, so
// its arguments read the member services_, which is declared earlier and therefore already set.
SettingsShell::SettingsShell(SettingsServices services, std::optional<SettingsPageId> initialPage,
                             std::optional<QString> at, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      initialPage_(initialPage),
      at_(std::move(at)),
      editor_(new ClinicSettingsEditor(services_.session ? services_.session->clinicId : QString(),
                                       *services_.repository, ClinicConfig::instance().operatories, this)),
      guard_(new SettingsEditGuard(this)) {
  setObjectName(QStringLiteral("settingsShell"));
  // The remembered page only chooses what the wide layout shows. initialPage_ stays as the route
  // gave it, so a narrow window opened without a page shows the list and not the last page.
  page_ = initialPage_ ? initialPage_ : lastPage();
  anchor_ = at_;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(8, 8, 16, 4);
  auto* backButton = new IconButton(
      AppIconKind::chevronLeft, [this] { back(); }, QString(), this);
  backButton->setObjectName(QStringLiteral("settings:back"));
  bar->addWidget(backButton);
  title_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink, this);
  bar->addWidget(title_, 1);
  // The app's frame heads every page with its window title already.
  title_->hide();
  bar->addStretch(1);
  column->addLayout(bar);
  body_ = new QWidget(this);
  new QHBoxLayout(body_);
  body_->layout()->setContentsMargins(0, 0, 0, 0);
  body_->layout()->setSpacing(0);
  column->addWidget(body_, 1);
  // Either task may run before home_ exists, which is why loadProviders tests it. What has been
  // read by then is picked up by rebuild() below.
  startDetached(editor_->start(), kSettingsShellTag, QStringLiteral("read the clinic settings"));
  startDetached(loadProviders(), kSettingsShellTag, QStringLiteral("read the providers"));
  // Rights withdrawn (or given) while the screen is open show at once.
  if (services_.permissions)
    connect(services_.permissions, &Permissions::revisionChanged, this, &SettingsShell::accessChanged);
  if (services_.access) connect(services_.access, &Access::revisionChanged, this, &SettingsShell::accessChanged);
  wide_ = isWideWidth(width());
  rebuild();
}

SettingsShell::~SettingsShell() {
  // The window is held by a QPointer, so this is skipped when it was destroyed first. The editor
  // is a child that the base destructor deletes after this body, so it still exists to be disposed
  // of.
  if (watchedWindow_) watchedWindow_->removeEventFilter(this);
  editor_->dispose();
}

SettingsDeviceLook SettingsShell::deviceLook() const {
  SettingsDeviceLook look;
  look.language = locale();
  // The live theme wins. Until followTheme has found it, the saved preferences stand in, with a
  // text scale of 1.0 when none is stored; without either, the look keeps its default values.
  if (theme_) {
    look.themeMode = theme_->state().themeMode;
    look.textScale = theme_->state().textScale;
  } else if (services_.prefs) {
    look.themeMode =
        ThemeCubit::themeModeOf(services_.prefs->getString(QString::fromLatin1(ThemeCubit::kThemeModeKey)));
    look.textScale = services_.prefs->getDouble(QString::fromLatin1(ThemeCubit::kTextScaleKey)).value_or(1.0);
  }
  return look;
}

// The home's summary of the look follows a change made on the appearance
// card beside it, which the screen is not rebuilt for.
void SettingsShell::followTheme() {
  // Connects once, however often the screen is shown. The pointer clears itself if the theme
  // object goes, and the next showing then looks for it again.
  if (theme_) return;
  AppRoot* root = AppRoot::of(this);
  if (!root) return;
  theme_ = &root->theme();
  connect(theme_, &ThemeCubit::stateChanged, this, [this] {
    if (home_) home_->setDeviceLook(deviceLook());
  });
  if (home_) home_->setDeviceLook(deviceLook());
}

SettingsScope SettingsShell::scope() const {
  // The scope carries bare pointers to this shell's own members, so whoever receives it must not
  // use it after the shell is gone.
  return SettingsScope{&AppLocalizations::of(this), editor_, guard_, &services_};
}

SettingsAccess SettingsShell::access() const {
  // Keeps "not read yet" apart from "read and empty": the first lists "My schedule", the second
  // leaves it to the floor's right.
  return accessOf(services_, providersLoaded_ ? std::optional(providers_) : std::nullopt);
}

SettingsAccess SettingsShell::accessOf(const SettingsServices& services,
                                       const std::optional<QList<Provider>>& providers) {
  SettingsAccess a;
  a.clinic = services.canChangeClinicSettings();
  a.team = services.canSee(QStringLiteral("admin.team"));
  a.devices = services.canSee(QStringLiteral("admin.devices"));
  // The floor's right, whether or not the imaging set-up is in this build.
  const QString floor = QStringLiteral("radiology.setup");
  // True while the providers are unknown, when there is at least one, or when the floor's right is
  // held. A loaded empty list without that right gives false. The access object is asked directly
  // only if no canSeeSurface function is supplied, so a supplied function keeps the last word.
  a.mySchedule =
      !providers || !providers->isEmpty() ||
      (services.access && !services.canSeeSurface ? services.access->permits(floor) : services.canSee(floor));
  return a;
}

QCoro::Task<> SettingsShell::loadProviders() {
  QPointer<SettingsShell> self(this);
  // A lab member, or a set-up without a provider repository, has nothing to read. The empty list
  // then counts as loaded, so "My schedule" rests on the floor's right alone.
  if ((services_.session && services_.session->role == UserRole::lab) || !services_.providers) {
    providersLoaded_ = true;
    if (home_) home_->setAccess(access());
    co_return;
  }
  QList<Provider> providers;
  try {
    providers = co_await services_.providers->getProviders(true);
  } catch (const std::exception& e) {
    // "My schedule" stays listed while the providers are unknown.
    AppLogger::warning(kSettingsShellTag,
                       QStringLiteral("reading the providers failed: ") + QString::fromUtf8(e.what()));
    co_return;
  }
  // The screen may have closed during the read, so no member may be touched before this test.
  if (!self) co_return;
  providers_ = providers;
  providersLoaded_ = true;
  if (home_) {
    home_->setProviders(providers_);
    home_->setAccess(access());
  }
  Q_EMIT providersArrived();
}

std::optional<SettingsPageId> SettingsShell::lastPage() const {
  if (!services_.prefs) return std::nullopt;
  try {
    // A failing read counts as no remembered page, so broken preferences do not stop the screen
    // from opening.
    return settingsPageBySlug(services_.prefs->getString(QString::fromLatin1(kLastPageKey)));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void SettingsShell::remember(SettingsPageId page) {
  if (!services_.prefs) return;
  try {
    services_.prefs->setValue(QString::fromLatin1(kLastPageKey), settingsPageSlug(page));
  } catch (const std::exception&) {
    // Not remembering the page costs only the next opening's convenience.
  }
}

void SettingsShell::rebuild() {
  built_ = true;
  // Both pointers are cleared before the old widgets go, so code that tests them cannot reach a
  // view about to be deleted.
  pageView_ = nullptr;
  home_ = nullptr;
  QLayout* layout = body_->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Deletion waits for the event loop because a rebuild can start inside a handler of one of
      // these widgets. Hiding them keeps the old view from showing beside the new one until then.
      w->hide();
      w->deleteLater();
    }
    // takeAt hands over the layout item but not its widget, so the item is deleted separately.
    delete item;
  }
  const AppLocalizations& t = AppLocalizations::of(this);
  const SettingsAccess a = access();
  // A page named by the route that the member may not see falls through to the list.
  const bool narrowPage = !wide_ && initialPage_ && settingsPageVisible(*initialPage_, a);
  if (narrowPage) {
    title_->setText(settingsPageTitle(t, *initialPage_));
    pageView_ = new SettingsPageView(*initialPage_, scope(), providers_, false, at_, body_);
    layout->addWidget(pageView_);
    setWindowTitle(title_->text());
    return;
  }
  title_->setText(t.isPersian() ? QStringLiteral("تنظیمات") : QStringLiteral("Settings"));
  setWindowTitle(title_->text());
  home_ = new SettingsHome(
      scope(), [this](SettingsPageId page, std::optional<QString> anchor) { open(page, anchor); }, body_);
  home_->setDeviceLook(deviceLook());
  home_->setProviders(providers_);
  home_->setAccess(a);
  layout->addWidget(home_);
  if (!wide_) return;
  home_->setFixedWidth(320);
  // The theme's soft line: the style's frame line is bright on the dark theme.
  layout->addWidget(dividerLine(Qt::Vertical, body_));
  showPage();
}

void SettingsShell::showPage() {
  if (!wide_ || !home_) return;
  const SettingsAccess a = access();
  const QList<SettingsPageId> pages = visibleSettingsPages(a);
  SettingsPageId page = SettingsPageId::languageDisplay;
  // Keeps the chosen page if it is visible and has no route of its own, else takes the first
  // visible page that qualifies, else the language page. page_ itself is not overwritten by the
  // fallback, so a choice hidden by withdrawn rights returns at a later showPage() once it is
  // allowed again.
  if (page_ && !settingsPageOwnRoute(*page_) && pages.contains(*page_)) {
    page = *page_;
  } else {
    for (SettingsPageId p : pages)
      if (!settingsPageOwnRoute(p)) {
        page = p;
        break;
      }
  }
  QLayout* layout = body_->layout();
  // The view is replaced even when the page stays the same, since the anchor is handed over at
  // construction.
  if (pageView_) {
    layout->removeWidget(pageView_);
    pageView_->hide();
    pageView_->deleteLater();
  }
  pageView_ = new SettingsPageView(page, scope(), providers_, true, anchor_, body_);
  static_cast<QHBoxLayout*>(layout)->addWidget(pageView_, 1);
  home_->setAccess(a);
  home_->setSelected(page);
}

void SettingsShell::accessChanged() {
  if (!built_) return;
  const SettingsAccess a = access();
  if (home_) home_->setAccess(a);
  // The view is replaced only if its page is no longer allowed, so a change of rights elsewhere
  // leaves typed input alone. On a narrow window the rebuild then ends at the list.
  if (pageView_ && !settingsPageVisible(pageView_->page(), a)) {
    if (wide_) showPage();
    else rebuild();
  }
}

void SettingsShell::open(SettingsPageId page, std::optional<QString> anchor) {
  Router* router = RouterView::of(this);
  if (const auto own = settingsPageOwnRoute(page)) {
    if (router) startDetached(router->push(*own), kSettingsShellTag, QStringLiteral("open ") + *own);
    return;
  }
  if (!wide_) {
    // Only the page and the anchor matter for the route, so title and search text stay empty.
    const QString route = settingsItemRoute({page, {}, {}, anchor});
    if (router) startDetached(router->push(route), kSettingsShellTag, QStringLiteral("open ") + route);
    return;
  }
  startDetached(openInPlace(page, std::move(anchor)), kSettingsShellTag, QStringLiteral("open a settings page"));
}

QCoro::Task<> SettingsShell::openInPlace(SettingsPageId page, std::optional<QString> anchor) {
  QPointer<SettingsShell> self(this);
  // Clicking the page already open does nothing and asks nothing. The view's page is compared as
  // well because showPage may have fallen back to another page while page_ kept the choice. With
  // an anchor the page is opened afresh to reveal the entry.
  if (page_ == page && !anchor && pageView_ && pageView_->page() == page) co_return;
  const bool mayLeave = co_await confirmLeave();
  if (!self || !mayLeave) co_return;
  // The choice changes only after the leave check agrees, so a refusal keeps the present page, its
  // selection and the remembered page.
  page_ = page;
  anchor_ = std::move(anchor);
  showPage();
  remember(page);
}

QCoro::Task<bool> SettingsShell::confirmLeaving() { co_return co_await confirmLeave(); }

QCoro::Task<bool> SettingsShell::confirmLeave() {
  QPointer<SettingsShell> self(this);
  // Nothing pending lets the caller go at once. Otherwise saving is tried first, and the question
  // appears only if flush() reports that not everything was saved.
  if (!guard_->pending()) co_return true;
  const bool saved = co_await guard_->flush();
  if (!self) co_return false;
  if (saved) co_return true;
  // A second request while the question is open is refused, so two dialogs never stack and the
  // first request keeps its answer.
  if (question_) co_return false;
  const bool fa = AppLocalizations::of(this).isPersian();
  auto* dialog = new QDialog(this);
  dialog->setObjectName(QStringLiteral("settings:leaveQuestion"));
  dialog->setLayoutDirection(layoutDirection());
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 24, 24, 16);
  column->setSpacing(16);
  auto* message = new ThemedLabel(
      fa ? QStringLiteral(
               "بدون ذخیره خارج می‌شوید؟ تغییرهایی که در تنظیمات داده‌اید از دست می‌رود.")
         : QStringLiteral("Leave without saving? Your changes to these settings will be lost."),
      &OrvaneText::body, &OrvaneColors::ink, dialog);
  message->setWordWrap(true);
  column->addWidget(message);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* keep = new OrvaneButton(OrvaneButton::Variant::text,
                                fa ? QStringLiteral("ادامهٔ ویرایش") : QStringLiteral("Keep editing"),
                                [dialog] { dialog->reject(); });
  keep->setObjectName(QStringLiteral("settings:keepEditing"));
  auto* leave = new OrvaneButton(OrvaneButton::Variant::filled,
                                 fa ? QStringLiteral("خروج بدون ذخیره") : QStringLiteral("Leave without saving"),
                                 [dialog] { dialog->accept(); });
  leave->setObjectName(QStringLiteral("settings:leaveWithoutSaving"));
  row->addWidget(keep);
  row->addWidget(leave);
  column->addLayout(row);
  question_ = dialog;
  // The dialog is a child of the shell and can be destroyed with it while the answer is awaited,
  // so both pointers are tested afterwards.
  QPointer<QDialog> guard(dialog);
  dialog->open();
  const int answer = co_await dialogEnd(dialog);
  if (guard) guard->deleteLater();
  if (!self) co_return false;
  // The deferred deletion leaves the dialog alive a little longer; without this reset a new leave
  // request in that time would be refused unasked.
  question_ = nullptr;
  co_return answer == QDialog::Accepted;
}

void SettingsShell::back() {
  Router* router = RouterView::of(this);
  if (!router) return;
  // Closing this screen asks the leave check through the router.
  if (router->canPop()) router->pop();
  else router->go(initialPage_ ? QStringLiteral("/admin/clinic") : QStringLiteral("/home"));
}

void SettingsShell::routeStateChanged(const RouteState& state) {
  const QString slug = state.param(QStringLiteral("page"));
  const std::optional<SettingsPageId> page = slug.isEmpty() ? std::nullopt : settingsPageBySlug(slug);
  const std::optional<QString> at = state.query(QStringLiteral("at"));
  // Being told the same page and entry again must not replace the view and whatever is typed in
  // it.
  if (page == initialPage_ && at == at_) return;
  if (page) initialPage_ = page;
  // at_ feeds the narrow layout and anchor_ the wide one, so both follow the route.
  at_ = at;
  if (page) page_ = page;
  anchor_ = at;
  if (wide_) showPage();
  else rebuild();
}

void SettingsShell::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool wide = isWideWidth(width());
  // Only crossing the width limit rebuilds; any other resize keeps the open views and their input.
  if (wide == wide_) return;
  wide_ = wide;
  rebuild();
}

void SettingsShell::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The whole screen takes the new language; typed input was for the old one.
  if (event->type() == QEvent::LocaleChange && built_) rebuild();
}

void SettingsShell::keyPressEvent(QKeyEvent* event) {
  // The modifiers must be Alt alone, so Ctrl+Alt+Left is passed on.
  if (event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier) {
    back();
    return;
  }
  QWidget::keyPressEvent(event);
}

void SettingsShell::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::BackButton) {
    back();
    return;
  }
  // A press that no control takes ends the typing, so a typed field commits.
  if (QWidget* focused = focusWidget()) focused->clearFocus();
  QWidget::mousePressEvent(event);
}

void SettingsShell::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  followTheme();
  QWidget* w = window();
  // The window is looked up at each showing because the shell may have been placed in another one
  // since. A shell that is itself the window is not watched.
  if (w == this || w == watchedWindow_) return;
  if (watchedWindow_) watchedWindow_->removeEventFilter(this);
  watchedWindow_ = w;
  w->installEventFilter(this);
}

bool SettingsShell::eventFilter(QObject* watched, QEvent* event) {
  // A shell hidden beneath another screen does not hold the window back, and neither does one with
  // nothing pending. The leave check has to wait for an answer, which an event filter cannot do,
  // so this close is refused and the window is closed again later if the member agrees.
  if (watched == watchedWindow_ && event->type() == QEvent::Close && !closingWindow_ && isVisible() &&
      guard_->pending()) {
    event->ignore();
    startDetached(closeWindowAfterCheck(), kSettingsShellTag, QStringLiteral("close the window"));
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

QCoro::Task<> SettingsShell::closeWindowAfterCheck() {
  QPointer<SettingsShell> self(this);
  const bool mayLeave = co_await confirmLeave();
  if (!self || !mayLeave || !watchedWindow_) co_return;
  // Must be set before close(), which sends a new close event through the filter above. Input the
  // member chose to abandon can still be pending, and without the flag that event would be refused
  // and the question asked again.
  closingWindow_ = true;
  watchedWindow_->close();
}

}  // namespace qiv
