/*
 * Builds the form for a new support request and carries it through to a stored ticket. The
 * constructor creates the widgets without words, retext fills in the words for the current
 * language, and refreshControls brings the controls in line with kind_ and sending_, the state
 * they share. showDetails and send are coroutines that the buttons start detached, so the page can
 * be destroyed while one of them waits; both look at a QPointer to the page before touching it
 * again. send keeps a fixed order: check the words, upload the screenshots, read the diagnostics,
 * store the ticket, change the route.
 */
#include "presentation/features/help/support_compose_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/local/tables/support_tickets_table.h"
#include "presentation/features/help/support_ticket_tile.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRawFont>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {
namespace {

// The text as the app's own font can draw it: the log marks its lines with
// emoji that none of the app's faces has (each drawn as an empty box), and
// the variation selector after one goes with it.
QString drawableIn(const QString& text, const QFont& font) {
  // A QRawFont answers for one physical face, without the fallback fonts, so a character that only
  // a fallback could draw is dropped as well.
  const QRawFont raw = QRawFont::fromFont(font);
  QString out;
  out.reserve(text.size());
  for (const char32_t c : text.toUcs4()) {
    if (c == U'\uFE0F') continue;
    // Newline, tab and space are kept without asking the font: a face may have no glyph for them,
    // and the indented JSON would lose its shape. With a face that lacks the sign, "⚠ ok" comes
    // out as " ok".
    if (c == U'\n' || c == U'\t' || c == U' ' || raw.supportsCharacter(c)) out += QString::fromUcs4(&c, 1);
  }
  return out;
}

const QString kComposeTag = QStringLiteral("Support");

}  // namespace

SupportComposePage::SupportComposePage(SupportComposeServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), words_(new TextEditingController(QString(), this)) {
  setObjectName(QStringLiteral("SupportComposePage"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  back_ = addDetailPageBar(this, v, QStringLiteral("/help")).back;
  QScrollArea* scroller = nullptr;
  // The scroll area comes back through scroller, which is null until this call, so the call has to
  // come before scroller is added to the layout.
  QWidget* column = centredScrollColumn(scroller, 680);
  v->addWidget(scroller, 1);
  auto* c = new QVBoxLayout(column);
  c->setContentsMargins(0, 0, 0, 0);
  c->setSpacing(12);
  heading_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink, column);
  c->addWidget(heading_);
  auto* chipRow = new QWidget(column);
  auto* chips = new WrapLayout(chipRow, 8, 8);
  for (SupportKind k : {SupportKind::problem, SupportKind::question, SupportKind::billing, SupportKind::idea}) {
    auto* chip = new OrvaneButton(
        OrvaneButton::Variant::outlined, QString(),
        [this, k] {
          kind_ = k;
          refreshControls();
        },
        std::nullopt, chipRow);
    chip->setObjectName(QStringLiteral("help.kind.") + code(k));
    chips->addWidget(chip);
    // The enum value is the index here, in retext and in refreshControls, so the four kinds must
    // keep the values 0 to 3 that chips_ has room for.
    chips_[int(k)] = chip;
  }
  c->addWidget(chipRow);
  warning_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::warnDeep, column);
  warning_->setObjectName(QStringLiteral("help.noPatientData"));
  c->addWidget(warning_);
  AppTextFieldOptions options;
  options.maxLines = 12;
  options.maxLength = 4000;
  text_ = new AppTextField(words_, options, column);
  text_->setObjectName(QStringLiteral("help.text"));
  text_->setMinimumHeight(150);
  c->addWidget(text_);
  // Picking is offered only when there is also something to upload with. Otherwise shots_ stays
  // null, and every use of it in this class checks for that.
  if (services_.pick && services_.screenshots) {
    shots_ = new SupportScreenshotsField(services_.pick, column);
    c->addWidget(shots_);
  }
  details_ = new QCheckBox(column);
  details_->setObjectName(QStringLiteral("help.details"));
  details_->setChecked(true);
  c->addWidget(details_);
  detailsNote_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, column);
  detailsNote_->setWordWrap(true);
  c->addWidget(detailsNote_);
  view_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(),
      [this] { startDetached(showDetails(), kComposeTag, QStringLiteral("show the app details")); }, AppIconKind::info,
      column);
  view_->setObjectName(QStringLiteral("help.details.view"));
  c->addWidget(view_, 0, Qt::AlignLeading);
  send_ = new OrvaneButton(
      OrvaneButton::Variant::filled, QString(),
      [this] { startDetached(send(), kComposeTag, QStringLiteral("send a request")); }, AppIconKind::send, column);
  send_->setObjectName(QStringLiteral("help.send"));
  c->addWidget(send_);
  c->addStretch(1);
  // Has to come last: it dereferences the widgets made above, and it ends in refreshControls,
  // which sets the first chip variants.
  retext();
}

