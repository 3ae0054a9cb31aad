#pragma once

// Drives a patient's painted forms list as a person does: a click on a
// card, a click on a filled form's delete button.

#include "presentation/features/forms/patient_forms_page.h"
#include "uikit/lists/record_list_view.h"

#include <QTest>

namespace qiv::test {

// A click in the middle of the card; false when it is not shown.
inline bool tapFormsRow(PatientFormsPage* page, const QString& key) {
  const QRect card = page->rowRect(key);
  if (card.isEmpty()) return false;
  QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, Qt::NoModifier, card.center());
  return true;
}

// A click on the form's delete button; false when the card offers none.
inline bool tapFormsDelete(PatientFormsPage* page, const QString& submissionId) {
  const QRect button = page->deleteRect(submissionId);
  if (button.isEmpty()) return false;
  QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, Qt::NoModifier, button.center());
  return true;
}

}  // namespace qiv::test
