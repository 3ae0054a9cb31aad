#pragma once

#include "uikit/icons/app_icon.h"

#include <QMargins>
#include <QWidget>
#include <functional>

namespace qiv {

class AppCard;
class InkRipple;

// Leading element, title (optionally a name laid out in its own direction)
// with an optional subtitle under it, trailing element; tappable with an action.
class ListRow : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QWidget* leading = nullptr;
    QString title{};
    bool titleIsName = false;
    int titleMaxLines = 1;
    QWidget* subtitle = nullptr;
    QWidget* trailing = nullptr;
    std::function<void()> onTap{};
    QMargins inset{16, 16, 16, 16};
  };
  explicit ListRow(Options options, QWidget* parent = nullptr);
  QWidget* titleWidget() const { return title_; }
  bool tappable() const { return bool(onTap_); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QWidget* title_ = nullptr;
  std::function<void()> onTap_;
  InkRipple* ripple_ = nullptr;
  bool hovered_ = false;
};

// Optional icon, title (page-title role, or title role when compact) with an
// optional subtitle, and a text-button action at the end when both its label
// and its action are given.
class SectionHeader : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString title{};
    QString subtitle{};
    std::optional<AppIconKind> icon{};
    QString actionLabel{};
    std::function<void()> onAction{};
    bool compact = false;
  };
  explicit SectionHeader(Options options, QWidget* parent = nullptr);
  QWidget* actionButton() const { return action_; }

 private:
  QWidget* action_ = nullptr;
};

}  // namespace qiv
