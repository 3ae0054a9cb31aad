#include "uikit/components/dialog_end.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <functional>

namespace qiv {

QCoro::Task<int> dialogEnd(QDialog* dialog) {
  co_return co_await valueOrGone(
      dialog,
      [dialog](QObject* receiver, std::function<void(int)> end) {
        return QObject::connect(dialog, &QDialog::finished, receiver, std::move(end), Qt::QueuedConnection);
      },
      QDialog::Rejected);
}

QCoro::Task<int> runDialog(QDialog* dialog) {
  QPointer<QDialog> guard(dialog);
  if (guard) guard->open();
  const int result = co_await dialogEnd(dialog);
  if (guard) guard->deleteLater();
  co_return result;
}

QCoro::Task<bool> runMessageBox(QMessageBox* box, QAbstractButton* button) {
  QPointer<QMessageBox> guard(box);
  if (guard) guard->open();
  co_await dialogEnd(box);
  if (!guard) co_return false;
  const bool pressed = button && guard->clickedButton() == button;
  guard->deleteLater();
  co_return pressed;
}

void closeWithPage(QDialog* dialog, QObject* page) {
  if (!dialog || !page) return;
  // The dialog is the connection's context: a dialog gone first takes the
  // tie with it. Not deleteLater: a click already queued for the dialog
  // would be delivered before it.
  QObject::connect(page, &QObject::destroyed, dialog, [dialog] { delete dialog; });
}

}  // namespace qiv
