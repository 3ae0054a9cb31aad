/*
 * Turns a failed change into localized text and, if asked, shows it as a notice. Removal on
 * another device is tested first, because its text takes precedence over the one the error's kind
 * would give. Other errors are worded by kind, and the offline one also by whether the change is
 * queued. The plain pointer and std::exception_ptr forms follow the same steps.
 */
#include "uikit/feedback/app_error.h"

#include "core/errors/app_error_kind.h"
#include "core/utils/text_helpers.h"
#include "l10n/app_localizations.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/theme/orvane_theme_x.h"

namespace qiv {

namespace {

// A save refused because another device removed the record meanwhile:
// saving again would bring nothing back, so the words say it stays removed.
bool removedElsewhere(const std::exception* error) {
  // A null error casts to null, so an absent error simply counts as not removed.
  const auto* refused = dynamic_cast<const ChangedElsewhereRefused*>(error);
  return refused && refused->clashOf(QStringLiteral("deleted"));
}

bool removedElsewhere(const std::exception_ptr& error) {
  if (!error) return false;
  try {
    // An exception_ptr can only be looked into by rethrowing it. Whatever is not a std::exception
    // ends in the catch-all and counts as not removed, so nothing escapes to the caller.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return removedElsewhere(&e);
  } catch (...) {
  }
  return false;
}

QString removedElsewhereText(const AppLocalizations& texts) {
  return pick(
      texts.isPersian(),
      "This was removed on another device while you were editing it: your change was not saved, and it "
      "stays removed.",
      u"این مورد هنگام ویرایش شما روی دستگاه دیگری حذف شد؛ تغییر شما ذخیره نشد و حذف‌شده می‌ماند.");
}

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
  if (removedElsewhere(error)) return removedElsewhereText(texts);
  return messageFor(texts, classifyError(error), change);
}

QString appErrorMessage(const AppLocalizations& texts, const std::exception_ptr& error, FailedChange change) {
  if (removedElsewhere(error)) return removedElsewhereText(texts);
  return messageFor(texts, classifyError(error), change);
}

void showAppError(QWidget* context, const std::exception* error, FailedChange change) {
  // The context supplies the texts, the colour and the window, so without one nothing is shown.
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
