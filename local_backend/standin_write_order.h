#pragma once

#include "core/utils/json.h"

#include <QSet>
#include <QString>
#include <optional>

namespace qiv::local_backend {

// An edit over a stored row that names its "changed_columns" lands only
// those columns, whatever table it is of: the rest it carries (a follow-up's
// or a reminder's whole row, an appointment's or a lab case's identifying
// columns) may be stale on the device that sent it, and would undo what
// another device changed in the meantime. The columns it names; none for any
// other write.
std::optional<QSet<QString>> columnWiseWrite(const Json& row);

// The named columns `write` carries with a value of its writer's row from
// before its change (`bases`) that the stored row no longer holds, nor holds
// the write's value: each with the value stored now.
Json changedOnBothSides(const Json& stored, const Json& write, const Json& bases, const QSet<QString>& named);

// A server stamp as PostgreSQL writes it, to the microsecond.
QString serverStampText(qint64 micros);

}  // namespace qiv::local_backend
