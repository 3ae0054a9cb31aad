#pragma once

#include "presentation/features/settings/settings_card.h"

#include <QList>
#include <QPointer>

class QCheckBox;

namespace qiv {

class AppLockService;
class AppLockSettingsTile;
class CrashReporter;
class LocaleCubit;
class Preferences;
class SegmentedChoice;
struct SettingsServices;
class ThemeCubit;

// The cards of settings that belong to this device (or to the signed-in user
// on it), not to the clinic. The language and look cards follow the holders
// the app's root owns, found above them once shown; a change made elsewhere
// (the sign-in pages' language switch) shows at once.

// "App language": English or Persian for this device.
class AppLanguageCard : public SettingsCard {
  Q_OBJECT

 public:
  explicit AppLanguageCard(bool fa, QWidget* parent = nullptr);

  SegmentedChoice* choice() const { return choice_; }
  // Follows and sets this holder; a card shown in the app binds itself.
  void bind(LocaleCubit* locale);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();

  QPointer<LocaleCubit> locale_;
  bool bound_ = false;
  SegmentedChoice* choice_;
};

// "Appearance & accessibility": the theme, the text size and the solid
// surfaces in place of the frosted glass.
class AppearanceCard : public SettingsCard {
  Q_OBJECT

 public:
  explicit AppearanceCard(bool fa, QWidget* parent = nullptr);

  // 0.9, 1.0, 1.15 and 1.3, in this order.
  static const QList<double>& textScales();
  // The offered scale nearest to a stored one; on a tie the smaller one,
  // and 0.9 for a value that is not a number.
  static double closestScale(double scale);

  SegmentedChoice* themeChoice() const { return theme_; }
  SegmentedChoice* scaleChoice() const { return scale_; }
  QCheckBox* reduceTransparency() const { return solid_; }
  void bind(ThemeCubit* theme);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();

  QPointer<ThemeCubit> holder_;
  bool bound_ = false;
  SegmentedChoice* theme_;
  SegmentedChoice* scale_;
  QCheckBox* solid_;
};

// "Screen lock": the app lock settings of the signed-in user; an empty body
// without a lock service.
class ScreenLockCard : public SettingsCard {
  Q_OBJECT

 public:
  ScreenLockCard(AppLockService* service, bool fa, QWidget* parent = nullptr);
  AppLockSettingsTile* tile() const { return tile_; }

 private:
  AppLockSettingsTile* tile_;
};

// The user's switch for sending error reports: on while the stored choice is
// absent; a change is shown at once and stored (and reporting stopped or
// started) without waiting.
class CrashReportsToggle : public QWidget {
  Q_OBJECT

 public:
  CrashReportsToggle(CrashReporter& reporter, Preferences& prefs, bool fa, QWidget* parent = nullptr);
  QCheckBox* box() const { return box_; }

 private:
  CrashReporter& reporter_;
  Preferences& prefs_;
  QCheckBox* box_;
};

// "Error reports": frames the switch.
class ErrorReportsCard : public SettingsCard {
  Q_OBJECT

 public:
  ErrorReportsCard(CrashReporter& reporter, Preferences& prefs, bool fa, QWidget* parent = nullptr);
  CrashReportsToggle* toggle() const { return toggle_; }

 private:
  CrashReportsToggle* toggle_;
};

// "About": the app's mark, name and tagline, then the version and update
// checks (the version alone while no update service is registered).
class AboutCard : public SettingsCard {
  Q_OBJECT

 public:
  AboutCard(const SettingsServices& services, bool fa, QWidget* parent = nullptr);
};

}  // namespace qiv
