/*
 * Shows one support thread and lets the member reply to it or say whether it was solved. The
 * constructor builds the widget tree once and then subscribes to the store; from then on render()
 * draws the thread from the watch's current value and the sending_ and answering_ flags. retext()
 * sets the fixed wording and ends in render(), so a language change refreshes both. sendReply()
 * and answer() put nothing into the conversation themselves: they hand the work to the store, and
 * new messages or a new status reach the page through the watch.
 */
#include "presentation/features/help/support_thread_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/local/tables/support_tickets_table.h"
#include "presentation/features/help/support_ticket_tile.h"
#include "uikit/components/divider_line.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qiv {
namespace {

const QString kThreadTag = QStringLiteral("Support");

// Plain text matters here: a QLabel left on its default format would show a title or message
// containing tags as rich text instead of the characters that were typed.
ThemedLabel* threadLabel(OrvaneTextStyle OrvaneText::*role, QColor OrvaneColors::*color, QWidget* parent) {
  auto* label = new ThemedLabel(QString(), role, color, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

// A rounded block on a fill of the theme.
class Fill : public QWidget {
 public:
  // The fill is a pointer to a member of OrvaneColors, not a colour. paintEvent() looks it up in
  // the theme at each paint, so a repaint after a theme change uses the new palette.
  Fill(QColor OrvaneColors::*fill, QWidget* parent) : QWidget(parent), fill_(fill) {}
  void setFill(QColor OrvaneColors::*fill) {
    fill_ = fill;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(OrvaneThemeX::mc(this).*fill_);
    p.drawRoundedRect(QRectF(rect()), 16, 16);
  }

 private:
  QColor OrvaneColors::*fill_;
};

// One message: who and when, the words (or the removed mark), and the
// waiting mark while it is queued; the clinic's at the end side.
class Bubble : public QWidget {
 public:
  explicit Bubble(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    box_ = new Fill(&OrvaneColors::surfaceSunken, this);
    box_->setMaximumWidth(520);
    auto* v = new QVBoxLayout(box_);
    v->setContentsMargins(14, 10, 14, 10);
    v->setSpacing(4);
    who_ = threadLabel(&OrvaneText::small, &OrvaneColors::inkMuted, box_);
    body_ = threadLabel(&OrvaneText::body, &OrvaneColors::ink, box_);
    body_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    thumbs_ = new SupportScreenshotThumbs(box_);
    removed_ = threadLabel(&OrvaneText::body, &OrvaneColors::inkMuted, box_);
    queued_ = threadLabel(&OrvaneText::small, &OrvaneColors::inkMuted, box_);
    v->addWidget(who_);
    v->addWidget(body_);
    v->addWidget(thumbs_);
    v->addWidget(removed_);
    v->addWidget(queued_);
    row_ = row;
  }
  // Fills the bubble from scratch on each call, because render() keeps one bubble per message and
  // calls this again whenever it draws the thread. Whatever one message state shows, the other
  // branch must hide or replace.
  void set(const SupportMessage& m, bool queued, const QString& userId) {
    const bool fa = AppDate::isFa(this);
    const bool mine = m.side == SupportSide::clinic;
    // A clinic message without an author id is not taken for the member's own; it falls through to
    // the author's name, or to an empty name when there is none.
    const bool me = mine && m.authorId && *m.authorId == userId;
    QString who;
    if (!mine) who = joinParts({m.authorName, pick(fa, u"Qiv support", u"پشتیبانی قیو")}, fa);
    else if (me) who = pick(fa, u"You", u"شما");
    else who = m.authorName.value_or(QString()).trimmed();
    const QString when = joinParts(
        {AppDate::formatAt(this, m.createdAt),
         MoneyContext(this).localDigits(locale().toString(ClinicClock::timeOf(m.createdAt), QLocale::ShortFormat))},
        fa);
    who_->setText(joinParts({who, when}, fa));
    body_->setText(m.body);
    // The direction follows the words, not the interface, so an English message reads left to
    // right inside a Persian page. A body without letters takes the bubble's own direction.
    body_->setLayoutDirection(supportTextDirection(m.body, layoutDirection()));
    // AlignAbsolute keeps Qt from mirroring the side. Without it, AlignRight on a right-to-left
    // label would end up on the left.
    body_->setAlignment(Qt::AlignAbsolute |
                        (body_->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    body_->setVisible(!m.redacted);
    // A redacted message passes an empty list, which also replaces references set while the
    // message was still whole.
    thumbs_->setAttachments(m.redacted ? QStringList() : m.attachments);
    removed_->setText(pick(fa, u"Removed by Qiv support", u"حذف‌شده توسط پشتیبانی قیو"));
    removed_->setObjectName(QStringLiteral("help.message.") + m.id + QStringLiteral(".removed"));
    QFont italic = removed_->font();
    italic.setItalic(true);
    removed_->setFont(italic);
    removed_->setVisible(m.redacted);
    queued_->setText(pick(fa, u"Waiting to send", u"در انتظار ارسال"));
    queued_->setObjectName(QStringLiteral("help.message.") + m.id + QStringLiteral(".queued"));
    queued_->setVisible(queued);
    // The row is emptied and refilled below because the side decides where the stretch goes.
    // Deleting a layout item leaves its widget alone, so box_ stays a child of the bubble and can
    // be added again.
    box_->setFill(mine ? &OrvaneColors::brandTint : &OrvaneColors::surfaceSunken);
    while (row_->count()) delete row_->takeAt(0);
    // Stretch 1 against the box's 3 gives the box about three quarters of the row, up to its 520
    // maximum: in a row 600 wide, about 450 for the box and 150 empty. The layout mirrors in a
    // right-to-left interface, so the clinic's side is then the left.
    if (mine) row_->addStretch(1);
    row_->addWidget(box_, 3);
    if (!mine) row_->addStretch(1);
  }

 private:
  QHBoxLayout* row_;
  Fill* box_;
  ThemedLabel* who_;
  ThemedLabel* body_;
  SupportScreenshotThumbs* thumbs_;
  ThemedLabel* removed_;
  ThemedLabel* queued_;
};

}  // namespace

// Order matters towards the end: retext() calls render(), which reads thread_ and touches nearly
// every widget, so both must exist before it runs.
SupportThreadPage::SupportThreadPage(SupportThreadServices services, QString ticketId, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      ticketId_(std::move(ticketId)),
      text_(new TextEditingController(QString(), this)) {
  setObjectName(QStringLiteral("SupportThreadPage"));
  // Paired with gone() in the destructor. Either callback may be unset.
  if (services_.showing) services_.showing(ticketId_);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  back_ = addDetailPageBar(this, v, QStringLiteral("/help")).back;
  stack_ = new QStackedWidget(this);
  v->addWidget(stack_, 1);
  // The order of pages in the stack is fixed: the spinner is index 0, the missing note 1 and the
  // conversation 2. render() selects the first and the last by number, so a page inserted between
  // them would break it.
  stack_->addWidget(spinnerPane());
  missing_ = threadLabel(&OrvaneText::body, &OrvaneColors::inkSoft, stack_);
  missing_->setObjectName(QStringLiteral("help.thread.missing"));
  missing_->setAlignment(Qt::AlignCenter);
  stack_->addWidget(missing_);

  auto* content = new QWidget(stack_);
  auto* cv = new QVBoxLayout(content);
  cv->setContentsMargins(0, 0, 0, 0);
  cv->setSpacing(0);
  QScrollArea* scroller = nullptr;
  QWidget* column = centredScrollColumn(scroller, 680);
  scroller->setObjectName(QStringLiteral("help.thread"));
  auto* c = new QVBoxLayout(column);
  c->setContentsMargins(0, 0, 0, 0);
  c->setSpacing(12);
  kind_ = threadLabel(&OrvaneText::small, &OrvaneColors::inkMuted, column);
  title_ = threadLabel(&OrvaneText::title, &OrvaneColors::ink, column);
  status_ = threadLabel(&OrvaneText::small, &OrvaneColors::inkSoft, column);
  status_->setObjectName(QStringLiteral("help.thread.status"));
  c->addWidget(kind_);
  c->addWidget(title_);
  c->addWidget(status_);
  solved_ = new Fill(&OrvaneColors::surfaceSunken, column);
  solved_->setObjectName(QStringLiteral("help.thread.solved"));
  auto* sv = new QVBoxLayout(solved_);
  sv->setContentsMargins(16, 12, 16, 12);
  solvedAsk_ = threadLabel(&OrvaneText::bodyStrong, &OrvaneColors::ink, solved_);
  sv->addWidget(solvedAsk_);
  auto* answers = new QHBoxLayout;
  yes_ = new OrvaneButton(
      OrvaneButton::Variant::filled, QString(),
      [this] { startDetached(answer(true), kThreadTag, QStringLiteral("answer the solved question")); }, std::nullopt,
      solved_);
  yes_->setObjectName(QStringLiteral("help.thread.solved.yes"));
  no_ = new OrvaneButton(
      OrvaneButton::Variant::outlined, QString(),
      [this] { startDetached(answer(false), kThreadTag, QStringLiteral("answer the solved question")); }, std::nullopt,
      solved_);
  no_->setObjectName(QStringLiteral("help.thread.solved.no"));
  answers->addWidget(yes_);
  answers->addWidget(no_);
  answers->addStretch(1);
  sv->addLayout(answers);
  c->addWidget(solved_);
  messages_ = new QWidget(column);
  messagesLayout_ = new QVBoxLayout(messages_);
  messagesLayout_->setContentsMargins(0, 0, 0, 0);
  messagesLayout_->setSpacing(10);
  c->addWidget(messages_);
  // Takes up the spare height, so a short conversation stays at the top of the column.
  c->addStretch(1);
  // The composer is added to the outer layout, not to the scrolled column, so it stays in place
  // below while the messages scroll.
  cv->addWidget(scroller, 1);

  cv->addWidget(dividerLine(Qt::Horizontal, content));
  auto* composer = new QWidget(content);
  auto* compose = new QVBoxLayout(composer);
  compose->setContentsMargins(16, 8, 16, 12);
  compose->setSpacing(6);
  warning_ = threadLabel(&OrvaneText::small, &OrvaneColors::warnDeep, composer);
  solvedNote_ = threadLabel(&OrvaneText::small, &OrvaneColors::inkSoft, composer);
  compose->addWidget(warning_);
  compose->addWidget(solvedNote_);
  auto* row = new QHBoxLayout;
  AppTextFieldOptions options;
  options.maxLines = 5;
  options.maxLength = 4000;
  // Answers no counter text whatever the length; the 4000 limit is set separately above.
  options.counterBuilder = [](const QWidget*, int, bool, std::optional<int>) { return std::optional<QString>(); };
  reply_ = new AppTextField(text_, options, composer);
  reply_->setObjectName(QStringLiteral("help.reply"));
  row->addWidget(reply_, 1);
  send_ = new OrvaneButton(
      OrvaneButton::Variant::filled, QString(),
      [this] { startDetached(sendReply(), kThreadTag, QStringLiteral("send a reply")); }, AppIconKind::send, composer);
  send_->setObjectName(QStringLiteral("help.reply.send"));
  row->addWidget(send_, 0, Qt::AlignBottom);
  compose->addLayout(row);
  // Both the picker and the uploader are required. With either one absent shots_ stays null, which
  // is why its later uses are guarded.
  if (services_.pick && services_.screenshots) {
    shots_ = new SupportScreenshotsField(services_.pick, composer);
    compose->addWidget(shots_);
  }
  cv->addWidget(composer);
  stack_->addWidget(content);

  // The watch is owned by the page and the connection has the page as its context, so updates stop
  // reaching render() once the page is gone.
  thread_ = services_.store->watchThread(ticketId_);
  connect(thread_.get(), &ValueWatchBase::updated, this, [this] { render(); });
  retext();
}

SupportThreadPage::~SupportThreadPage() {
  if (services_.gone) services_.gone(ticketId_);
}

// Sets the wording that doesn't depend on the thread, then lets render() redo the labels that mix
// wording with thread data.
void SupportThreadPage::retext() {
  const bool fa = AppDate::isFa(this);
  back_->setText(pick(fa, u"Back", u"بازگشت"));
  missing_->setText(pick(
      fa, u"This request isn't on this device yet. It will appear after the next sync.",
      u"این درخواست هنوز روی این دستگاه نیست. پس از همگام‌سازی بعدی نمایش داده می‌شود."));
  solvedAsk_->setText(pick(fa, u"Was this solved?", u"مشکل حل شد؟"));
  yes_->setText(pick(fa, u"Yes, solved", u"بله، حل شد"));
  no_->setText(pick(fa, u"No, still a problem", u"نه، هنوز مشکل دارم"));
  warning_->setText(pick(fa, u"Don't write patient names or details.", u"نام یا اطلاعات بیمار را ننویسید."));
  solvedNote_->setText(pick(fa, u"This request is solved. Write again if you still need help.",
                            u"این درخواست حل شده است. اگر هنوز کمک لازم دارید، دوباره بنویسید."));
  reply_->setHint(pick(fa, u"Write a reply", u"پاسخ بنویسید"));
  send_->setToolTip(pick(fa, u"Send reply", u"ارسال پاسخ"));
  render();
}

// Can run at any time after construction and repeatedly: it derives the whole state from the watch
// and the two flags, and keeps existing bubbles rather than rebuilding them.
void SupportThreadPage::render() {
  const bool fa = AppDate::isFa(this);
  // Two levels of optional carry three states. An empty outer value means the watch has not
  // answered yet and shows the spinner; an empty inner one means it answered that there is no such
  // thread here and shows the missing note; otherwise the conversation is shown.
  const std::optional<std::optional<SupportThread>>& value = thread_->value();
  const std::optional<SupportThread> thread = value ? *value : std::nullopt;
  const QString label = thread ? supportTicketLabel(thread->ticket.number) : QString();
  setWindowTitle(label.isEmpty() ? pick(fa, u"Support request", u"درخواست پشتیبانی") : label);
  if (!value) {
    stack_->setCurrentIndex(0);
    return;
  }
  if (!thread) {
    stack_->setCurrentWidget(missing_);
    return;
  }
  stack_->setCurrentIndex(2);
  // Showing an unread thread marks it seen, without holding up the drawing. The lambda captures
  // nothing and takes the store and the id as parameters, because a coroutine keeps its parameters
  // in its own frame, while captures would die with the temporary lambda. It doesn't use the page,
  // so the page may close meanwhile. A failure is only logged.
  if (supportThreadUnread(*thread))
    startDetached(
        [](SupportRepository* store, QString id) -> QCoro::Task<> {
          try {
            co_await store->markSeen(id);
          } catch (const std::exception& e) {
            AppLogger::info(kThreadTag, QStringLiteral("mark seen skipped: ") + errorLogText(e));
          }
        }(services_.store, ticketId_),
        kThreadTag, QStringLiteral("mark a thread seen"));
  const SupportTicket& t = thread->ticket;
  kind_->setText(joinParts({supportKindLabel(fa, t.kind), isolatedText(label)}, fa));
  title_->setText(t.title);
  title_->setLayoutDirection(supportTextDirection(t.title, layoutDirection()));
  title_->setAlignment(Qt::AlignAbsolute |
                       (title_->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
  // A queued thread reads as waiting to send whatever status its ticket carries.
  status_->setText(thread->queued ? pick(fa, u"Waiting to send", u"در انتظار ارسال") : supportStatusLabel(fa, t));
  solved_->setVisible(supportAsksSolved(t));
  yes_->setEnabled(!answering_);
  no_->setEnabled(!answering_);
  solvedNote_->setVisible(t.status == SupportStatus::solved);
  // Locks the composer while a reply is on its way, so the text and screenshots that sendReply()
  // reads after a wait are still the ones the member sent.
  reply_->setEnabled(!sending_);
  send_->setBusy(sending_);
  if (shots_) shots_->setFieldEnabled(!sending_);
  while (QLayoutItem* item = messagesLayout_->takeAt(0)) delete item;
  // The loop above empties the layout but keeps the bubbles. They are added back in message order
  // below, so a message that arrives in the middle lands in its place.
  QSet<QString> shown;
  for (const SupportMessage& m : thread->messages) {
    // A reference into the hash: an unknown id inserts a null entry, and the assignment below
    // fills that same entry.
    QWidget*& bubble = bubbles_[m.id];
    if (!bubble) {
      bubble = new Bubble(messages_);
      bubble->setObjectName(QStringLiteral("help.message.") + m.id);
    }
    // The cast holds because this function is the only place that fills bubbles_, and it stores
    // nothing but Bubble objects.
    static_cast<Bubble*>(bubble)->set(m, thread->queuedMessageIds.contains(m.id), services_.userId);
    messagesLayout_->addWidget(bubble);
    shown.insert(m.id);
  }
  // Drops the bubbles of messages no longer in the thread. erase() returns the next entry, so the
  // iterator moves on in just one of the two branches.
  for (auto it = bubbles_.begin(); it != bubbles_.end();) {
    if (shown.contains(it.key())) {
      ++it;
      continue;
    }
    delete it.value();
    it = bubbles_.erase(it);
  }
}

// Uploads the screenshots first, then saves the reply with their references. The text and the
// picked screenshots are cleared only after the store has taken the reply, so a failure at either
// step leaves them in the field for another try.
QCoro::Task<> SupportThreadPage::sendReply() {
  // Screenshots alone are not sent: words first.
  if (supportMessageBody(text_->text()).isEmpty() || sending_) co_return;
  // The page can be closed during a co_await. The pointer turns null then, and each path checks it
  // before touching a member or showing a notice.
  QPointer<SupportThreadPage> self(this);
  // Set before the first wait, so a second tap finds it true and returns at once.
  sending_ = true;
  render();
  QStringList references;
  if (shots_ && !shots_->shots().isEmpty()) {
    std::optional<QStringList> uploaded = co_await uploadedSupportScreenshots(services_.screenshots, shots_->shots());
    if (!self) co_return;
    // No value means the upload failed. The reply is then not sent without its pictures; the
    // composer is unlocked and the member told.
    if (!uploaded) {
      sending_ = false;
      render();
      showAppNotice(this, supportUploadFailedNotice(AppDate::isFa(this)));
      co_return;
    }
    references = std::move(*uploaded);
  }
  try {
    co_await services_.store->reply(ticketId_, text_->text(), references);
    if (!self) co_return;
    text_->setText(QString());
    if (shots_) shots_->setShots({});
  } catch (const std::exception& e) {
    AppLogger::info(kThreadTag, QStringLiteral("reply not saved: ") + errorLogText(e));
    if (self)
      showAppNotice(this, pick(AppDate::isFa(this), u"Couldn't save your message. Try again.",
                               u"پیام ذخیره نشد. دوباره تلاش کنید."));
  }
  if (!self) co_return;
  sending_ = false;
  render();
}

// Works like sendReply(): a flag against a second tap and a guarded pointer across the wait. The
// question isn't hidden here; render() hides it once supportAsksSolved() is false for the ticket
// the watch delivers.
QCoro::Task<> SupportThreadPage::answer(bool solved) {
  if (answering_) co_return;
  QPointer<SupportThreadPage> self(this);
  answering_ = true;
  render();
  try {
    co_await services_.store->answerSolved(ticketId_, solved);
    if (self)
      showAppNotice(this, solved ? pick(AppDate::isFa(this), u"Thanks for telling us.", u"ممنون که خبر دادید.")
                                 : pick(AppDate::isFa(this), u"We opened it again. Write below what is still wrong.",
                                        u"دوباره بازش کردیم. پایین بنویسید چه چیزی هنوز درست نیست."));
  } catch (const std::exception& e) {
    AppLogger::info(kThreadTag, QStringLiteral("solved answer not sent: ") + errorLogText(e));
    if (self)
      showAppNotice(this, pick(AppDate::isFa(this), u"Your answer wasn't sent. Check the connection and try again.",
                               u"پاسخ شما فرستاده نشد. اتصال را بررسی کنید و دوباره امتحان کنید."));
  }
  // Reached after success and failure alike, so the two buttons come back in both cases.
  if (!self) co_return;
  answering_ = false;
  render();
}

void SupportThreadPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) retext();
}

}  // namespace qiv
