#include "presentation/features/shell/app_root.h"

#include "core/locale/locale_cubit.h"
#include "core/settings/preferences.h"
#include "l10n/qt_translations.h"
#include "presentation/features/shell/splash_screen.h"
#include "presentation/shared/records/patient_title.h"
#include "presentation/shared/records/reminder_copy.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/brand_color.h"
#include "uikit/theme/orvane_theme_x.h"
#include "uikit/theme/theme_cubit.h"
#include "uikit/theme/theme_preferences.h"

#include <QApplication>
#include <QEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace qiv {

namespace {

// The display settings' store over the app's preferences; a refused write
// throws so that the holder keeps its value.
class PreferencesThemeStore : public ThemePreferences {
 public:
  explicit PreferencesThemeStore(Preferences& prefs) : prefs_(prefs) {}
  std::optional<QString> getString(const QString& key) const override { return read(&Preferences::getString, key); }
  std::optional<double> getDouble(const QString& key) const override { return read(&Preferences::getDouble, key); }
  std::optional<bool> getBool(const QString& key) const override { return read(&Preferences::getBool, key); }
  QCoro::Task<> setString(QString key, QString value) override { co_return write(key, value); }
  QCoro::Task<> setDouble(QString key, double value) override { co_return write(key, value); }
  QCoro::Task<> setBool(QString key, bool value) override { co_return write(key, value); }

 private:
  template <typename T>
  std::optional<T> read(std::optional<T> (Preferences::*getter)(const QString&) const, const QString& key) const {
    try {
      return (prefs_.*getter)(key);
    } catch (const PreferencesException&) {
      return std::nullopt;
    }
  }
  void write(const QString& key, const QVariant& value) {
    if (!prefs_.setValue(key, value)) throw PreferencesException("the display setting could not be stored");
  }
  Preferences& prefs_;
};

// Whether the system runs a dark look: Qt 6.4 has no colour-scheme hint, the
// platform palette's window colour tells.
bool systemDark() {
  return QApplication::style() && QApplication::style()->standardPalette().window().color().lightness() < 128;
}

}  // namespace

std::unique_ptr<ThemePreferences> AppRoot::themeStoreOver(Preferences& prefs) {
  return std::make_unique<PreferencesThemeStore>(prefs);
}

AppRoot::AppRoot(AppRootOptions options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      themeStore_(themeStoreOver(*options_.prefs)),
      locale_(new LocaleCubit(*options_.prefs, LocaleCubit::initial(*options_.prefs, options_.systemLocales), this)),
      theme_(new ThemeCubit(*themeStore_, this)) {
  setWindowTitle(QStringLiteral("Qiv"));
  nameThePatientInDialogs(QCoreApplication::instance());
  StaffNamesScope::install(this, options_.staffNames);

  pages_ = new RouterView(*options_.router);
  // The window names the page on top, as its title changes too.
  connect(pages_, &QStackedWidget::currentChanged, this, [this] {
    if (QWidget* page = pages_->page()) page->installEventFilter(this);
    retitle();
  });
  QWidget* content = options_.wrapPages ? options_.wrapPages(pages_) : pages_;
  gate_ = new SplashGate(content, QStringLiteral("Qiv"), options_.splash, this);
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(gate_);

  // The app's style draws the toolkit's controls in the theme when they paint.
  // A widget's own style sheet naming the palette's colours holds the colours
  // of the palette it was polished with: once a change has ended (the blend's
  // last step is the theme asked for), those few are polished again and apply
  // their theme anew.
  connect(&AppTheme::instance(), &AppTheme::changed, this, [this] {
    if (AppTheme::instance().current() != target_) return;
    for (QWidget* w : QApplication::allWidgets()) {
      if (!w->styleSheet().contains(QLatin1String("palette("))) continue;
      w->style()->unpolish(w);
      w->style()->polish(w);
      QEvent again{QEvent::Type(themeChangeEventType())};
      QCoreApplication::sendEvent(w, &again);
      w->update();
    }
  });
  connect(locale_, &LocaleCubit::stateChanged, this, [this] { applyFrame(); });
  connect(theme_, &ThemeCubit::stateChanged, this, [this] { applyFrame(); });
  connect(&ThemeBrand::instance(), &ThemeBrand::changed, this, [this] { applyFrame(); });
  applyFrame();
}

AppRoot::~AppRoot() = default;

AppRoot* AppRoot::of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (auto* root = qobject_cast<AppRoot*>(const_cast<QWidget*>(w))) return root;
  return nullptr;
}

QWidget* AppRoot::currentPage() const { return pages_->page(); }

QString AppRoot::windowTitleFor(const QWidget* page) {
  const QString title = page ? page->windowTitle().trimmed() : QString();
  return title.isEmpty() ? QStringLiteral("Qiv") : title + QStringLiteral(" — Qiv");
}

void AppRoot::retitle() {
  const QString title = windowTitleFor(pages_->page());
  setWindowTitle(title);
  if (window() != this) window()->setWindowTitle(title);
}

bool AppRoot::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::WindowTitleChange && watched == pages_->page()) retitle();
  return QWidget::eventFilter(watched, event);
}

// Re-themes and re-labels the frame in place: the locale and reading
// direction reach every page (which relabel on their locale change), the
// theme reaches every themed widget. Page widgets, and what they hold, stay.
void AppRoot::applyFrame() {
  const QLocale locale = locale_->state();
  const bool persian = locale_->isPersian();
  const QString language = locale_->languageCode();
  // Qt's own control texts and the default locale of widgets made later.
  QLocale::setDefault(locale);
  useQtTranslations(locale);
  const Qt::LayoutDirection direction = persian ? Qt::RightToLeft : Qt::LeftToRight;
  // The window the frame stands in, and the windows opened over it later
  // (dialogs, sheets, menus, pop-ups), speak and read as the frame does: a
  // window takes the application's direction, not its parent's.
  QGuiApplication::setLayoutDirection(direction);
  if (window() != this) {
    window()->setLocale(locale);
    window()->setLayoutDirection(direction);
  }
  setLocale(locale);
  setLayoutDirection(direction);
  // Windows open over the frame when the language changes (a sheet, a
  // dialog, a dialog over a sheet) took the frame's language when they opened
  // and follow no parent: they take the new one, and relabel as pages do on
  // their locale change.
  const auto overFrame = [frame = window()](const QWidget* open) {
    for (const QWidget* over = open->parentWidget(); over; over = over->window()->parentWidget())
      if (over->window() == frame) return true;
    return false;
  };
  for (QWidget* open : QApplication::topLevelWidgets()) {
    if (open == window() || !overFrame(open)) continue;
    open->setLocale(locale);
    open->setLayoutDirection(direction);
  }
  retitle();

  auto theme = themeForSettings(theme_->state(), locale, ThemeBrand::instance().color(), systemDark());
  target_ = theme;
  if (AppTheme::instance().current() && isVisible()) {
    AppTheme::instance().animateTo(theme, 200);
  } else {
    AppTheme::instance().setTheme(theme);
  }
  if (language != shownLanguage_) {
    shownLanguage_ = language;
    // The texts of reminders and notifications that leave the screens.
    installAppointmentReminderCopy();
    if (options_.languageChanged) options_.languageChanged(persian);
  }
}

}  // namespace qiv
