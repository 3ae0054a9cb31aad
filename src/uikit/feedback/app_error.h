#pragma once

#include <QString>
#include <exception>

class QWidget;

namespace qiv {

class AppLocalizations;

// Whether the failed change is waiting in the sync queue to be sent again
// (the network failed while pushing a synced write). Only then does the
// offline text promise a retry.
enum class FailedChange { notQueued, queuedForRetry };

// The user-facing text of a failed change, by the error's kind. Never fails:
// an absent error or one of an unworded kind gets the generic text.
QString appErrorMessage(const AppLocalizations& texts, const std::exception* error,
                        FailedChange change = FailedChange::notQueued);
QString appErrorMessage(const AppLocalizations& texts, const std::exception_ptr& error,
                        FailedChange change = FailedChange::notQueued);

// Shows appErrorMessage as a notice on the `danger` colour for 4 seconds.
void showAppError(QWidget* context, const std::exception* error, FailedChange change = FailedChange::notQueued);
void showAppError(QWidget* context, const std::exception_ptr& error, FailedChange change = FailedChange::notQueued);

}  // namespace qiv
