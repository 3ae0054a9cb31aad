/*
 * Draws the round icon of a front desk card and asks yes-or-no questions in a dialog over the
 * caller's window. A question is a coroutine: askFrontDesk builds the dialog, suspends until it
 * ends and turns its result code into a bool, while confirmDeclinedVisit feeds fixed wording into
 * that same path. The helpers at the end keep no state and serve label alignment and clock text.
 */
#include "presentation/features/triage/front_desk_parts.h"

#include "core/utils/app_date.h"
#include "core/utils/date_time.h"
#include "core/utils/text_helpers.h"
#include "presentation/features/calendar/booking_check_dialogs.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/theme/orvane_colors.h"
#include "uikit/theme/orvane_text.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace qiv {

namespace {}  // namespace

IconDisc::IconDisc(AppIconKind icon, Colors colors, int size, QWidget* parent)
    : QWidget(parent), icon_(icon), colors_(std::move(colors)) {
  setFixedSize(size, size);
  // Mouse events pass through to the widget behind, so the disc leaves no dead spot in a tappable
  // card.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconDisc::setIcon(AppIconKind icon) {
  icon_ = icon;
  update();
}

void IconDisc::setColors(Colors colors) {
  colors_ = std::move(colors);
  update();
}

void IconDisc::paintEvent(QPaintEvent*) {
  // The colours are worked out at each paint from the current theme, so none are kept that could
  // go stale. colors_ must hold a callable, as calling an empty std::function throws.
  const auto [fill, ink] = colors_(OrvaneThemeX::mc(this));
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawEllipse(rect());
  // The icon takes half the disc's width and is centred: a disc of 40 gives an icon of 20 at
  // offset 10.
  const double side = width() * 0.5;
  paintAppIcon(p, icon_, QRectF((width() - side) / 2, (height() - side) / 2, side, side), ink);
}

QCoro::Task<bool> askFrontDesk(QWidget* context, QString objectName, QString title, QString text, QString yes,
                               bool danger) {
  const bool fa = AppDate::isFa(context);
  QPointer<QDialog> dialog = new QDialog(context->window());
  dialog->setObjectName(objectName);
  dialog->setWindowTitle(title);
  dialog->setLocale(context->locale());
  dialog->setLayoutDirection(context->layoutDirection());
  applyDialogLook(dialog);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 20, 24, 16);
  column->setSpacing(12);
  auto* heading = new ThemedLabel(title, &OrvaneText::title, &OrvaneColors::ink, dialog);
  heading->setObjectName(QStringLiteral("title"));
  column->addWidget(heading);
  auto* body = new ThemedLabel(text, &OrvaneText::body, &OrvaneColors::inkSoft, dialog);
  body->setObjectName(QStringLiteral("text"));
  // Names and reasons in it may come from outside the clinic.
  body->setTextFormat(Qt::PlainText);
  body->setWordWrap(true);
  body->setMinimumWidth(320);
  column->addWidget(body, 1);
  auto* actions = new QHBoxLayout();
  actions->addStretch(1);
  auto* cancel = new OrvaneButton(OrvaneButton::Variant::text, pick(fa, u"Cancel", u"انصراف"),
                                  [d = dialog.data()] { d->done(0); });
  cancel->setObjectName(QStringLiteral("cancel"));
  auto* confirm = new OrvaneButton(danger ? OrvaneButton::Variant::text : OrvaneButton::Variant::filled, yes,
                                   [d = dialog.data()] { d->done(1); });
  confirm->setObjectName(QStringLiteral("confirm"));
  if (danger) confirm->setLabelColor(OrvaneThemeX::mc(context).danger);
  actions->addWidget(cancel);
  actions->addWidget(confirm);
  column->addLayout(actions);
  dialog->open();
  // The window may be destroyed during this wait and take the dialog with it, so the guarded
  // pointer is tested afterwards and context is not touched again.
  const int result = co_await dialogEnd(dialog);
  if (dialog) dialog->deleteLater();
  // The confirm button ends the dialog with 1. Cancel ends it with 0, as does QDialog's own reject
  // on Escape, so dismissing counts as no.
  co_return result == 1;
}

// The name is joined into the sentence as given, so the caller wraps it in direction isolates
// first.
QCoro::Task<bool> confirmDeclinedVisit(QWidget* context, QString isolatedName) {
  const bool fa = AppDate::isFa(context);
  co_return co_await askFrontDesk(
      context, QStringLiteral("confirm-declined"),
      pick(fa, u"The patient said they can't come", u"بیمار گفته نمی‌تواند بیاید"),
      isolatedName +
          pick(
              fa, u" answered that they can't make this visit. Mark it confirmed anyway?",
              u" پاسخ داده که نمی‌تواند به این نوبت بیاید. با این حال تأیید شود؟"),
      pick(fa, u"Confirm anyway", u"تأیید نوبت"));
}

void alignToStart(QLabel* label, Qt::LayoutDirection direction) {
  const Qt::Alignment side = direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
  // AlignAbsolute stops Qt from swapping left and right for right-to-left text, which would undo
  // the side chosen above.
  label->setAlignment(side | Qt::AlignAbsolute | Qt::AlignVCenter);
}

QString frontDeskTime(const DateTime& instant, bool fa) { return bookingTimeText(instant, fa); }

}  // namespace qiv
