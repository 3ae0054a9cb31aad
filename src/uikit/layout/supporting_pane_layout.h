#pragma once

#include <QColor>
#include <QWidget>
#include <optional>

class QBoxLayout;

namespace qiv {

// Main content with a supporting pane: stacked below 840 px (the pane first
// or last), side by side from 840 px with the pane 340 px wide. Rows follow
// the reading direction, so in a right-to-left interface the first element
// stands at the right.
class SupportingPaneLayout : public QWidget {
  Q_OBJECT
 public:
  SupportingPaneLayout(QWidget* main, QWidget* pane, bool paneFirst, int spacing, int paneWidth = 340,
                       QWidget* parent = nullptr);
  bool sideBySide() const { return sideBySide_; }
  QWidget* main() const { return main_; }
  QWidget* pane() const { return pane_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrange(bool sideBySide);
  QWidget* main_;
  QWidget* pane_;
  bool paneFirst_;
  int spacing_;
  int paneWidth_;
  bool sideBySide_ = false;
  QBoxLayout* box_;
};

// Insets its child at the bottom by the system's bottom inset and paints the
// whole bar, inset included, in the background colour when one is given.
class BottomSafeBar : public QWidget {
  Q_OBJECT
 public:
  explicit BottomSafeBar(QWidget* child, std::optional<QColor> background = std::nullopt, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<QColor> background_;
};

}  // namespace qiv