SupportComposePage::~SupportComposePage() = default;

QString SupportComposePage::languageCode() const {
  return AppDate::isFa(this) ? QStringLiteral("fa") : QStringLiteral("en");
}

void SupportComposePage::retext() {
  const bool fa = AppDate::isFa(this);
  setWindowTitle(pick(fa, u"Message support", u"پیام به پشتیبانی"));
  back_->setText(pick(fa, u"Back", u"بازگشت"));
  heading_->setText(pick(fa, u"What is it about?", u"دربارهٔ چیست؟"));
  for (SupportKind k : {SupportKind::problem, SupportKind::question, SupportKind::billing, SupportKind::idea})
    chips_[int(k)]->setText(supportKindLabel(fa, k));
  warning_->setText(pick(fa, u"Don't write patient names or details.", u"نام یا اطلاعات بیمار را ننویسید."));
  text_->setHint(pick(fa, u"What happened, and what were you trying to do?",
                      u"چه پیش آمد و می‌خواستید چه کاری بکنید؟"));
  details_->setText(pick(fa, u"Include app details", u"همراه با جزئیات برنامه"));
  detailsNote_->setText(pick(
      fa, u"We'll include your app version, device type and sync state.",
      u"نسخهٔ برنامه، نوع دستگاه و وضعیت همگام‌سازی را هم می‌فرستیم."));
  view_->setText(pick(fa, u"See what's sent", u"ببینید چه فرستاده می‌شود"));
  send_->setText(pick(fa, u"Send", u"ارسال"));
  refreshControls();
}

// Nothing watches kind_ or sending_, so this must be called after a change to either. While
// sending_ is true the chips, the words, the screenshots and the tick box are locked, which keeps
// the request as it was when Send was pressed.
void SupportComposePage::refreshControls() {
  for (SupportKind k : {SupportKind::problem, SupportKind::question, SupportKind::billing, SupportKind::idea}) {
    chips_[int(k)]->setVariant(k == kind_ ? OrvaneButton::Variant::filled : OrvaneButton::Variant::outlined);
    chips_[int(k)]->setEnabled(!sending_);
  }
  text_->setEnabled(!sending_);
  if (shots_) shots_->setFieldEnabled(!sending_);
  details_->setEnabled(!sending_);
  send_->setBusy(sending_);
}

