#pragma once

#include "presentation/features/sync_status/sync_status_sheet.h"

#include <QPointer>
#include <functional>

class QWidget;

namespace qiv {

class SyncEngine;
class SyncProgressOverlay;
class SyncStatusButton;

// What the shell uses of the sync status views: the overlay it wraps the
// routed pages in, the sync button of its bars (the shell decides where it
// sits), and opening the status sheet. Built by the composition root with the
// engine (none: the app-wide status, no actions) and the discard right.
class SyncStatusViews {
 public:
  using EngineOf = std::function<SyncEngine*()>;

  // `mayDiscardOthers`: the signed-in member holds the manager/owner right;
  // it is handed to the engine, which checks every discard with it.
  using OpenHelpGuide = std::function<void(QWidget* from, QString guideId)>;

  // `openHelpGuide`: the help library's guide sheet; none: the sheet says help is not available.
  SyncStatusViews(EngineOf engine, std::function<bool()> mayDiscardOthers, OpenHelpGuide openHelpGuide = {});

  SyncSheetServices sheetServices() const;
  // Opens the sheet above `from`'s window; returns at once.
  void openSheet(QWidget* from) const;
  SyncStatusButton* makeButton(QWidget* parent) const;
  SyncProgressOverlay* wrap(QWidget* pages, QWidget* parent = nullptr) const;

 private:
  SyncStatus* status() const;

  EngineOf engine_;
  OpenHelpGuide openHelpGuide_;
};

}  // namespace qiv
