#pragma once

#include "core/utils/value_watch.h"
#include "domain/entities/appointment.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <memory>

namespace qiv {

// The clinic's visit types as screens show them: the stored rows of the
// registry's appointment type repository resolved over the built-in library.
class AppointmentTypeSource {
 public:
  // The resolved list once the rows are first read, and again after every
  // change of them. The caller owns the watch.
  static std::unique_ptr<ValueWatch<QList<AppointmentType>>> watch();
  // The resolved list once.
  static QCoro::Task<QList<AppointmentType>> load();
  // The built-in types alone, without any clinic edit; the same list for the
  // whole process.
  static const QList<AppointmentType>& library();
};

}  // namespace qiv
