#pragma once

#include "core/utils/date_time.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace qiv {

class Connection;
class Database;

// When the clinic first really wrapped up a visit: the earliest time of a
// live visit record that is signed, has a narrative, or has a live narrative
// note with text. None before the first one.
std::optional<DateTime> firstRecordedAtWith(Connection& connection);
QCoro::Task<std::optional<DateTime>> firstRecordedAtIn(Database& database);

}  // namespace qiv
