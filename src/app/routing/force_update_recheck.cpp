#include "app/routing/force_update_recheck.h"

#include "uikit/feedback/app_notice.h"

#include <QPointer>
#include <QWidget>

namespace qiv {

ForceUpdateRecheck::ForceUpdateRecheck(UpdateStatus& update, QWidget* page)
    : QObject(page), update_(update), page_(page) {}

std::optional<QString> ForceUpdateRecheck::notice(UpdateCheckOutcome outcome, bool persian) {
  switch (outcome) {
    case UpdateCheckOutcome::failed:
      return persian ? QStringLiteral("بررسی به‌روزرسانی انجام نشد. اتصال اینترنت را بررسی کنید و دوباره تلاش کنید.")
                     : QStringLiteral("Couldn't check for updates. Check your connection and try again.");
    case UpdateCheckOutcome::required:
      return persian ? QStringLiteral("این نسخه هنوز به به‌روزرسانی نیاز دارد.") : QStringLiteral("This version still needs the update.");
    case UpdateCheckOutcome::upToDate:
    case UpdateCheckOutcome::available:
      break;
  }
  return std::nullopt;
}

void ForceUpdateRecheck::setChecking(bool checking) {
  if (checking_ == checking) return;
  checking_ = checking;
  Q_EMIT checkingChanged(checking_);
}

QCoro::Task<> ForceUpdateRecheck::recheck() {
  if (checking_) co_return;
  QPointer<ForceUpdateRecheck> self(this);
  setChecking(true);
  const UpdateCheckOutcome outcome = co_await update_.check();
  if (!self) co_return;
  setChecking(false);
  if (const auto text = notice(outcome, page_->locale().language() == QLocale::Persian))
    showAppNotice(page_, *text);
}

}  // namespace qiv
