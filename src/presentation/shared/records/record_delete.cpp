/*
 * Carries a record's deletion from the question to the undo. The run asks through the confirmation
 * dialog, awaits the caller's removal, reports the change and offers a notice whose button starts
 * the undo coroutine. Each wait may outlast the screen, so the screen is held by a weak pointer
 * and tested again before it is used. The permission test and the open dialog are the only state
 * shared between calls, each kept in a function-local static.
 */
#include "presentation/shared/records/record_delete.h"

#include "core/errors/app_error_kind.h"
#include "domain/access/access_refused.h"
#include "l10n/app_localizations.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace qiv {

namespace {

RecordDelete::Can& permission() {
  static RecordDelete::Can can;
  return can;
}

// A weak pointer, so it turns null by itself once the dialog is destroyed. A later confirmation
// takes the place of an earlier one.
QPointer<QDialog>& openDialog() {
  static QPointer<QDialog> dialog;
  return dialog;
}

// Sorts a caught error by throwing it again and letting the handlers pick. `error` must hold an
// exception, as rethrowing an empty pointer is undefined. Refusals over the dentist scope get a
// plain notice; other errors go to the general error display.
void showFailure(QWidget* context, const std::exception_ptr& error) {
  if (!context) return;
  try {
    std::rethrow_exception(error);
  } catch (const DoctorScopeRefused&) {
    showAppNotice(context, AppLocalizations::of(context).doctorScopeViewOnly());
  } catch (const AccessRefused& refused) {
    // The repositories' own check says the same of a patient outside the scope.
    if (refused.reason() == AccessRefusal::outsideScope) {
      showAppNotice(context, AppLocalizations::of(context).doctorScopeViewOnly());
    } else {
      showAppError(context, std::current_exception());
    }
  } catch (...) {
    showAppError(context, std::current_exception());
  }
}

// Takes its arguments by value because it starts from a button and runs on by itself; references
// could dangle across the wait. For the same reason it catches everything: nobody awaits it, so
// nobody else could show the failure.
QCoro::Task<> undo(QPointer<QWidget> context, std::function<QCoro::Task<>()> restore, std::function<void()> onChanged) {
  try {
    if (restore) co_await restore();
    // Runs whether or not the screen still exists, so the callback must not count on it. A failed
    // restore skips it.
    if (onChanged) onChanged();
  } catch (...) {
    // A screen that has gone shows nothing.
    if (context) showFailure(context, std::current_exception());
  }
}

}  // namespace

void RecordDelete::setPermissionCheck(Can can) { permission() = std::move(can); }

bool RecordDelete::allowed(const QString& capability, bool locked) {
  const Can& can = permission();
  if (!can || !can(capability, true)) return false;
  // Reached only after the record's own capability has passed, so a locked record needs both
  // rights. Here the scope is not ignored.
  if (locked) return can(QStringLiteral("clinicSettingsWrite"), false);
  return true;
}

QDialog* RecordDelete::openConfirmation() { return openDialog(); }

// `context` must not be null. It and `message` are used only before the wait, because either may
// be gone when the coroutine resumes.
QCoro::Task<bool> RecordDelete::confirm(QWidget* context, const QString& message) {
  const auto& t = AppLocalizations::of(context);
  // The window owns the dialog and may destroy it during the wait; the weak pointer makes the
  // later deleteLater skip a dialog that is gone.
  QPointer<QDialog> dialog = new QDialog(context->window());
  // A dialog is a window of its own and by default does not inherit locale or direction from its
  // parent, so a Persian page has to hand both over.
  dialog->setLocale(context->locale());
  dialog->setLayoutDirection(context->layoutDirection());
  openDialog() = dialog;
  applyDialogLook(dialog);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 24, 24, 16);
  auto* text = new ThemedLabel(message, &OrvaneText::body, &OrvaneColors::inkSoft, dialog);
  text->setWordWrap(true);
  text->setMinimumWidth(320);
  column->addWidget(text);
  auto* actions = new QHBoxLayout();
  actions->addStretch(1);
  // The buttons end the dialog with 0 for cancel and 1 for delete. Only 1 counts as consent, and
  // closing with Escape rejects with 0.
  auto* cancel = new OrvaneButton(OrvaneButton::Variant::text, t.cancel(), [d = dialog.data()] { d->done(0); });
  cancel->setObjectName(QStringLiteral("cancel"));
  auto* remove = new OrvaneButton(OrvaneButton::Variant::text, t.deleteAction(), [d = dialog.data()] { d->done(1); });
  remove->setObjectName(QStringLiteral("delete"));
  remove->setLabelColor(OrvaneThemeX::of(context)->scheme().error);
  actions->addWidget(cancel);
  actions->addWidget(remove);
  column->addLayout(actions);
  dialog->open();
  const int result = co_await dialogEnd(dialog);
  if (dialog) dialog->deleteLater();
  co_return result == 1;
}

QCoro::Task<bool> RecordDelete::run(QWidget* context, std::function<QCoro::Task<>()> remove,
                                    std::function<QCoro::Task<>()> restore, bool locked, std::optional<QString> message,
                                    std::function<void()> onChanged) {
  QPointer<QWidget> screen(context);
  if (!screen) co_return false;
  const auto& t = AppLocalizations::of(context);
  // Kept in a local because confirm takes the text by reference, and the local lives in this
  // coroutine's frame while it waits.
  const QString question = message.value_or(locked ? t.deleteSignedRecordQuestion() : t.deleteRecordQuestion());
  const bool confirmed = co_await confirm(context, question);
  // A screen that left meanwhile acts on no answer.
  if (!confirmed || !screen) co_return false;
  try {
    co_await remove();
  } catch (...) {
    if (screen) showFailure(screen, std::current_exception());
    // A failed removal counts as not deleted: no change is reported and no undo offered.
    co_return false;
  }
  if (onChanged) onChanged();
  if (screen) {
    // The button's action copies what it needs, since this coroutine has ended by the time it is
    // pressed.
    showAppNotice(screen, t.deletedNotice(),
                  NoticeAction{t.undo(), [screen, restore, onChanged] { undo(screen, restore, onChanged); }});
  }
  co_return true;
}

// Trimming and lower case serve the comparison only: " Likely " gets its label, while an unlisted
// " High " comes back with its spaces and capital.
QString aiConfidenceLabel(const AppLocalizations& t, const QString& word) {
  const QString w = word.trimmed().toLower();
  if (w == u"likely") return t.aiConfidenceLikely();
  if (w == u"possible") return t.aiConfidencePossible();
  if (w == u"uncertain") return t.aiConfidenceUncertain();
  return word;
}

}  // namespace qiv
