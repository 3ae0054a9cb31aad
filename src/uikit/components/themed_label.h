#pragma once

#include "uikit/theme/orvane_colors.h"
#include "uikit/theme/orvane_text.h"

#include <QLabel>
#include <optional>

namespace qiv {

// A label drawn in one text role and one design colour of its theme, kept
// current when the theme changes.
class ThemedLabel : public QLabel {
  Q_OBJECT
 public:
  ThemedLabel(const QString& text, OrvaneTextStyle OrvaneText::*role, QColor OrvaneColors::*color,
              QWidget* parent = nullptr);
  void setRole(OrvaneTextStyle OrvaneText::*role);
  void setColorRole(QColor OrvaneColors::*color);
  void setColorOverride(std::optional<QColor> color);
  void setWeightOverride(std::optional<int> weight);
  // A line through the text (a finished task), kept across theme changes.
  void setStrikeOut(bool on);
  // One line ending with an ellipsis where it does not fit (a label that
  // does not wrap); it may then be narrower than its text.
  void setElided(bool on);
  bool elided() const { return elided_; }
  // The text as drawn now, and the direction an elided one is laid out in:
  // its own (by its first strong letter), else the label's.
  QString shownText() const;
  Qt::LayoutDirection shownDirection() const;

  QSize minimumSizeHint() const override;
  QColor shownColor() const;
  OrvaneTextStyle OrvaneText::*role() const { return role_; }

 private:
  void apply();
  OrvaneTextStyle OrvaneText::*role_;
  QColor OrvaneColors::*color_;
  std::optional<QColor> override_;
  std::optional<int> weight_;
  bool strikeOut_ = false;
  bool elided_ = false;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace qiv
