#pragma once

// Saving the booking form as a user does in the whole app: once its patients
// are read, a press on Save, each question on the way (a time in the past,
// issues, a double booking) answered yes, until the form has closed.

#include "presentation/features/calendar/appointment_form_page.h"
#include "support/app/app_harness.h"
#include "uikit/components/orvane_button.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>

namespace qiv::test {

inline bool saveBookingForm(QPointer<AppointmentFormPage> form) {
  if (!AppHarness::waitUntil([&] { return form && !form->bloc()->state().isLoadingPatients; })) return false;
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);
  return AppHarness::waitUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* d = qobject_cast<QDialog*>(w);
      if (!d || !d->isVisible()) continue;
      for (const char* name : {"booking-past", "booking-issues", "booking-double"})
        if (d->objectName() == QLatin1String(name))
          if (auto* yes = d->findChild<QAbstractButton*>(QStringLiteral("confirm")))
            QTest::mouseClick(yes, Qt::LeftButton);
    }
    return !form || !form->isVisible();
  });
}

}  // namespace qiv::test
