#pragma once

#include "presentation/features/navigation/account_menu.h"
#include "uikit/icons/app_icon.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPainter;

namespace qiv {

// A round 38 px icon button on the surface colour with a hairline ring; with
// a count it keeps the width of the widest badge ("99+") so the row does not
// move as the count changes, and shows the count in a warning-orange pill
// from 21 px after its leading edge.
class RoundIconButton : public QAbstractButton {
  Q_OBJECT
 public:
  RoundIconButton(AppIconKind icon, QWidget* parent = nullptr);
  // None: no badge and no reserved width.
  void setCount(std::optional<int> count);
  void setDot(bool dot);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The pictogram in the circle.
  virtual void paintIcon(QPainter& p, const QRectF& box, const QColor& color) const;

 private:
  int widestBadge() const;

  AppIconKind icon_;
  std::optional<int> count_;
  bool dot_ = false;
};

struct TopBarOptions {
  QString subtitle;
  std::function<void()> onSearch;
  // None: no bell.
  std::function<void()> onBell;
  int unread = 0;
  std::function<QWidget*(QWidget* parent)> syncButton;
  AccountMenuOptions account;
};

// The header of the phone home pages: brand mark, a line of context, and the
// round buttons for sync, search, alerts and the account menu.
class TopBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 64;

  explicit TopBar(TopBarOptions options, QWidget* parent = nullptr);
  void setUnread(int unread);
  void setSubtitle(const QString& subtitle);
  RoundIconButton* bell() const { return bell_; }
  RoundIconButton* search() const { return search_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* subtitle_;
  RoundIconButton* search_;
  RoundIconButton* bell_ = nullptr;
};

}  // namespace qiv
