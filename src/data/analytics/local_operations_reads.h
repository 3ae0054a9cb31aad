#pragma once

// What the operations service's readers share: the instant a read takes, day
// arithmetic, and patients' rows read among a list of ids.

#include "data/analytics/operations_service.h"
#include "data/local/result_row.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace qiv {

class Connection;

// An instant, as every read takes it: the clinic's wall clock here would be
// turned into the clinic's zone a second time.
DateTime resolveNow(const OperationsService::Now& now);

// The calendar date `days` after a day.
DateTime daysAfter(const DateTime& day, int days);

// Patients' rows among `ids`, slice by slice; `columns` follow the id.
void eachPatientAmong(Connection& c, const QStringList& ids, const QString& columns, const QString& where,
                      const std::function<void(const ResultRow&)>& onRow);

}  // namespace qiv
