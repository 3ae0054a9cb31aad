/*
 * Builds the settings cards that concern this device: language, appearance, screen lock, error
 * reports and about. The language and appearance cards keep no settings of their own: they find
 * their holder through AppRoot when first shown, send a choice to its setter and redraw from its
 * state. The error-report switch does the same against the stored preference. A refused write
 * therefore shows as the control going back to the stored value, with the failure in the log.
 */
#include "presentation/features/settings/device_settings_cards.h"

#include "core/locale/locale_cubit.h"
#include "core/monitoring/crash_reporter.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/number_format.h"
#include "core/utils/text_helpers.h"
#include "l10n/app_localizations.h"
#include "presentation/features/app_lock/app_lock_settings_tile.h"
#include "presentation/features/settings/settings_services.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/shell/update/app_update_tile.h"
#include "presentation/features/shell/update/update_format.h"
#include "uikit/brand/qiv_logo.h"
#include "uikit/components/segmented_choice.h"
#include "uikit/components/themed_label.h"
#include "uikit/theme/theme_cubit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

namespace qiv {

namespace {

const QString kDeviceSettingsCardsTag = QStringLiteral("DeviceSettings");

ThemedLabel* hintLine(const QString& text, QWidget* parent) {
  auto* line = new ThemedLabel(text, &OrvaneText::small, &OrvaneColors::inkMuted, parent);
  line->setWordWrap(true);
  return line;
}

ThemedLabel* heading(const QString& text, QWidget* parent) {
  return new ThemedLabel(text, &OrvaneText::blockLabel, &OrvaneColors::inkSoft, parent);
}

// Runs a holder's setter; whatever it stored (nothing, when the write was
// refused), the card shows the holder's value afterwards. `what` is held by
// value: the caller's text is gone once the setter has waited.
template <typename Card>
QCoro::Task<> setThenShow(QPointer<Card> card, QCoro::Task<> setter, QString what) {
  try {
    co_await std::move(setter);
  } catch (const std::exception& e) {
    AppLogger::failure(kDeviceSettingsCardsTag, what, e);
  }
  // bind(nullptr) attaches nothing and only refreshes, which puts the control back on the holder's
  // value. The card may have been destroyed during the wait, hence the test.
  if (card) card->bind(nullptr);
}

}  // namespace

// ---- App language ----

AppLanguageCard::AppLanguageCard(bool fa, QWidget* parent)
    : SettingsCard(AppIconKind::translate, pick(fa, u"App language", u"زبان برنامه"), std::nullopt, parent) {
  // Each language is named in its own words and laid out in its own direction, so a reader can
  // find theirs whatever the app's language is now. The codes are the values that chosen() hands
  // back and that refresh() selects.
  choice_ = new SegmentedChoice(
      {{QStringLiteral("en"), ownLanguageName(QLocale(QLocale::English)), std::nullopt, Qt::LeftToRight},
       {QStringLiteral("fa"), ownLanguageName(QLocale(QLocale::Persian)), std::nullopt, Qt::RightToLeft}},
      this);
  choice_->setObjectName(QStringLiteral("settings:appLanguage"));
  body()->addWidget(choice_);
  body()->addWidget(
      hintLine(pick(fa, u"This device only. It changes at once.",
                    u"فقط برای همین دستگاه است و همان لحظه عوض می‌شود."),
               this));
  connect(choice_, &SegmentedChoice::chosen, this, [this](const QVariant& code) {
    // Until a holder is bound there is nowhere to store a choice.
    if (!locale_) return;
    startDetached(setThenShow(QPointer<AppLanguageCard>(this), locale_->setLocale(QLocale(code.toString())),
                              QStringLiteral("switch the app language")),
                  kDeviceSettingsCardsTag, QStringLiteral("switch the app language"));
  });
  // No holder is bound yet, so this first selection comes from the default QLocale; bind()
  // corrects it.
  refresh();
}

// The first non-null holder is kept for the card's life and later ones are ignored, so
// stateChanged is connected once. Every call refreshes, and a null argument is a plain refresh.
void AppLanguageCard::bind(LocaleCubit* locale) {
  if (locale && !bound_) {
    bound_ = true;
    locale_ = locale;
    connect(locale, &LocaleCubit::stateChanged, this, &AppLanguageCard::refresh);
  }
  refresh();
}

// AppRoot is looked up from the card's place among the widgets, which is not settled while the
// card is being constructed, so binding waits for the first show. A holder bound by hand earlier
// stays. When no root is found, the next show tries again.
void AppLanguageCard::showEvent(QShowEvent* event) {
  SettingsCard::showEvent(event);
  if (bound_) return;
  if (AppRoot* root = AppRoot::of(this)) bind(&root->locale());
}

void AppLanguageCard::refresh() {
  // Legacy codes read as their current ones; anything but Persian is English.
  const QLocale shown = locale_ ? locale_->state() : QLocale();
  choice_->setValue(LocaleCubit::codeOf(shown) == QLatin1String("fa") ? QStringLiteral("fa") : QStringLiteral("en"));
}

// ---- Appearance ----

const QList<double>& AppearanceCard::textScales() {
  // The list must not be empty, because closestScale() starts from its first entry. The segments
  // are built from the same list, so the value closestScale() returns equals one of theirs
  // exactly.
  static const QList<double> scales{0.9, 1.0, 1.15, 1.3};
  return scales;
}

double AppearanceCard::closestScale(double scale) {
  double held = textScales().first();
  for (double offered : textScales())
    if (std::abs(offered - scale) < std::abs(held - scale)) held = offered;
  return held;
}

AppearanceCard::AppearanceCard(bool fa, QWidget* parent)
    : SettingsCard(AppIconKind::contrast,
                   pick(fa, u"Appearance & accessibility", u"ظاهر و دسترس‌پذیری"), std::nullopt,
                   parent) {
  body()->addWidget(heading(pick(fa, u"Theme", u"پوسته"), this));
  // The segment values are the enum's integers, which the chosen handler casts back to
  // ThemeModeSetting; refresh() has to select by the same integers.
  theme_ = new SegmentedChoice(
      {{int(ThemeModeSetting::system), pick(fa, u"System", u"سیستم"), AppIconKind::brightnessAuto, std::nullopt},
       {int(ThemeModeSetting::light), pick(fa, u"Light", u"روشن"), AppIconKind::lightMode, std::nullopt},
       {int(ThemeModeSetting::dark), pick(fa, u"Dark", u"تیره"), AppIconKind::darkMode, std::nullopt}},
      this);
  theme_->setObjectName(QStringLiteral("settings:themeMode"));
  body()->addWidget(theme_);
  body()->addWidget(heading(pick(fa, u"Text size", u"اندازهٔ متن"), this));
  QList<SegmentedChoice::Segment> scales;
  // The percentage is just the label; the segment's value is the scale itself, so a choice arrives
  // as a double.
  for (double s : textScales()) scales.append({s, formatPercent(fa, s), std::nullopt, std::nullopt});
  scale_ = new SegmentedChoice(scales, this);
  scale_->setObjectName(QStringLiteral("settings:textScale"));
  body()->addWidget(scale_);
  solid_ = new QCheckBox(pick(fa, u"Reduce transparency", u"کاهش شفافیت"), this);
  solid_->setObjectName(QStringLiteral("settings:reduceTransparency"));
  body()->addWidget(solid_);
  auto* solidLine = new ThemedLabel(
      pick(
          fa,
          u"Replace the frosted-glass surfaces with solid ones. Improves performance on older devices and raises "
          u"contrast.",
          u"سطوح شیشه‌ای مات را با سطوح توپر جایگزین می‌کند؛ کارایی را روی دستگاه‌های قدیمی‌تر بهتر و کنتراست را "
          u"بیشتر می‌کند."),
      &OrvaneText::small, &OrvaneColors::inkMuted, this);
  solidLine->setWordWrap(true);
  body()->addWidget(solidLine);

  connect(theme_, &SegmentedChoice::chosen, this, [this](const QVariant& mode) {
    if (!holder_) return;
    startDetached(setThenShow(QPointer<AppearanceCard>(this), holder_->setThemeMode(ThemeModeSetting(mode.toInt())),
                              QStringLiteral("store the theme")),
                  kDeviceSettingsCardsTag, QStringLiteral("store the theme"));
  });
  connect(scale_, &SegmentedChoice::chosen, this, [this](const QVariant& scale) {
    if (!holder_) return;
    startDetached(setThenShow(QPointer<AppearanceCard>(this), holder_->setTextScale(scale.toDouble()),
                              QStringLiteral("store the text size")),
                  kDeviceSettingsCardsTag, QStringLiteral("store the text size"));
  });
  // clicked fires for the user's clicks and not for setChecked(), so refresh() can set the box
  // without starting another write.
  connect(solid_, &QCheckBox::clicked, this, [this](bool solid) {
    // A click has already flipped the box. With no holder to store the choice, refresh() puts it
    // back.
    if (!holder_) {
      refresh();
      return;
    }
    // The box states the reverse of the stored setting: ticking it (solid is true) stores glass as
    // disabled. refresh() inverts it again when reading.
    startDetached(setThenShow(QPointer<AppearanceCard>(this), holder_->setGlassEnabled(!solid),
                              QStringLiteral("store the transparency")),
                  kDeviceSettingsCardsTag, QStringLiteral("store the transparency"));
  });
  refresh();
}

// Works as the language card's bind(): the first holder stays, and a null argument just refreshes.
void AppearanceCard::bind(ThemeCubit* theme) {
  if (theme && !bound_) {
    bound_ = true;
    holder_ = theme;
    connect(theme, &ThemeCubit::stateChanged, this, &AppearanceCard::refresh);
  }
  refresh();
}

void AppearanceCard::showEvent(QShowEvent* event) {
  SettingsCard::showEvent(event);
  if (bound_) return;
  if (AppRoot* root = AppRoot::of(this)) bind(&root->theme());
}

void AppearanceCard::refresh() {
  // Without a holder the card shows the defaults of DisplaySettings.
  const DisplaySettings look = holder_ ? holder_->state() : DisplaySettings{};
  theme_->setValue(int(look.themeMode));
  // A stored scale that is not on offer selects its nearest segment, and the stored value stays as
  // it is: 1.1 shows as 1.15 until the user picks a size.
  scale_->setValue(closestScale(look.textScale));
  solid_->setChecked(!look.glassEnabled);
}

// ---- Screen lock ----

ScreenLockCard::ScreenLockCard(AppLockService* service, bool fa, QWidget* parent)
    : SettingsCard(AppIconKind::lockOutline, pick(fa, u"Screen lock", u"قفل صفحه"), std::nullopt, parent),
      tile_(new AppLockSettingsTile(service, fa, this)) {
  // The tile is created in the initialiser list, after the SettingsCard base, so both its parent
  // and body() already exist.
  body()->addWidget(tile_);
}

// ---- Error reports ----

CrashReportsToggle::CrashReportsToggle(CrashReporter& reporter, Preferences& prefs, bool fa, QWidget* parent)
    : QWidget(parent), reporter_(reporter), prefs_(prefs) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  box_ = new QCheckBox(pick(fa, u"Send error reports", u"ارسال گزارش خطا"), this);
  box_->setObjectName(QStringLiteral("settings:crashReports"));
  // Set before the signal is connected, from the stored preference that the handler below reads
  // back.
  box_->setChecked(CrashReporter::userEnabled(prefs_));
  column->addWidget(box_);
  auto* line = new ThemedLabel(
      pick(
          fa,
          u"When the app crashes or hits an error, a technical report goes to the developers so they can fix it. "
          u"Each report carries your clinic's ID so we can follow up, and never any patient data.",
          u"وقتی برنامه از کار می‌افتد یا به خطا می‌خورد، یک گزارش فنی برای توسعه‌دهندگان فرستاده می‌شود تا مشکل "
          u"را رفع کنند. هر گزارش شناسهٔ مطب شما را همراه دارد تا بتوانیم پیگیری کنیم، اما هرگز اطلاعات بیمار در آن "
          u"نیست."),
      &OrvaneText::small, &OrvaneColors::inkMuted, this);
  line->setWordWrap(true);
  column->addWidget(line);
  connect(box_, &QCheckBox::clicked, this, [this](bool on) {
    // The lambda captures nothing and takes everything as parameters, because a coroutine's frame
    // keeps copies of its parameters but not of the captures, and this lambda object is gone once
    // the statement ends. The reporter and the preferences are passed by reference, so both must
    // outlive the write; the toggle need not, as its pointer is guarded.
    startDetached(
        [](QPointer<CrashReportsToggle> self, CrashReporter& reporter, Preferences& prefs, bool on) -> QCoro::Task<> {
          try {
            // A std::exception is logged and not passed on, so the box below is set again after a
            // failure too.
            co_await reporter.setUserEnabled(prefs, on);
          } catch (const std::exception& e) {
            AppLogger::failure(kDeviceSettingsCardsTag, QStringLiteral("store the error-report switch"), e);
          }
          // A refused write left the stored choice as it was.
          if (self) self->box_->setChecked(CrashReporter::userEnabled(prefs));
        }(QPointer<CrashReportsToggle>(this), reporter_, prefs_, on),
        kDeviceSettingsCardsTag, QStringLiteral("error-report switch"));
  });
}

