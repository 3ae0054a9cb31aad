/*
 * Stacks three panes: a spinner, a failure pane and the content that the caller's build function
 * makes from the library. reload() shows the spinner and starts run(), which either turns to the
 * failure pane or stores the library, calls rebuild() and emits loaded(). A language change
 * rewrites the failure texts and, if the frame was told to, builds the content again.
 */
#include "presentation/features/help/help_library_frame.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "domain/help/help_library.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"

#include <QEvent>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qiv {

QString helpRichText(const QString& line) {
  QString html;
  for (const auto& [bold, run] : helpSpans(line)) {
    const QString escaped = run.toHtmlEscaped();
    html += bold ? QStringLiteral("<span style=\"font-weight:700\">") + escaped + QStringLiteral("</span>") : escaped;
  }
  return html;
}

HelpLibraryFrame::HelpLibraryFrame(std::function<QCoro::Task<std::shared_ptr<const HelpLibrary>>()> load, Build build,
                                   QWidget* parent)
    : QWidget(parent), load_(std::move(load)), build_(std::move(build)) {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(this);
  v->addWidget(stack_);
  stack_->addWidget(spinnerPane());
  failure_ = new QWidget(stack_);
  auto* f = new QVBoxLayout(failure_);
  f->addStretch(1);
  message_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft, failure_);
  message_->setObjectName(QStringLiteral("help.library.failed"));
  message_->setWordWrap(true);
  message_->setAlignment(Qt::AlignCenter);
  message_->setTextFormat(Qt::PlainText);
  f->addWidget(message_);
  retry_ = new OrvaneButton(
      OrvaneButton::Variant::tonal, QString(), [this] { reload(); }, AppIconKind::refresh, failure_);
  retry_->setObjectName(QStringLiteral("help.library.retry"));
  f->addWidget(retry_, 0, Qt::AlignHCenter);
  f->addStretch(1);
  stack_->addWidget(failure_);
  retext();
  reload();
}

HelpLibraryFrame::~HelpLibraryFrame() = default;

bool HelpLibraryFrame::failed() const { return stack_->currentWidget() == failure_; }

void HelpLibraryFrame::rebuild() {
  // rebuild() is public and may come before a load has finished; there is nothing to build from
  // yet.
  if (!library_) return;
  if (content_) {
    // The old content leaves the stack at once but is deleted later, so a handler inside it can
    // call rebuild() and still return.
    stack_->removeWidget(content_);
    content_->deleteLater();
  }
  builtFa_ = AppDate::isFa(this);
  content_ = build_ ? build_(this, library_) : nullptr;
  if (!content_) return;
  stack_->addWidget(content_);
  stack_->setCurrentWidget(content_);
}

void HelpLibraryFrame::reload() {
  // Index 0 is the spinner: it was added first, and the failure pane and content are added behind
  // it.
  stack_->setCurrentIndex(0);
  startDetached(run(), QStringLiteral("Help"), QStringLiteral("load the help library"));
}

QCoro::Task<> HelpLibraryFrame::run() {
  // The frame may be destroyed while the load is awaited, so this pointer is tested before a
  // member is touched again.
  QPointer<HelpLibraryFrame> self(this);
  std::shared_ptr<const HelpLibrary> library;
  try {
    library = co_await load_();
  } catch (const std::exception& e) {
    // A throw leaves `library` null, so it ends in the same failure pane as a load that answers
    // null.
    AppLogger::info(QStringLiteral("Help"), QStringLiteral("help library not read: ") + e.what());
  }
  if (!self) co_return;
  if (!library) {
    stack_->setCurrentWidget(failure_);
    co_return;
  }
  library_ = std::move(library);
  rebuild();
  Q_EMIT loaded();
}

void HelpLibraryFrame::retext() {
  const bool fa = AppDate::isFa(this);
  message_->setText(pick(
      fa, u"The help articles couldn't be opened. Try again, or reinstall Qiv if it keeps happening.",
      u"مقاله‌های راهنما باز نشد. دوباره تلاش کنید؛ اگر باز هم نشد، قیو را دوباره نصب کنید."));
  retry_->setText(pick(fa, u"Retry", u"تلاش دوباره"));
}

void HelpLibraryFrame::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::LanguageChange && event->type() != QEvent::LocaleChange) return;
  retext();
  // Language and locale events can both arrive for one switch; comparing with builtFa_ builds the
  // content once.
  if (rebuildOnLanguage_ && library_ && AppDate::isFa(this) != builtFa_) rebuild();
}

}  // namespace qiv
