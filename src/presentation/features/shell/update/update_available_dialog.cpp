#include "presentation/features/shell/update/update_available_dialog.h"

#include "core/utils/detached_task.h"
#include "l10n/app_localizations.h"
#include "presentation/features/shell/update/update_format.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/theme/glass_sheet.h"

#include <QEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace qiv {

namespace {

// The release notes' frame: as tall as the notes are at its width, so the
// dialog shows them whole while the screen has the room, and scrolls them
// beyond it. A plain scroll area keeps the size its content first asked for.
class NotesScroll : public QScrollArea {
 public:
  NotesScroll(QWidget* notes, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(notes);
    viewport()->setAutoFillBackground(false);
    notes->setAutoFillBackground(false);
  }
  QSize sizeHint() const override {
    const QWidget* notes = widget();
    const QSize own = notes->sizeHint();
    // Before its first layout its width is not yet known: the notes' own.
    const int w = testAttribute(Qt::WA_Resized) ? width() : own.width();
    return {own.width(), notes->hasHeightForWidth() ? notes->heightForWidth(w) : own.height()};
  }
  // When the screen is short the notes give way first, down to a few lines.
  QSize minimumSizeHint() const override {
    return {0, std::min(sizeHint().height(), 3 * widget()->fontMetrics().lineSpacing())};
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QScrollArea::resizeEvent(event);
    if (event->size().width() != event->oldSize().width()) updateGeometry();
  }
};

}  // namespace

UpdateAvailableDialog::UpdateAvailableDialog(UpdateManifest manifest, std::optional<QString> runningVersion,
                                             UpdateScreensDeps deps, std::function<void()> later, QWidget* parent)
    : QDialog(parent), manifest_(manifest), running_(std::move(runningVersion)) {
  followScreen(this, parent);
  applyDialogLook(this);
  setModal(true);

  title_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink, this);
  title_->setObjectName(QStringLiteral("update:title"));
  if (running_) {
    version_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft, this);
    version_->setObjectName(QStringLiteral("update:version"));
    version_->setWordWrap(true);
  }
  notes_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::ink);
  notes_->setObjectName(QStringLiteral("update:notes"));
  notes_->setWordWrap(true);
  notesScroll_ = new NotesScroll(notes_, this);
  flow_ = new UpdateFlow(std::move(manifest), std::move(deps), this);

  auto* column = new QVBoxLayout;
  column->setContentsMargins(24, 24, 24, 8);
  column->setSpacing(14);
  column->addWidget(title_);
  if (version_) column->addWidget(version_);
  column->addWidget(notesScroll_);
  column->addWidget(flow_);
  column->addStretch(1);

  later_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this, later] {
    if (busy_) return;
    if (later) later();
    done(QDialog::Rejected);
  });
  auto* actions = new QHBoxLayout;
  actions->setContentsMargins(24, 0, 24, 16);
  actions->addStretch(1);
  actions->addWidget(later_);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addLayout(column);
  outer->addLayout(actions);
  setMinimumWidth(420);

  connect(flow_, &UpdateFlow::busyChanged, this, [this](bool busy) {
    busy_ = busy;
    later_->setVisible(!busy);
  });
  connect(flow_, &UpdateFlow::done, this, [this] {
    if (!busy_) done(QDialog::Accepted);
  });
  retranslate();
}

void UpdateAvailableDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The dialog takes its parent's language before its parts are made.
  if (later_ && (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)) retranslate();
}

