#pragma once

#include "uikit/icons/app_icon.h"

#include <QWidget>
#include <functional>

namespace qiv {

class AppCard;

// A bordered tile: the icon in a brand-washed badge at the top, the title
// (at most two lines) at the bottom; the whole tile is one button.
class ActionTile : public QWidget {
  Q_OBJECT
 public:
  ActionTile(AppIconKind icon, const QString& title, std::function<void()> onTap, QWidget* parent = nullptr);
  AppCard* card() const { return card_; }

 private:
  AppCard* card_;
};

// The repeat icon with "Part of a recurring series" as tooltip; nothing at
// all (no space taken) for an appointment outside any series.
class RecurringBadge : public QWidget {
  Q_OBJECT
 public:
  explicit RecurringBadge(const std::optional<QString>& seriesId, int iconSize = 14, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool inSeries_;
  int iconSize_;
};

}  // namespace qiv
