#pragma once

#include "uikit/icons/app_icon.h"

#include <QWidget>
#include <functional>
#include <optional>

namespace qiv {

class DirectedText;

// The frame of a form field around any content: the filled rounded box with
// its label (floating on the border when the field holds a value, resting
// inside when empty), a prefix icon, an optional suffix icon, and the error
// line under it. Tappable when given an action.
class FieldFrame : public QWidget {
  Q_OBJECT
 public:
  FieldFrame(QWidget* content, const QString& label, std::optional<AppIconKind> prefix,
             std::optional<AppIconKind> suffix = std::nullopt, QWidget* parent = nullptr);
  void setError(const std::optional<QString>& error, int maxLines);
  QString error() const { return error_.value_or(QString()); }
  int errorLines() const;
  void setEmpty(bool empty);
  bool labelFloats() const { return !empty_; }
  void setFieldEnabled(bool enabled);
  bool fieldEnabled() const { return enabled_; }
  void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }
  QWidget* content() const { return content_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QRect boxRect() const;
  QWidget* content_;
  QString label_;
  std::optional<AppIconKind> prefix_;
  std::optional<AppIconKind> suffix_;
  std::optional<QString> error_;
  DirectedText* errorText_;
  bool empty_ = true;
  bool enabled_ = true;
  std::function<void()> onTap_;
};

}  // namespace qiv
