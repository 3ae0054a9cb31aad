#pragma once

#include "uikit/theme/orvane_colors.h"

#include <QWidget>
#include <optional>

class QTimer;

namespace qiv {

struct SyncSnapshot;

// A thin progress bar on a faint track: a share from 0 to 1, or a moving
// segment while the share is unknown. It never takes pointer input.
class SyncProgressLine : public QWidget {
  Q_OBJECT
 public:
  explicit SyncProgressLine(int height, QWidget* parent = nullptr);
  // None: indeterminate.
  void setValue(std::optional<double> value);
  std::optional<double> value() const { return value_; }
  void setTrackShown(bool shown);
  // Paints a still line in the brand colour at this opacity instead of a bar
  // (the flash of a finished sync); none: the bar.
  void setFlash(std::optional<double> opacity);

  // The bar's share for a snapshot: the upload's share while it uploads,
  // else the pull's; unknown when the pull has no share yet, or 0 with no table done.
  static std::optional<double> valueOf(const SyncSnapshot& snapshot);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void animate();
  std::optional<double> value_;
  bool track_ = true;
  std::optional<double> flash_;
  double phase_ = 0;
  QTimer* timer_;
};

}  // namespace qiv
