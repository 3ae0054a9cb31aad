/*
 * Gates the start of patient mode on the staff exit code being set, and words the notice a refused
 * opener sees.
 */
#include "presentation/features/interview/patient_mode_start.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "uikit/feedback/app_notice.h"

namespace qiv {

QString noExitCodeText(bool fa) {
  return pick(fa, u"Set the clinic's staff exit code first — it is the only way out of patient mode.",
              u"اول کد خروج کارکنان مطب را بگذارید؛ تنها راه خروج از حالت بیمار است.");
}

QString whoSetsExitCodeText(bool fa) {
  return pick(
      fa, u"The clinic's owner or an admin sets it under Settings → Pre-visit interview.",
      u"مالک یا مدیر مطب آن را در تنظیمات ← مصاحبهٔ پیش از ویزیت می‌گذارد.");
}

bool patientModeMayStart(QWidget* from, bool clinicHasExitCode, bool maySetExitCode) {
  if (clinicHasExitCode) return true;
  // A null `from` still gets the refusal, but silently: the widget supplies both the language and
  // the place for the notice.
  if (from) {
    const bool fa = AppDate::isFa(from);
    const QString text = maySetExitCode ? noExitCodeText(fa) : noExitCodeText(fa) + u' ' + whoSetsExitCodeText(fa);
    showAppNotice(from, text);
  }
  return false;
}

}  // namespace qiv
