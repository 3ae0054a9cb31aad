#pragma once

#include "uikit/fields/app_text_field.h"

#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;

namespace qiv {

class FieldFrame;
class TextEditingController;

// The clinic's currency text: one of nine presets from a drop-down, or
// "Other", which opens a typed field bound to the same controller.
class CurrencySymbolField : public QWidget {
  Q_OBJECT
 public:
  // The value of the Other item: no currency text can equal it.
  static const QString kOtherValue;

  struct Options {
    std::function<void(const QString&)> onChanged{};
    QString label{};
    std::optional<QString> errorText{};
    bool enabled = true;
    std::optional<int> maxLength{};
    CounterBuilder counterBuilder{};
  };
  CurrencySymbolField(TextEditingController* controller, Options options, QWidget* parent = nullptr);

  bool customMode() const;
  QComboBox* list() const { return list_; }
  AppTextField* typedField() const { return typed_; }
  // Picks the item with that value, as the user would.
  void choose(const QString& value);

 private:
  void refresh();
  TextEditingController* controller_;
  Options options_;
  bool custom_ = false;
  FieldFrame* frame_;
  QComboBox* list_;
  AppTextField* typed_ = nullptr;
  bool refreshing_ = false;
};

}  // namespace qiv
