/*
 * Lets a clinic ask for its account to be deleted and take that request back. The card is a stack
 * of three pages: a spinner until the first read ends, a row with the request button, and a notice
 * with a withdraw button. Both buttons start a coroutine that writes through the repository and
 * then runs reload(), which reads the latest open request and lets show() pick the page, so the
 * page follows what is stored and not the click. The coroutines hold a QPointer to the card and
 * test it after waiting, because the card may be destroyed meanwhile.
 */
#include "presentation/features/settings/delete_account_card.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/date_time.h"
#include "core/utils/detached_task.h"
#include "core/utils/new_uuid.h"
#include "core/utils/text_helpers.h"
#include "presentation/features/settings/danger_actions.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QTextEdit>
#include <QUuid>
#include <QVBoxLayout>

namespace qiv {
namespace {

const QString kDeletionTag = QStringLiteral("AccountDeletion");

// The framed notice of a request under review: danger border on its tint.
class PendingNotice : public QWidget {
 public:
  PendingNotice(bool fa, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    row->addWidget(new ThemedIcon(AppIconKind::schedule, 20, &OrvaneColors::danger, this), 0, Qt::AlignTop);
    auto* text = new ThemedLabel(
        pick(
            fa, u"A deletion request is pending. We'll contact you to confirm before anything is deleted.",
            u"یک درخواست حذف در حال بررسی است. پیش از حذف هر چیزی برای تأیید با شما تماس می‌گیریم."),
        &OrvaneText::body, &OrvaneColors::danger, this);
    text->setWordWrap(true);
    text->setObjectName(QStringLiteral("deleteAccount:pending"));
    row->addWidget(text, 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The colours are looked up at paint time, so a repaint is enough to follow a changed theme.
    const OrvaneColors c = OrvaneThemeX::mc(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.danger, 1));
    p.setBrush(c.dangerTint);
    // A 1-pixel pen is centred on its path, so the path is drawn in by half a pixel to keep the
    // whole stroke inside the widget: at a width of 100 it runs from 0.5 to 99.5 and the border
    // covers 0 to 1 and 99 to 100.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }
};

}  // namespace

// ---- the dialog

DeleteAccountDialog::DeleteAccountDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("deleteAccount:dialog"));
  setModal(true);
  setMinimumWidth(460);
  applyDialogLook(this);
  followScreen(this, parent);
  const bool fa = AppDate::isFa(this);
  setWindowTitle(pick(fa, u"Delete account", u"حذف حساب"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(24, 20, 24, 16);
  v->setSpacing(0);
  v->addWidget(new ThemedLabel(windowTitle(), &OrvaneText::title, &OrvaneColors::ink, this));
  v->addSpacing(8);
  auto* what = new ThemedLabel(
      pick(
          fa, u"This asks us to permanently delete your clinic account and all patient data. It cannot be undone.",
          u"این درخواست، حذف دائمی حساب مطب و همهٔ داده‌های بیماران شما را از ما می‌خواهد. این کار "
          u"بازگشت‌پذیر نیست."),
      &OrvaneText::body, &OrvaneColors::inkSoft, this);
  what->setWordWrap(true);
  v->addWidget(what);
  v->addSpacing(8);
  auto* first = new ThemedLabel(
      pick(
          fa,
          u"Export everything first — deletion is permanent. The export holds your records and every x-ray, photo, "
          u"signature and document.",
          u"اول از همه‌چیز خروجی بگیرید؛ حذف دائمی است. خروجی سوابق و همهٔ رادیوگرافی‌ها، عکس‌ها، امضاها و "
          u"اسناد را دارد."),
      &OrvaneText::body, &OrvaneColors::danger, this);
  first->setWordWrap(true);
  v->addWidget(first);
  v->addSpacing(16);
  v->addWidget(new ThemedLabel(pick(fa, u"Reason (optional)", u"دلیل (اختیاری)"), &OrvaneText::small,
                               &OrvaneColors::inkSoft, this));
  reason_ = new QTextEdit(this);
  reason_->setObjectName(QStringLiteral("deleteAccount:reason"));
  reason_->setAcceptRichText(false);
  // The height follows the font, two text lines plus 16 pixels: a line spacing of 18 gives 52.
  // Longer text scrolls inside the field.
  reason_->setFixedHeight(reason_->fontMetrics().lineSpacing() * 2 + 16);
  // Its writing direction follows its own text.
  connect(reason_, &QTextEdit::textChanged, this, [this] {
    const QString text = reason_->toPlainText();
    // isRightToLeft() is false for empty text, so a cleared field goes back to the dialog's own
    // direction.
    reason_->setLayoutDirection(text.isRightToLeft() ? Qt::RightToLeft : layoutDirection());
  });
  v->addWidget(reason_);
  v->addSpacing(12);
  v->addWidget(new ThemedLabel(pick(fa, u"How to reach you (optional)", u"راه ارتباطی با شما (اختیاری)"),
                               &OrvaneText::small, &OrvaneColors::inkSoft, this));
  contact_ = new QLineEdit(this);
  contact_->setObjectName(QStringLiteral("deleteAccount:contact"));
  contact_->setLayoutDirection(Qt::LeftToRight);
  // This is a hint to on-screen keyboards and validates nothing; input() passes on whatever was
  // typed.
  contact_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  v->addWidget(contact_);
  v->addSpacing(12);
  v->addWidget(new ThemedLabel(typedConfirmLabel(fa), &OrvaneText::small, &OrvaneColors::inkSoft, this));
  word_ = new QLineEdit(this);
  word_->setObjectName(QStringLiteral("deleteAccount:word"));
  v->addWidget(word_);
  v->addSpacing(16);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  // 0 is QDialog::Rejected, the result Esc gives as well, so ask() treats both the same way.
  auto* cancel = new OrvaneButton(
      OrvaneButton::Variant::text, pick(fa, u"Cancel", u"انصراف"), [this] { done(0); }, std::nullopt, this);
  cancel->setObjectName(QStringLiteral("deleteAccount:cancel"));
  request_ = dangerButton(
      pick(fa, u"Request deletion", u"ثبت درخواست حذف"), [this] { done(1); }, std::nullopt, this);
  request_->setObjectName(QStringLiteral("deleteAccount:request"));
  actions->addWidget(cancel);
  actions->addWidget(request_);
  v->addLayout(actions);
  // The button follows the typed word. textChanged does not fire for the text a field already has,
  // so refresh also runs once by hand below; without that call the button would keep the state it
  // was built with until the first keystroke.
  const auto refresh = [this, fa] { request_->setEnabled(typedConfirmMatches(word_->text(), fa)); };
  connect(word_, &QLineEdit::textChanged, this, refresh);
  refresh();
}

// Both fields are optional, and trimming makes a reason of spaces alone come back empty.
DeletionInput DeleteAccountDialog::input() const {
  return {reason_->toPlainText().trimmed(), contact_->text().trimmed()};
}

// Opens the dialog without blocking and suspends until it ends. The result is nullopt when the
// user cancels or when the dialog was destroyed while open, which happens if the window that owns
// it goes away; otherwise it is the trimmed input.
QCoro::Task<std::optional<DeletionInput>> DeleteAccountDialog::ask(QWidget* over) {
  QPointer<DeleteAccountDialog> dialog = new DeleteAccountDialog(over->window());
  dialog->open();
  const int result = co_await dialogEnd(dialog);
  if (!dialog) co_return std::nullopt;
  // Deletion waits for the event loop, so the fields can still be read by input() below.
  dialog->deleteLater();
  if (result != 1) co_return std::nullopt;
  co_return dialog->input();
}

// ---- the card

DeleteAccountCard::DeleteAccountCard(Deps deps, bool fa, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)), fa_(fa) {
  setObjectName(QStringLiteral("settings:deleteAccount"));
  stack_ = new QStackedLayout(this);
  auto* waiting = new QWidget(this);
  auto* waitingRow = new QHBoxLayout(waiting);
  waitingRow->setContentsMargins(0, 0, 0, 0);
  spinner_ = new Spinner(18, 2, std::nullopt, waiting);
  waitingRow->addWidget(spinner_, 0, Qt::AlignLeading);
  waitingRow->addStretch(1);
  stack_->addWidget(waiting);
  row_ = new DangerRow(
      pick(fa, u"Delete account", u"حذف حساب"),
      pick(
          fa,
          u"Request permanent deletion of this clinic's account and all its data. Export everything first: records, "
          u"x-rays, photos and documents. This can't be undone.",
          u"درخواست حذف دائمی حساب این مطب و همهٔ داده‌های آن. اول از همه‌چیز خروجی بگیرید: سوابق، "
          u"رادیوگرافی‌ها، عکس‌ها و اسناد. این کار بازگشت‌پذیر نیست."),
      pick(fa, u"Request account deletion", u"درخواست حذف حساب"),
      [this] { startDetached(request(), kDeletionTag, QStringLiteral("request")); }, this);
  row_->button()->setObjectName(QStringLiteral("deleteAccount:ask"));
  stack_->addWidget(row_);
  pending_ = new QWidget(this);
  auto* col = new QVBoxLayout(pending_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  col->addWidget(
      new ThemedLabel(pick(fa, u"Delete account", u"حذف حساب"), &OrvaneText::title, &OrvaneColors::ink, pending_));
  col->addWidget(new PendingNotice(fa, pending_));
  withdraw_ = new OrvaneButton(
      OrvaneButton::Variant::text, pick(fa, u"Withdraw request", u"لغو درخواست"),
      [this] { startDetached(withdraw(), kDeletionTag, QStringLiteral("withdraw")); }, std::nullopt, pending_);
  withdraw_->setObjectName(QStringLiteral("deleteAccount:withdraw"));
  col->addWidget(withdraw_, 0, Qt::AlignLeading);
  stack_->addWidget(pending_);
  // This is the card's own show(), which hides QWidget::show(): it picks a page and does not make
  // the card visible. loading_ is still true here, so the spinner page comes first.
  show();
  startDetached(reload(), kDeletionTag, QStringLiteral("reload"));
}

// loading_ outranks open_. It turns false when the first reload() ends and is not set again, so
// later reloads leave the current page up while they wait. The spinner's parent is the waiting
// page itself.
void DeleteAccountCard::show() {
  stack_->setCurrentWidget(loading_ ? spinner_->parentWidget() : open_ ? pending_ : static_cast<QWidget*>(row_));
}

// Reads into a local and touches the card's fields only once the card is known to be alive. With
// no repository, or when the read throws a std::exception, the local stays empty and the request
// row is shown. reloaded() is emitted in those cases too.
QCoro::Task<> DeleteAccountCard::reload() {
  QPointer<DeleteAccountCard> self(this);
  std::optional<AccountDeletionRequest> open;
  try {
    if (deps_.repository) open = co_await deps_.repository->latestOpen();
  } catch (const std::exception& e) {
    AppLogger::info(kDeletionTag, QStringLiteral("requests unread: ") + QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  open_ = std::move(open);
  loading_ = false;
  show();
  Q_EMIT reloaded();
}

QCoro::Task<> DeleteAccountCard::request() {
  QPointer<DeleteAccountCard> self(this);
  const std::optional<DeletionInput> input = co_await DeleteAccountDialog::ask(this);
  // A cancelled dialog and a missing repository both end here without a message.
  if (!self || !input || !deps_.repository) co_return;
  AccountDeletionRequest r;
  r.id = newUuid();
  // The callback itself may be unset, or it may report that nobody is signed in. Both give an
  // empty requestedBy, and the request is still created.
  r.requestedBy = deps_.userId ? deps_.userId().value_or(QString()) : QString();
  r.reason = input->reason;
  r.contact = input->contact;
  r.clinicName = deps_.clinicName ? deps_.clinicName() : QString();
  r.createdAt = DateTime::now();
  try {
    co_await deps_.repository->create(r);
  } catch (...) {
    // The exception is shown and the coroutine ends before reload(), so the request row stays up
    // for another try.
    if (self) showAppError(this, std::current_exception());
    co_return;
  }
  if (!self) co_return;
  showAppNotice(
      this, pick(fa_, u"Deletion requested. We'll be in touch to confirm.",
                 u"درخواست حذف ثبت شد. برای تأیید با شما تماس می‌گیریم."));
  // Reading back what was stored is what moves the card to the pending page; nothing here sets
  // open_ directly.
  co_await reload();
}

QCoro::Task<> DeleteAccountCard::withdraw() {
  QPointer<DeleteAccountCard> self(this);
  // Withdrawing needs the id of the request last read, so the coroutine ends quietly when none is
  // held or its id is empty.
  if (!open_ || open_->id.isEmpty() || !deps_.repository) co_return;
  try {
    co_await deps_.repository->cancel(open_->id);
  } catch (...) {
    // After a failed cancel open_ is unchanged and the pending page stays, with its withdraw
    // button.
    if (self) showAppError(this, std::current_exception());
    co_return;
  }
  if (!self) co_return;
  showAppNotice(this, pick(fa_, u"Deletion request withdrawn.", u"درخواست حذف لغو شد."));
  // The reload replaces open_. If an older request is still open, latestOpen() can return it and
  // the notice stays.
  co_await reload();
}

}  // namespace qiv
