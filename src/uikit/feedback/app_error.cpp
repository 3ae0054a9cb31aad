#include "uikit/feedback/app_error.h"

#include "core/errors/app_error_kind.h"
#include "l10n/app_localizations.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/theme/orvane_theme_x.h"

namespace qiv {

namespace {

QString messageFor(const AppLocalizations& texts, AppErrorKind kind, FailedChange change) {
  switch (kind) {
    case AppErrorKind::settingsNotReady: return texts.errorSettingsNotReady();
    case AppErrorKind::offline:
      // A change that is not in the sync queue will not be retried by itself.
      return change == FailedChange::queuedForRetry ? texts.errorOfflineQueued() : texts.errorOfflineNotSent();
    case AppErrorKind::changedElsewhere: return texts.errorChangedElsewhere();
    default: return texts.errorGeneric();
  }
}

}  // namespace

QString appErrorMessage(const AppLocalizations& texts, const std::exception* error, FailedChange change) {
  return messageFor(texts, classifyError(error), change);
}

QString appErrorMessage(const AppLocalizations& texts, const std::exception_ptr& error, FailedChange change) {
  return messageFor(texts, classifyError(error), change);
}

void showAppError(QWidget* context, const std::exception* error, FailedChange change) {
  if (!context) return;
  showAppNotice(context, appErrorMessage(AppLocalizations::of(context), error, change), std::nullopt,
                OrvaneThemeX::mc(context).danger, 4000);
}

void showAppError(QWidget* context, const std::exception_ptr& error, FailedChange change) {
  if (!context) return;
  showAppNotice(context, appErrorMessage(AppLocalizations::of(context), error, change), std::nullopt,
                OrvaneThemeX::mc(context).danger, 4000);
}

}  // namespace qiv
