/*
 * Turns the exception of a failed setup save into one sentence in the page's language, chosen by
 * the kind that classifyError() gives it.
 */
#include "presentation/features/onboarding/clinic_setup_services.h"

#include "core/errors/app_error_kind.h"
#include "l10n/app_localizations.h"
#include "presentation/features/auth/auth_texts.h"
#include "uikit/feedback/app_error.h"

namespace qiv {

QString setupSaveFailureText(const QWidget* page, const std::exception& error) {
  const bool fa = authIsFa(page);
  const AppErrorKind kind = classifyError(&error);
  if (kind == AppErrorKind::settingsNotReady)
    return pickText(fa, QStringLiteral("Settings are still loading — try again in a moment."),
                    QStringLiteral("تنظیمات مطب هنوز در حال بارگیری است. چند لحظه دیگر دوباره تلاش کنید."));
  // A blocked write is worded by the app's shared error text; kinds not named here fall through to
  // the general sentence.
  if (kind == AppErrorKind::writeBlocked) return appErrorMessage(AppLocalizations::of(page), &error);
  return pickText(fa, QStringLiteral("Couldn't save your setup. Try again."),
                  QStringLiteral("تنظیمات ذخیره نشد. دوباره تلاش کنید."));
}

}  // namespace qiv
