#pragma once

#include <QString>

class QWidget;

namespace qiv {

// Patient mode starts only where staff can end it: with the clinic's staff
// exit code set. Without one the opener says so, and a member who cannot set
// it is told who can.
bool patientModeMayStart(QWidget* from, bool clinicHasExitCode, bool maySetExitCode);

// Why patient mode cannot start without the code.
QString noExitCodeText(bool fa);
// Who sets the code, for a member without the right to.
QString whoSetsExitCodeText(bool fa);

}  // namespace qiv
