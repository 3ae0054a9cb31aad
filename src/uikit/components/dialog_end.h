#pragma once

#include <QCoro/QCoroTask>

class QDialog;
class QObject;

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

// The dialog goes with `page`: deleted at once while the page is destroyed,
// for it uses what the page owns (its state holder, its models), and a click
// on it after the page went would reach freed objects. The dialog's own
// parent stays its window, where it is shown.
void closeWithPage(QDialog* dialog, QObject* page);

}  // namespace qiv