QCoro::Task<> SupportComposePage::showDetails() {
  if (!services_.diagnostics) co_return;
  QPointer<SupportComposePage> self(this);
  // Read afresh on each press, and once more in send, so the sync counts and log lines shown here
  // can differ from the ones that go out later.
  const Json diagnostics = co_await services_.diagnostics(languageCode());
  if (!self) co_return;
  const bool fa = AppDate::isFa(this);
  QPointer<QDialog> dialog = new QDialog(window());
  dialog->setObjectName(QStringLiteral("help.details.dialog"));
  followScreen(dialog, this);
  applyDialogLook(dialog);
  dialog->setWindowTitle(pick(fa, u"App details", u"جزئیات برنامه"));
  auto* v = new QVBoxLayout(dialog);
  auto* title = new ThemedLabel(dialog->windowTitle(), &OrvaneText::title, &OrvaneColors::ink, dialog);
  v->addWidget(title);
  auto* note = new ThemedLabel(
      pick(
          fa, u"Phone numbers and emails are taken out. Nothing about a patient is in it.",
          u"شماره‌های تلفن و ایمیل‌ها حذف می‌شوند. هیچ اطلاعاتی از بیماران در آن نیست."),
      &OrvaneText::body, &OrvaneColors::inkSoft, dialog);
  note->setWordWrap(true);
  v->addWidget(note);
  // One font serves both the filter and the editor; with two different ones drawableIn would keep
  // or drop the wrong characters. The filter touches this display only, not the diagnostics that
  // are sent.
  const QFont mono = OrvaneThemeX::font(this, &OrvaneText::mono);
  auto* text = new QPlainTextEdit(drawableIn(QString::fromStdString(diagnostics.dump(2)), mono), dialog);
  text->setObjectName(QStringLiteral("help.details.text"));
  text->setReadOnly(true);
  // JSON reads left to right in the Persian interface too.
  text->setLayoutDirection(Qt::LeftToRight);
  text->setFont(mono);
  v->addWidget(text, 1);
  auto* close = new OrvaneButton(
      OrvaneButton::Variant::text, pick(fa, u"Close", u"بستن"),
      [dialog] {
        if (dialog) dialog->accept();
      },
      std::nullopt, dialog);
  close->setObjectName(QStringLiteral("help.details.close"));
  v->addWidget(close, 0, Qt::AlignTrailing);
  fitInWindow(dialog, QSize(560, 520));
  // open() returns at once instead of running a nested event loop; the coroutine then waits for
  // the end of the dialog. After that wait it uses nothing of the page, so no further look at self
  // is needed.
  dialog->open();
  co_await dialogEnd(dialog);
  // The dialog is a child of the window and may have been destroyed with it, in which case the
  // QPointer is null. Otherwise it has to be deleted here, as it doesn't delete itself on close.
  if (dialog) dialog->deleteLater();
}

QCoro::Task<> SupportComposePage::send() {
  const bool fa = AppDate::isFa(this);
  // supportMessageBody decides only whether there is anything to send; openTicket below is given
  // the text as typed.
  if (supportMessageBody(words_->text()).isEmpty()) {
    showAppNotice(this, pick(fa, u"Write a few words first.", u"اول چند کلمه بنویسید."));
    co_return;
  }
  // Turns away a second run while the first one waits. Nothing suspends between this check and
  // setting sending_, so two runs cannot both get past it.
  if (sending_) co_return;
  QPointer<SupportComposePage> self(this);
  sending_ = true;
  refreshControls();
  QStringList references;
  // A field that exists implies that services_.screenshots was set, because the constructor makes
  // it only then. With no pictures picked, references stays empty and the upload is skipped.
  if (shots_ && !shots_->shots().isEmpty()) {
    std::optional<QStringList> uploaded = co_await uploadedSupportScreenshots(services_.screenshots, shots_->shots());
    if (!self) co_return;
    // A failed upload arrives as nullopt and not as an exception, so it is handled here, before
    // anything is stored. The words and pictures stay in place for another try.
    if (!uploaded) {
      sending_ = false;
      refreshControls();
      showAppNotice(this, supportUploadFailedNotice(AppDate::isFa(this)));
      co_return;
    }
    references = std::move(*uploaded);
  }
  try {
    // Stays empty when the box is unticked or there is no source, and the ticket is then opened
    // without diagnostics.
    std::optional<Json> diagnostics;
    if (details_->isChecked() && services_.diagnostics) diagnostics = co_await services_.diagnostics(languageCode());
    if (!self) co_return;
    // Kind and words are read only now, after the waits; they are still those of the press because
    // refreshControls locked their controls.
    const SupportTicket ticket = co_await services_.store->openTicket(references, diagnostics, kind_, words_->text());
    if (!self) co_return;
    // Replacing the route may take this page away, so the coroutine ends right after it. sending_
    // is left true on this path, which keeps the form locked meanwhile.
    if (Router* router = RouterView::of(this)) router->replace(supportThreadRoute(ticket.id));
    co_return;
  } catch (const std::exception& e) {
    AppLogger::info(kComposeTag, QStringLiteral("request not saved: ") + errorLogText(e));
  }
  // An exception can also arrive after the page has gone, so self is checked again before the form
  // is unlocked.
  if (!self) co_return;
  sending_ = false;
  refreshControls();
  showAppNotice(
      this, pick(AppDate::isFa(this), u"Couldn't save your message. Try again.", u"پیام ذخیره نشد. دوباره تلاش کنید."));
}

void SupportComposePage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) retext();
}

}  // namespace qiv
