/*
 * After clinic settings are saved, may ask whether this device should take the clinic's new
 * language too, and stores the answer as the device's own choice. LocaleCubit decides from the old
 * default, the new default and the current language whether there is an offer; with none, no
 * dialog is built. A second function tells whether the signed-in account has a recovery-code
 * username.
 */
#include "presentation/features/settings/device_language_offer.h"

#include "core/locale/locale_cubit.h"
#include "core/utils/app_logger.h"
#include "presentation/features/auth/recovery_codes_dialogs.h"
#include "presentation/features/settings/clinic_settings_editor.h"
#include "presentation/features/settings/settings_services.h"
#include "presentation/features/shell/app_root.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace qiv {

namespace {

// Names a language in the dialog's language, not in its own: "fa" is "Persian" in an English
// dialog. Any code other than "fa" is named as English.
QString languageName(bool fa, const QString& code) {
  if (code == QLatin1String("fa")) return fa ? QStringLiteral("فارسی") : QStringLiteral("Persian");
  return fa ? QStringLiteral("انگلیسی") : QStringLiteral("English");
}

}  // namespace

QCoro::Task<> offerDeviceLanguage(QWidget* context, SettingsSaved saved) {
  QPointer<QWidget> shown(context);
  AppRoot* root = AppRoot::of(context);
  if (!root) co_return;
  // Guarded because the dialog may stay open for long, and the locale holder can be destroyed
  // before it is answered.
  QPointer<LocaleCubit> locale(&root->locale());
  const QString current = locale->languageCode();
  const std::optional<QString> offer =
      LocaleCubit::clinicSwitchOffer(saved.after.defaultLocale, saved.before.defaultLocale, current);
  if (!offer || !shown) co_return;
  // The canonical code is used for both the name on the button and the value stored, so the two
  // cannot differ.
  const QString offered = LocaleCubit::canonicalCode(*offer);
  const bool fa = locale->isPersian();
  auto* dialog = new QDialog(shown);
  dialog->setObjectName(QStringLiteral("settings:switchDeviceLanguage"));
  dialog->setModal(true);
  dialog->setMinimumWidth(420);
  // Set explicitly from the app's language, so the texts chosen by the same flag are laid out in
  // their own direction.
  dialog->setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
  applyDialogLook(dialog);
  const QString title = fa ? QStringLiteral("این دستگاه هم عوض شود؟") : QStringLiteral("Switch this device too?");
  dialog->setWindowTitle(title);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 20, 24, 20);
  column->setSpacing(12);
  auto* heading = new ThemedLabel(title, &OrvaneText::title, &OrvaneColors::ink, dialog);
  heading->setWordWrap(true);
  column->addWidget(heading);
  const QString name = languageName(fa, offered);
  auto* text = new ThemedLabel(
      fa ? QStringLiteral("دستگاه‌های تازه از این پس به ") + name +
               QStringLiteral(
                   " باز می‌شوند. این دستگاه همان‌طور می‌ماند، مگر اینکه آن را عوض کنید.")
         : QStringLiteral("New devices now open in ") + name +
               QStringLiteral(". This device stays as it is unless you switch it."),
      &OrvaneText::body, &OrvaneColors::inkSoft, dialog);
  text->setWordWrap(true);
  column->addWidget(text);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  const QString currentName = languageName(fa, current);
  auto* keep = new OrvaneButton(
      OrvaneButton::Variant::text, fa ? currentName + QStringLiteral(" بماند") : QStringLiteral("Keep ") + currentName,
      [dialog] { dialog->reject(); }, std::nullopt, dialog);
  keep->setObjectName(QStringLiteral("settings:keepDeviceLanguage"));
  auto* change = new OrvaneButton(
      OrvaneButton::Variant::filled, fa ? QStringLiteral("تغییر به ") + name : QStringLiteral("Switch to ") + name,
      [dialog] { dialog->accept(); }, std::nullopt, dialog);
  change->setObjectName(QStringLiteral("settings:switchToOffered"));
  actions->addWidget(keep);
  actions->addWidget(change);
  column->addLayout(actions);
  QPointer<QDialog> guard(dialog);
  dialog->open();
  // Esc rejects the dialog as Keep does, so a dismissed question counts as an answer and stores
  // the current language.
  const int answer = co_await dialogEnd(dialog);
  // A dialog that went with its screen was not answered: nothing is stored.
  if (!guard || !locale) co_return;
  // The answer is already held in a local, so the dialog can go while the locale is being stored.
  guard->deleteLater();
  // Either answer is stored as this device's own choice.
  co_await locale->setLocale(QLocale(answer == QDialog::Accepted ? offered : current));
}

// The callback may be unset, which gives false before it is called. A std::exception from it or
// from the username lookup also gives false, so the page still opens, without the recovery-code
// entry.
bool recoveryCodesHere(const SettingsServices& services) {
  try {
    return services.signedInEmail && recoveryCodesUsernameOf(services.signedInEmail()).has_value();
  } catch (const std::exception&) {
    AppLogger::warning(QStringLiteral("Settings"), QStringLiteral("reading the signed-in account failed"));
    return false;
  }
}

}  // namespace qiv
