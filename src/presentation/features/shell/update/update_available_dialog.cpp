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
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace qiv {

UpdateAvailableDialog::UpdateAvailableDialog(UpdateManifest manifest, std::optional<QString> runningVersion,
                                             UpdateScreensDeps deps, std::function<void()> later, QWidget* parent)
    : QDialog(parent), manifest_(manifest), running_(std::move(runningVersion)) {
  followScreen(this, parent);
  applyDialogLook(this);
  setModal(true);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 24, 24, 8);
  column->setSpacing(14);
  title_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink, content);
  title_->setObjectName(QStringLiteral("update:title"));
  column->addWidget(title_);
  if (running_) {
    version_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft, content);
    version_->setObjectName(QStringLiteral("update:version"));
    version_->setWordWrap(true);
    column->addWidget(version_);
  }
  notes_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::ink, content);
  notes_->setObjectName(QStringLiteral("update:notes"));
  notes_->setWordWrap(true);
  column->addWidget(notes_);
  flow_ = new UpdateFlow(std::move(manifest), std::move(deps), content);
  column->addWidget(flow_);
  column->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(content);
  scroll->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);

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
  outer->addWidget(scroll);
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
    version_->setText(t.message(AppLocalizations::Message::updateVersionReady, std::nullopt,
                                {{"latest", displayVersion(manifest_.version, persian)},
                                 {"current", displayVersion(*running_, persian)}}));
  // The notes the manifest gives for this language (else the English ones),
  // read in their own direction.
  const QString notes = manifest_.notesFor(t.localeName());
  notes_->setText(notes);
  notes_->setVisible(!notes.trimmed().isEmpty());
  const Qt::LayoutDirection direction = updateNotesDirection(manifest_, t.localeName());
  notes_->setLayoutDirection(direction);
  notes_->setAlignment((direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
                       Qt::AlignTop);
  later_->setText(t.updateLater());
  later_->updateGeometry();
  if (isVisible()) adjustSize();
}

QString UpdateAvailableDialog::versionLine() const { return version_ ? version_->text() : QString(); }

QString UpdateAvailableDialog::notesText() const { return notes_->isHidden() ? QString() : notes_->text(); }

QCoro::Task<> showUpdateAvailableDialog(QWidget* context, UpdateManifest manifest, UpdateScreensDeps deps) {
  UpdateService* service = deps.service;
  std::optional<QString> running = service ? service->knownVersion() : std::nullopt;
  QPointer<UpdateService> guard(service);
  auto* dialog = new UpdateAvailableDialog(
      std::move(manifest), running, deps,
      [guard] {
        if (guard) guard->snooze();
      },
      context ? context->window() : nullptr);
  QPointer<UpdateAvailableDialog> alive(dialog);
  dialog->open();
  if (alive && alive->isVisible()) co_await dialogEnd(alive);
  if (alive) alive->deleteLater();
}

UpdateAutoPrompt::UpdateAutoPrompt(QWidget* child, UpdateScreensDeps deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(child);
  if (deps_.service) connect(deps_.service, &UpdateService::revisionChanged, this, [this] { evaluate(); });
  evaluate();
}

void UpdateAutoPrompt::evaluate() {
  // After the current frame, so that the page under the dialog is drawn.
  QTimer::singleShot(0, this, [this] {
    if (!deps_.service) return;
    if (auto manifest = deps_.service->takeAutoPrompt()) {
      startDetached(showUpdateAvailableDialog(this, std::move(*manifest), deps_), QStringLiteral("Update"),
                    QStringLiteral("Offering the update"));
    }
  });
}

}  // namespace qiv
