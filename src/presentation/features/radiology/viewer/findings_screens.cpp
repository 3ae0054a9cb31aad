/*
 * Answers the review and the consult requests with a notice that the feature is not available yet,
 * leaving the request itself unused.
 */
#include "presentation/features/radiology/viewer/findings_screens.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "uikit/feedback/app_notice.h"

#include <QSet>

namespace qiv {

namespace {

// The set lasts as long as the process, so each `what` is logged once while the notice appears on
// every call. A null context still logs but shows nothing.
void sayNotYet(QWidget* context, const QString& what, const QString& english, const QString& persian) {
  static QSet<QString> logged;
  if (!logged.contains(what)) {
    logged.insert(what);
    AppLogger::info(QStringLiteral("RadiographViewer"), what + QStringLiteral(" is not in this build"));
  }
  if (context) showAppNotice(context, AppDate::isFa(context) ? persian : english);
}

}  // namespace

QCoro::Task<> UnavailableFindingsScreens::review(QWidget* context, FindingsReviewRequest) {
  sayNotYet(
      context, QStringLiteral("the AI findings review"), QStringLiteral("Reviewing AI findings is not available yet."),
      QStringLiteral("بازبینی یافته‌های هوش مصنوعی هنوز در دسترس نیست."));
  // Makes this a coroutine, as the return type requires; nothing is awaited.
  co_return;
}

void UnavailableFindingsScreens::consult(QWidget* context, FindingsConsultRequest) {
  sayNotYet(context, QStringLiteral("the patient consult"), QStringLiteral("The patient consult is not available yet."),
            QStringLiteral("توضیح برای بیمار هنوز در دسترس نیست."));
}

}  // namespace qiv
