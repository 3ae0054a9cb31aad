/*
 * Makes record ids from Qt's random UUIDs, as hyphenated text.
 */
#include "core/utils/new_uuid.h"

#include <QUuid>

namespace qiv {

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace qiv
