#pragma once

#include "presentation/features/shell/splash_screen.h"

#include <QLocale>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

namespace qiv {

class LocaleCubit;
class OrvaneTheme;
class Preferences;
class Router;
class RouterView;
class StaffNames;
class ThemeCubit;
class ThemePreferences;

// The root view of the running app. The start-up road builds it once the
// services are wired and hands it to BootstrapGateView::showApp:
//
//   AppRootOptions options{.router = &router, .prefs = &prefs};
//   options.wrapPages = [](QWidget* pages) { return new LockGate(pages); };
//   gate->showApp(new AppRoot(options));
//
// It owns the language and display-settings state holders for the life of
// the process, turns them and the clinic's brand colour into the frame
// (theme, locale and reading direction, text scale, and the window title: the
// page's own title followed by "Qiv", "Qiv" alone for a page without one), and
// shows the router's pages inside the opening splash gate. A new language,
// new display settings or a new brand colour re-theme and re-label the frame
// and the pages in place: the page widgets, and what they hold, stay.
struct AppRootOptions {
  Router* router = nullptr;
  Preferences* prefs = nullptr;
  // The system's preferred languages in order (QLocale::system().uiLanguages()).
  QStringList systemLocales = QLocale::system().uiLanguages();
  // Staff names published to every page; none leaves them unknown.
  StaffNames* staffNames = nullptr;
  // App-wide layers around the routed pages, inside the splash gate (the PIN
  // lock, the palette shortcut, the sync banner); returns the outermost.
  std::function<QWidget*(QWidget* pages)> wrapPages;
  // Runs at start and after every language change, after the reminder
  // copy is installed again (the support-reply notification's title and
  // the like, which live outside the screens).
  std::function<void(bool persian)> languageChanged;
  // The opening splash over the pages.
  SplashHold splash;
};

class AppRoot : public QWidget {
  Q_OBJECT
 public:
  explicit AppRoot(AppRootOptions options, QWidget* parent = nullptr);
  ~AppRoot() override;

  LocaleCubit& locale() const { return *locale_; }
  ThemeCubit& theme() const { return *theme_; }
  Router& router() const { return *options_.router; }
  SplashGate* splashGate() const { return gate_; }
  // The widget that shows the router's pages.
  RouterView* pages() const { return pages_; }
  // The page on top, null before the first navigation landed.
  QWidget* currentPage() const;

  // The root a widget is shown in; null for one outside the app (a screen
  // built alone). The language and look holders are found through it.
  static AppRoot* of(const QWidget* widget);

  // The ThemeCubit's store over the app's preferences.
  static std::unique_ptr<ThemePreferences> themeStoreOver(Preferences& prefs);

  // The window's title for the page on top: its window title (a patient's
  // page names the patient), then the app's name.
  static QString windowTitleFor(const QWidget* page);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void applyFrame();
  void retitle();

  AppRootOptions options_;
  std::unique_ptr<ThemePreferences> themeStore_;
  LocaleCubit* locale_;
  ThemeCubit* theme_;
  SplashGate* gate_ = nullptr;
  RouterView* pages_ = nullptr;
  QString shownLanguage_;
  // The theme the last change asked for (a blend ends on it).
  std::shared_ptr<const OrvaneTheme> target_;
};

}  // namespace qiv