ErrorReportsCard::ErrorReportsCard(CrashReporter& reporter, Preferences& prefs, bool fa, QWidget* parent)
    : SettingsCard(AppIconKind::errorOutline, pick(fa, u"Error reports", u"گزارش خطا"), std::nullopt, parent),
      toggle_(new CrashReportsToggle(reporter, prefs, fa, this)) {
  body()->addWidget(toggle_);
}

// ---- About ----

AboutCard::AboutCard(const SettingsServices& services, bool fa, QWidget* parent)
    : SettingsCard(AppIconKind::info, pick(fa, u"About", u"درباره"), std::nullopt, parent) {
  auto* row = new QHBoxLayout;
  row->setSpacing(14);
  row->addWidget(new QivAppIcon(56, this), 0, Qt::AlignTop);
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  auto* name = new ThemedLabel(QStringLiteral("Qiv"), &OrvaneText::title, &OrvaneColors::ink, this);
  // The Latin name stands on the reading side in a Persian card too.
  words->addWidget(name, 0, Qt::AlignLeading);
  auto* tagline = new ThemedLabel(
      pick(fa, u"Offline-first dental practice management.",
           u"نرم‌افزار مدیریت مطب دندان‌پزشکی، آفلاین‌محور."),
      &OrvaneText::body, &OrvaneColors::inkMuted, this);
  tagline->setWordWrap(true);
  words->addWidget(tagline);
  words->addStretch(1);
  row->addLayout(words, 1);
  body()->addLayout(row);
  // With an update service the tile takes the place of the plain version line, and the constructor
  // returns early so that the two do not both appear.
  if (services.updates) {
    UpdateScreensDeps deps;
    deps.service = services.updates;
    deps.installer = services.updateInstaller;
    deps.urlOpener = services.urlOpener;
    body()->addWidget(new AppUpdateTile(deps, this));
    return;
  }
  // Without an update service the version still shows; checking says it is not there yet.
  const std::optional<QString> version = services.appVersion ? services.appVersion() : std::nullopt;
  const AppLocalizations& t = AppLocalizations::of(this);
  auto* line = new ThemedLabel(version ? t.message(AppLocalizations::Message::updateVersionLine, std::nullopt,
                                                   {{"version", displayVersion(*version, fa)}})
                                       : QStringLiteral("—"),
                               &OrvaneText::body, &OrvaneColors::inkSoft, this);
  line->setObjectName(QStringLiteral("about:version"));
  body()->addWidget(line);
  body()->addWidget(hintLine(pick(fa, u"Checking for updates is not available yet.",
                                  u"بررسی به‌روزرسانی هنوز در دسترس نیست."),
                             this));
}

}  // namespace qiv
