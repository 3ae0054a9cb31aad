#pragma once

#include "uikit/fields/app_text_field.h"

namespace qiv {

// A text field whose writing direction follows what is typed in it: the
// direction of its first strong letter, else the interface's. One line
// unless `maxLines` is more.
class RxAutoDirectionField : public AppTextField {
  Q_OBJECT
 public:
  RxAutoDirectionField(TextEditingController* controller, AppTextFieldOptions options, QWidget* parent = nullptr);
  // The direction the editor writes in now.
  Qt::LayoutDirection writingDirection() const;

 private:
  void follow();
};

}  // namespace qiv
