/*
 * Connects the sync engine to the widgets that show its state. The button and the banner follow
 * one app-wide status, and a click on either leads through openSheet, which collects fresh
 * services and starts the sheet as a detached task.
 */
#include "presentation/features/sync_status/sync_status_views.h"

#include "core/utils/detached_task.h"
#include "data/sync/sync_engine.h"
#include "presentation/features/sync_status/sync_progress_overlay.h"
#include "presentation/features/sync_status/sync_status_button.h"

namespace qiv {

SyncStatusViews::SyncStatusViews(EngineOf engine, std::function<bool()> mayDiscardOthers, OpenHelpGuide openHelpGuide)
    : engine_(std::move(engine)), openHelpGuide_(std::move(openHelpGuide)) {
  // Reads engine_, as the parameter has been moved from. The callback is set only if the engine
  // already exists at this point.
  if (SyncEngine* e = engine_ ? engine_() : nullptr) e->setMayDiscardOthers(std::move(mayDiscardOthers));
}

SyncSheetServices SyncStatusViews::sheetServices() const {
  SyncSheetServices s = SyncSheetServices::of(engine_ ? engine_() : nullptr);
  s.openHelpGuide = openHelpGuide_;
  return s;
}

SyncStatus* SyncStatusViews::status() const {
  // The banner and the bars follow the app-wide status, which the started engine mirrors.
  return &SyncEngine::globalStatus();
}

void SyncStatusViews::openSheet(QWidget* from) const {
  if (!from) return;
  startDetached(showSyncStatusSheet(from->window(), sheetServices(), from), QStringLiteral("SyncStatus"),
                QStringLiteral("open the status sheet"));
}

SyncStatusButton* SyncStatusViews::makeButton(QWidget* parent) const {
  auto* button = new SyncStatusButton(status(), {}, {}, parent);
  QPointer<SyncStatusButton> guard(button);
  // The lambda holds this, so these views must outlive the button; the guard turns null with the
  // button, which openSheet accepts.
  QObject::connect(button, &QAbstractButton::clicked, button, [this, guard] { openSheet(guard); });
  return button;
}

SyncProgressOverlay* SyncStatusViews::wrap(QWidget* pages, QWidget* parent) const {
  auto* overlay = new SyncProgressOverlay(pages, status(), {}, {}, parent);
  QPointer<SyncProgressOverlay> guard(overlay);
  QObject::connect(overlay->banner(), &SyncBanner::clicked, overlay, [this, guard] { openSheet(guard); });
  return overlay;
}

}  // namespace qiv
