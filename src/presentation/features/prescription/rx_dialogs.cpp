#include "presentation/features/prescription/rx_dialogs.h"

#include "core/utils/app_date.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace qiv {

namespace {

QPointer<QDialog>& current() {
  static QPointer<QDialog> dialog;
  return dialog;
}

}  // namespace

QDialog* openRxQuestion() { return current().data(); }

QCoro::Task<std::optional<int>> askRx(QWidget* context, QString title, QString text, QList<RxAnswer> answers) {
  QPointer<QDialog> dialog = new QDialog(context ? context->window() : nullptr);
  if (context) {
    dialog->setLocale(context->locale());
    dialog->setLayoutDirection(context->layoutDirection());
  }
  dialog->setObjectName(QStringLiteral("rxQuestion"));
  dialog->setWindowTitle(title);
  applyDialogLook(dialog);
  current() = dialog;
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 24, 24, 16);
  column->setSpacing(12);
  auto* heading = new ThemedLabel(title, &OrvaneText::title, &OrvaneColors::ink);
  heading->setWordWrap(true);
  column->addWidget(heading);
  if (!text.isEmpty()) {
    auto* body = new ThemedLabel(text, &OrvaneText::body, &OrvaneColors::inkSoft);
    body->setWordWrap(true);
    body->setMinimumWidth(320);
    column->addWidget(body);
  }
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  const QColor danger = context ? OrvaneThemeX::mc(context).danger : QColor();
  for (int i = 0; i < answers.size(); ++i) {
    const RxAnswer& a = answers[i];
    const bool last = i == answers.size() - 1;
    auto* button = new OrvaneButton(last ? OrvaneButton::Variant::filled : OrvaneButton::Variant::text, a.label,
                                    [d = dialog.data(), i] { d->done(i + 1); });
    button->setObjectName(a.objectName);
    if (a.danger && !last) button->setLabelColor(danger);
    row->addWidget(button);
  }
  column->addLayout(row);
  dialog->open();
  const int result = co_await dialogEnd(dialog);
  if (dialog) dialog->deleteLater();
  if (result <= 0 || result > answers.size()) co_return std::nullopt;
  co_return result - 1;
}

QCoro::Task<bool> askRxDelete(QWidget* context) {
  const bool fa = AppDate::isFa(context);
  const auto say = [fa](const char16_t* en, const char16_t* faText) { return QString::fromUtf16(fa ? faText : en); };
  const auto answer = co_await askRx(context, say(u"Delete this draft?", u"این پیش‌نویس حذف شود؟"),
                                     say(u"It is removed from the patient's record on every device.",
                                         u"از پروندهٔ بیمار در همهٔ دستگاه‌ها حذف می‌شود."),
                                     {{say(u"Cancel", u"انصراف"), QStringLiteral("cancel")},
                                      {say(u"Delete", u"حذف"), QStringLiteral("delete"), true}});
  co_return answer == 1;
}

}  // namespace qiv
