#pragma once

#include "presentation/features/auth/auth_page_services.h"

#include <QCoro/QCoroTask>

class QWidget;

namespace qiv {

struct UnsyncedCounts {
  int changes = 0;
  int files = 0;
};

// Changes not yet uploaded and files that exist only on this device; a
// count that cannot be taken counts 0.
QCoro::Task<UnsyncedCounts> unsyncedOnThisDevice(AuthPageServices services);
// The warning's paragraphs for the counts (empty when both are 0).
QString unsyncedWarningText(bool fa, UnsyncedCounts counts);
// True when the user may be signed out: at once with nothing unsent, else
// after the warning dialog.
QCoro::Task<bool> confirmLogOut(QWidget* page, AuthPageServices services);
// Signs out without asking and goes to "/login" when the page is still shown.
QCoro::Task<> logOutNow(QWidget* page, AuthPageServices services);
// The member's own sign-out: the unsent-changes warning, then every page
// holding typed work asks (a no keeps the member signed in), then out.
QCoro::Task<> logOutFromUi(QWidget* page, AuthPageServices services);

}  // namespace qiv
