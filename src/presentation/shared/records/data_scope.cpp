/*
 * Takes the user id from the shared clinic session, ignoring the widget.
 */
#include "presentation/shared/records/data_scope.h"

#include "data/session/clinic_session.h"

namespace qiv {

QString DataScope::userOf(const QWidget*) { return ClinicSession::instance().userId.value_or(QString()); }

}  // namespace qiv
