#pragma once

#include <QMargins>
#include <QWidget>

namespace qiv {

// Limits its child to a maximum width (no minimum), wraps it in an optional
// inset, and places it by the alignment within the space it is given.
class AdaptiveContainer : public QWidget {
  Q_OBJECT
 public:
  AdaptiveContainer(QWidget* child, int maxWidth, QMargins inset = {},
                    Qt::Alignment alignment = Qt::AlignTop | Qt::AlignHCenter, QWidget* parent = nullptr);
  QWidget* child() const { return child_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();
  QWidget* child_;
  int maxWidth_;
  QMargins inset_;
  Qt::Alignment alignment_;
};

// Content centred at most `maxWidth` wide.
class ContentWidth : public AdaptiveContainer {
  Q_OBJECT
 public:
  ContentWidth(QWidget* child, int maxWidth, QWidget* parent = nullptr)
      : AdaptiveContainer(child, maxWidth, {}, Qt::AlignCenter, parent) {}
};

}  // namespace qiv
