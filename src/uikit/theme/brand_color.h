#pragma once

#include <QColor>
#include <QObject>
#include <optional>

namespace qiv {

// The brand colour the themes are tinted with. The clinic configuration
// publishes its colour here; views that build themes rebuild on `changed`.
class ThemeBrand : public QObject {
  Q_OBJECT
 public:
  static ThemeBrand& instance();
  std::optional<QColor> color() const { return color_; }
  int revision() const { return revision_; }
  // Counts a new revision even when the colour is the same (a settings row was applied).
  void publish(std::optional<QColor> color);

 Q_SIGNALS:
  void changed();

 private:
  ThemeBrand() = default;
  std::optional<QColor> color_;
  int revision_ = 0;
};

}  // namespace qiv
