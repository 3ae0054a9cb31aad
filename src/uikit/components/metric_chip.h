#pragma once

#include "uikit/icons/app_icon.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace qiv {

class GlassSurface;
class DirectedText;

// A key figure on a glass surface: icon and value on one line (the value
// shrunk, never cut, to fit), the label below; highlighted in the amber wash.
class MetricChip : public QWidget {
  Q_OBJECT
 public:
  // A figure is set in the numeric face; a value that is words (such as "Not
  // available") in the body face, which reads as the language's own text.
  enum class ValueKind { figure, text };
  MetricChip(AppIconKind icon, const QString& label, std::optional<QString> value, int width,
             std::function<void()> onTap = {}, bool highlighted = false, QWidget* parent = nullptr);
  QString shownValue() const { return value_; }
  void setValueKind(ValueKind kind);
  ValueKind valueKind() const;
  // The font the value is drawn in before any shrinking.
  QFont valueFont() const;
  // The point size factor the value is drawn at (1 when it fits).
  double valueScale() const;
  GlassSurface* surface() const { return surface_; }
  QWidget* labelWidget() const;

 private:
  class ValueLine;
  QString value_;
  bool highlighted_;
  GlassSurface* surface_;
  ValueLine* line_;
  DirectedText* label_;
};

}  // namespace qiv
