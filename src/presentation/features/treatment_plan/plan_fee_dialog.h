#pragma once

#include "core/utils/money.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <optional>

namespace qiv {

class AppTextField;
class ThemedLabel;
class OrvaneButton;
class TextEditingController;

// The dialog in which a line's fee is typed, in the clinic's currency: Save
// only while the text is a fee of 0 or more (0: no charge).
class PlanFeeDialog : public QDialog {
  Q_OBJECT
 public:
  PlanFeeDialog(QWidget* context, std::optional<Money> initialFee, std::optional<QString> title,
                std::optional<QString> hint);

  // The fee the text means: a finite number of 0 or more; none otherwise.
  static std::optional<Money> typedFee(const QString& text);

  TextEditingController* text() const { return text_; }
  AppTextField* field() const { return field_; }
  OrvaneButton* saveButton() const { return save_; }
  QString titleText() const { return title_; }
  const std::optional<Money>& result() const { return result_; }
  void save();

 protected:
  // Its texts follow the language it is shown in, also while it is open.
  void changeEvent(QEvent* event) override;

 private:
  void retranslate();
  void refresh();

  TextEditingController* text_;
  AppTextField* field_ = nullptr;
  ThemedLabel* heading_ = nullptr;
  OrvaneButton* cancel_ = nullptr;
  OrvaneButton* save_ = nullptr;
  std::optional<QString> givenTitle_;
  QString title_;
  std::optional<Money> result_;
};

// Opens the dialog over `parent`; the typed fee, none when cancelled.
QCoro::Task<std::optional<Money>> showPlanFeeDialog(QWidget* parent, std::optional<Money> initialFee = {},
                                                    std::optional<QString> title = {},
                                                    std::optional<QString> hint = {});

}  // namespace qiv
