#pragma once

#include "data/sync/sync_timers.h"
#include "presentation/features/sync_status/sync_indicator.h"

#include <QAbstractButton>
#include <functional>
#include <memory>

namespace qiv {

class SyncIconView;

// The always-visible sync button of the shell's bars: the settled headline's
// icon and short label in its colour, its full label as the tooltip. It
// steps aside while a banner (other than the clock skew one) says it louder,
// and a click opens the status sheet. Where it sits belongs to the shell.
class SyncStatusButton : public QAbstractButton {
  Q_OBJECT
 public:
  SyncStatusButton(SyncStatus* status, std::function<void()> openSheet, std::shared_ptr<SyncTimers> timers = {},
                   QWidget* parent = nullptr);

  SyncIndicator& indicator() const { return *indicator_; }
  SyncHeadline shownHeadline() const { return indicator_->view().headline; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void render(const SyncIndicatorView& view);

  SyncIndicator* indicator_;
  SyncIconView* icon_;
};

}  // namespace qiv
