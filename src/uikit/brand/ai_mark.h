#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

namespace qiv {

// The sparkle that flags text written by AI, with its text as tooltip and as
// what screen readers say; in the theme's primary colour unless given one.
class AiMark : public QWidget {
  Q_OBJECT
 public:
  AiMark(const QString& tooltip, int iconSize, std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);
  int iconSize() const { return iconSize_; }
  QColor shownColor() const;
  QSize sizeHint() const override { return {iconSize_, iconSize_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int iconSize_;
  std::optional<QColor> color_;
};

}  // namespace qiv
