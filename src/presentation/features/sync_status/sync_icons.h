#pragma once

#include "uikit/theme/orvane_colors.h"

#include <QColor>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace qiv {

// The line icons of the sync views, painted in code on the kit's 24-unit grid.
enum class SyncIcon {
  cloudSync,
  cloudOff,
  cloudDone,
  cloudUpload,
  syncProblem,
  historyToggleOff,
  sensors,
  accessTime,
  history,
  errorOutline,
  sync,
  contentCopy,
  lockPerson,
  chevronForward
};

void paintSyncIcon(QPainter& p, SyncIcon icon, const QRectF& box, const QColor& color);

// One icon in a colour of the theme; the forward chevron turns with a
// right-to-left layout.
class SyncIconView : public QWidget {
  Q_OBJECT
 public:
  SyncIconView(SyncIcon icon, int size, QColor OrvaneColors::*color, QWidget* parent = nullptr);
  void setIcon(SyncIcon icon);
  void setColorRole(QColor OrvaneColors::*color);
  SyncIcon icon() const { return icon_; }
  QColor OrvaneColors::*colorRole() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SyncIcon icon_;
  QColor OrvaneColors::*color_;
};

}  // namespace qiv
