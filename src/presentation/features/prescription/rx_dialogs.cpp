/*
 * Puts the prescription screens' questions through the shared question dialog, under one dialog
 * name, and turns the answer to the delete question into a yes or no.
 */
#include "presentation/features/prescription/rx_dialogs.h"

#include "core/utils/app_date.h"
#include "uikit/components/question_dialog.h"

namespace qiv {

QDialog* openRxQuestion() { return openQuestion(); }

QCoro::Task<std::optional<int>> askRx(QWidget* context, QString title, QString text, QList<RxAnswer> answers) {
  return askQuestion(context, QStringLiteral("rxQuestion"), std::move(title), std::move(text), std::move(answers));
}

QCoro::Task<bool> askRxDelete(QWidget* context) {
  const bool fa = AppDate::isFa(context);
  const auto say = [fa](const char16_t* en, const char16_t* faText) { return QString::fromUtf16(fa ? faText : en); };
  const auto answer =
      co_await askRx(context, say(u"Delete this draft?", u"این پیش‌نویس حذف شود؟"),
                     say(u"It is removed from the patient's record on every device.",
                         u"از پروندهٔ بیمار در همهٔ دستگاه‌ها حذف می‌شود."),
                     {{say(u"Cancel", u"انصراف"), QStringLiteral("cancel")},
                      {say(u"Delete", u"حذف"), QStringLiteral("delete"), true}});
  // Cancel is index 0 and Delete index 1, so reordering the answers would change what this
  // returns. A dismissed dialog gives an empty optional, which does not equal 1.
  co_return answer == 1;
}

}  // namespace qiv
