#pragma once

#include "core/utils/signal_or_gone.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>

class QAbstractButton;
class QDialog;
class QMessageBox;

namespace qiv {

// How a flow waits on a dialog. A dialog can go without being answered: its
// window closes, or the page that opened it goes when the app locks, the
// session ends or the route is replaced. A wait on its answer alone would then
// never end, and the waiting flow's frame would never be freed.

// Completes with the dialog's result code once it finished, or with Rejected
// once it is destroyed first (at once when it is already gone). The flow
// resumes from the event loop, never inside the dialog's answer or its
// destruction; code after the wait checks its guards, for the dialog and
// the page may both be gone.
QCoro::Task<int> dialogEnd(QDialog* dialog);

// Opens the dialog (window-modal) and completes with its result code once it
// ended (dialogEnd); the dialog is deleted afterwards.
QCoro::Task<int> runDialog(QDialog* dialog);

// Opens the message box (window-modal) and completes, once it ended, with
// whether `button` was the one pressed: false when the box went unanswered.
// The box is deleted afterwards. A box run with exec() instead runs a nested
// event loop in which its page can be deleted (a route replaced, the app
// locked), and exec() then returns into the freed page.
QCoro::Task<bool> runMessageBox(QMessageBox* box, QAbstractButton* button);

// The dialog goes with `page`: deleted at once while the page is destroyed,
// for it uses what the page owns (its state holder, its models), and a click
// on it after the page went would reach freed objects. The dialog's own
// parent stays its window, where it is shown.
void closeWithPage(QDialog* dialog, QObject* page);

// A flow that waits on an object's own signal waits with signalOrGone
// (core/utils/signal_or_gone.h), which ends when the object goes.

}  // namespace qiv
