#pragma once

#include "core/utils/date_time.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace qiv {

class Database;

// Whether any live line of the patient's live plans was completed on the
// clinic day (from its start to the next day's start).
QCoro::Task<bool> planLineCompletedOn(Database& db, QString patientId, DateTime day);

}  // namespace qiv
