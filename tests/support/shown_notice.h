#pragma once

// The notice a person sees over a screen: a dialog's floating card when one
// is up, else the snack bar of the screen's window.

#include "support/backend/run_task.h"
#include "uikit/feedback/app_notice.h"

#include <QApplication>
#include <optional>

namespace qiv::test {

// What the notice now shown over the window of `w` says, or an empty text.
inline QString noticeText(QWidget* w) {
  if (NoticeCard* card = OverlayNotice::current()) return card->request().message;
  if (SnackBarHost* host = SnackBarHost::of(w->window()); host && host->current())
    return host->current()->request().message;
  return {};
}

// The action of the snack bar now shown over the window of `w`.
inline std::optional<NoticeAction> noticeAction(QWidget* w) {
  if (SnackBarHost* host = SnackBarHost::of(w->window()); host && host->current())
    return host->current()->request().action;
  return std::nullopt;
}

// Closes the notices shown and queued, so that the next one asked for shows at once.
inline void clearNotices(QWidget* w) {
  SnackBarHost* host = SnackBarHost::of(w->window());
  waitUntil([host] {
    if (host && host->current()) host->current()->close(false);
    QApplication::processEvents();
    return !host || (!host->current() && host->queued() == 0);
  });
}

}  // namespace qiv::test
