#pragma once

#include <QString>

class QObject;
class QWidget;

namespace qiv {

// The patient whose record a page shows, as its title names them, kept on
// the page (kPagePatientName): the dialogs and sheets opened over the page
// name them too. PatientTitle keeps it; a page that names its patient by
// titleNaming itself keeps it through markPagePatient.
inline constexpr const char* kPagePatientName = "qivPagePatientName";
void markPagePatient(QWidget* page, const QString& name);
// The patient of the nearest page under `widget` (itself included), or none.
QString pagePatientOf(const QWidget* widget);
// A dialog opened from a page but made over the app's window takes the
// page's patient so: `context` is the widget it was opened from.
void followPagePatient(QWidget* dialog, const QWidget* context);
// A dialog that names its own patient (one not always the page's: a payment
// taken from the palette) is marked so, and is named by nothing else.
inline constexpr const char* kNamesItsPatient = "qivNamesItsPatient";
// "Record payment" over Sara's ledger reads "Record payment — Sara Ahmadi":
// each window opened over a patient's page (a dialog, a sheet, a question)
// names the patient in its title as the page does, whatever language or
// title it takes later. Installed once on the application.
void nameThePatientInDialogs(QObject* application);

}  // namespace qiv
