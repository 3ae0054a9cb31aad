/*
 * Shows the running version and a button that asks the update service for a newer one. The
 * constructor builds both widgets, writes their words and starts a detached read of the version.
 * relabel() turns version_ and the current language into the texts, so it runs again after the
 * version arrives and on a locale change. Both coroutines guard the tile with a QPointer across
 * their first await and leave its members alone when it was deleted meanwhile.
 */
#include "presentation/features/shell/update/app_update_tile.h"

#include "core/utils/detached_task.h"
#include "l10n/app_localizations.h"
#include "presentation/features/shell/update/update_available_dialog.h"
#include "presentation/features/shell/update/update_format.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"

#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace qiv {

namespace {
const QString kAppUpdateTileTag = QStringLiteral("Update");
}

AppUpdateTile::AppUpdateTile(UpdateScreensDeps deps, QWidget* parent)
    : QWidget(parent),
      deps_(std::move(deps)),
      line_(new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft, this)),
      check_(new SecondaryButton(
          QString(), [this] { check(); }, AppIconKind::refresh, this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(line_);
  column->addWidget(check_, 0, Qt::AlignLeading);
  relabel();
  startDetached(loadVersion(), kAppUpdateTileTag, QStringLiteral("Reading the running version"));
}

QCoro::Task<> AppUpdateTile::loadVersion() {
  if (!deps_.service) co_return;
  QPointer<AppUpdateTile> self(this);
  std::optional<QString> version = co_await deps_.service->appVersion();
  if (!self) co_return;
  version_ = version;
  versionKnown_ = true;
  relabel();
}

QString AppUpdateTile::versionLine() const { return line_->text(); }

void AppUpdateTile::check() {
  // The flag is set inside runCheck(), so a second call during a running check starts nothing.
  if (checking_) return;
  startDetached(runCheck(), kAppUpdateTileTag, QStringLiteral("Checking for updates"));
}

QCoro::Task<> AppUpdateTile::runCheck() {
  if (!deps_.service) co_return;
  QPointer<AppUpdateTile> self(this);
  checking_ = true;
  check_->setBusy(true);
  UpdateService* service = deps_.service;
  const UpdateCheckOutcome outcome = co_await service->check();
  if (!self) co_return;
  checking_ = false;
  check_->setBusy(false);
  const auto& t = AppLocalizations::of(this);
  switch (outcome) {
    case UpdateCheckOutcome::failed: showAppNotice(this, t.updateCheckFailed()); break;
    case UpdateCheckOutcome::upToDate: showAppNotice(this, t.updateUpToDate()); break;
    case UpdateCheckOutcome::available:
    case UpdateCheckOutcome::required:
      // The status is read after the check, so either outcome opens the dialog unless the service
      // holds the update as required. By now checking_ is false again: the button does not stay
      // busy while the dialog is open.
      if (service->status() != UpdateStatus::required) {
        if (auto manifest = service->latest()) co_await showUpdateAvailableDialog(this, *manifest, deps_);
      }
      break;
  }
}

void AppUpdateTile::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) relabel();
  QWidget::changeEvent(event);
}

void AppUpdateTile::relabel() {
  const auto& t = AppLocalizations::of(this);
  // The dash stands until a version is read, and stays when the service gives none.
  line_->setText(version_ ? t.message(AppLocalizations::Message::updateVersionLine, std::nullopt,
                                      {{"version", displayVersion(*version_, t.isPersian())}})
                          : QStringLiteral("—"));
  check_->setText(t.updateCheck());
  check_->updateGeometry();
}

}  // namespace qiv
