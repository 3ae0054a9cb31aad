#pragma once

#include "uikit/icons/app_icon.h"

#include <QAbstractButton>
#include <optional>

namespace qiv {

// A day shown in the look of an outlined text field: its label, the
// formatted day, an icon at its end and an optional error of up to three
// lines under it. A tap opens whatever picker its owner connects to clicked().
class LabDateField : public QAbstractButton {
  Q_OBJECT
 public:
  LabDateField(AppIconKind icon, QWidget* parent = nullptr);
  void setLabel(const QString& label);
  void setDayText(const QString& text);
  void setError(const std::optional<QString>& error);
  QString label() const { return label_; }
  QString dayText() const { return day_; }
  std::optional<QString> error() const { return error_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {120, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect boxRect() const;
  AppIconKind icon_;
  QString label_;
  QString day_;
  std::optional<QString> error_;
};

}  // namespace qiv