void UpdateAvailableDialog::retranslate() {
  const auto& t = AppLocalizations::of(this);
  const bool persian = t.isPersian();
  setWindowTitle(t.updateAvailableTitle());
  title_->setText(t.updateAvailableTitle());
  if (version_)
    version_->setText(t.message(
        AppLocalizations::Message::updateVersionReady, std::nullopt,
        {{"latest", displayVersion(manifest_.version, persian)}, {"current", displayVersion(*running_, persian)}}));
  // The notes the manifest gives for this language (else the English ones),
  // read in their own direction.
  const QString notes = manifest_.notesFor(t.localeName());
  notes_->setText(notes);
  notesScroll_->setVisible(!notes.trimmed().isEmpty());
  notesScroll_->updateGeometry();
  const Qt::LayoutDirection direction = updateNotesDirection(manifest_, t.localeName());
  notes_->setLayoutDirection(direction);
  notes_->setAlignment((direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
                       Qt::AlignTop);
  later_->setText(t.updateLater());
  later_->updateGeometry();
  if (isVisible()) adjustSize();
}

QString UpdateAvailableDialog::versionLine() const { return version_ ? version_->text() : QString(); }

QString UpdateAvailableDialog::notesText() const { return notesScroll_->isHidden() ? QString() : notes_->text(); }

bool UpdateAvailableDialog::event(QEvent* event) {
  const bool handled = QDialog::event(event);
  // A part changed its size (the flow's state, its status, the words of a
  // language): the dialog takes the height it now needs at its width.
  if (event->type() == QEvent::LayoutRequest && isVisible()) fitHeight();
  return handled;
}

void UpdateAvailableDialog::fitHeight() {
  QLayout* box = layout();
  const QScreen* shown = screen();
  if (!box || !shown) return;
  int wanted = box->hasHeightForWidth() ? box->totalHeightForWidth(width()) : box->totalSizeHint().height();
  // Within the screen, less the window's frame; the notes scroll beyond that.
  const QRect room = shown->availableGeometry();
  const int frame = frameGeometry().height() - height();
  wanted = std::max(std::min(wanted, room.height() - frame), minimumHeight());
  if (wanted != height()) resize(width(), wanted);
  const int bottom = y() + frame + wanted;
  if (bottom > room.bottom() + 1) move(x(), std::max(room.top(), room.bottom() + 1 - frame - wanted));
}

QCoro::Task<> showUpdateAvailableDialog(QWidget* context, UpdateManifest manifest, UpdateScreensDeps deps) {
  UpdateService* service = deps.service;
  std::optional<QString> running = service ? service->knownVersion() : std::nullopt;
  QPointer<UpdateService> guard(service);
  auto* dialog = new UpdateAvailableDialog(
      std::move(manifest), running, deps,
      [guard] {
        if (guard) guard->snooze();
      },
      // Over the screen it is offered from, whose language it takes: the
      // window around the screens carries none of its own.
      context);
  QPointer<UpdateAvailableDialog> alive(dialog);
  dialog->open();
  if (alive && alive->isVisible()) co_await dialogEnd(alive);
  if (alive) alive->deleteLater();
}

UpdateAutoPrompt::UpdateAutoPrompt(QWidget* child, UpdateScreensDeps deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  if (child) box->addWidget(child);
  // The offer waits until the page is shown in its window (held hidden by a
  // page, the page is the one shown).
  if (QWidget* shown = child ? this : parent) shown->installEventFilter(this);
  if (deps_.service) connect(deps_.service, &UpdateService::revisionChanged, this, [this] { evaluate(); });
  evaluate();
}

bool UpdateAutoPrompt::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && (watched == this || watched == parentWidget())) evaluate();
  return QWidget::eventFilter(watched, event);
}

void UpdateAutoPrompt::evaluate() {
  // After the current frame, so that the page under the dialog is drawn.
  QTimer::singleShot(0, this, [this] {
    if (!deps_.service) return;
    const QWidget* shown = layout()->count() > 0 ? this : parentWidget();
    if (!shown || !shown->isVisible()) return;
    if (auto manifest = deps_.service->takeAutoPrompt()) {
      startDetached(showUpdateAvailableDialog(this, std::move(*manifest), deps_), QStringLiteral("Update"),
                    QStringLiteral("Offering the update"));
    }
  });
}

}  // namespace qiv
