/*
 * Keeps one ticket id and a foreground flag under one mutex, so isShowing reads the two as a
 * consistent pair.
 */
#include "data/support/support_thread_on_screen.h"

#include <QMutexLocker>

namespace qiv {

void SupportThreadOnScreen::show(const QString& ticketId) {
  QMutexLocker lock(&mutex_);
  ticketId_ = ticketId;
}

void SupportThreadOnScreen::hide(const QString& ticketId) {
  QMutexLocker lock(&mutex_);
  // When B's show runs before A's hide, B stays held.
  if (ticketId_ == ticketId) ticketId_.reset();
}

bool SupportThreadOnScreen::isShowing(const QString& ticketId) const {
  QMutexLocker lock(&mutex_);
  return foreground_ && ticketId_ == ticketId;
}

void SupportThreadOnScreen::setForeground(bool foreground) {
  QMutexLocker lock(&mutex_);
  foreground_ = foreground;
}

}  // namespace qiv
