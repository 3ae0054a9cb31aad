/*
 * Turns an edit field left-to-right or right-to-left to suit its text, by running follow() at
 * construction and on each change its controller signals.
 */
#include "presentation/features/prescription/rx_auto_direction_field.h"

#include "domain/prescriptions/rx_document_lines.h"
#include "uikit/fields/text_editing_controller.h"

namespace qiv {

RxAutoDirectionField::RxAutoDirectionField(TextEditingController* controller, AppTextFieldOptions options,
                                           QWidget* parent)
    : AppTextField(controller, std::move(options), parent) {
  if (controller) connect(controller, &TextEditingController::changed, this, &RxAutoDirectionField::follow);
  // The controller may already hold text, which raises no change signal here.
  follow();
}

Qt::LayoutDirection RxAutoDirectionField::writingDirection() const { return editor()->layoutDirection(); }

void RxAutoDirectionField::follow() {
  const QString text = controller() ? controller()->text() : QString();
  const auto own = rxTextDirection(text);
  QWidget* field = editor();
  // Without a direction of its own, the editor goes back to inheriting its parent's.
  if (own) field->setLayoutDirection(*own);
  else field->unsetLayoutDirection();
}

}  // namespace qiv
