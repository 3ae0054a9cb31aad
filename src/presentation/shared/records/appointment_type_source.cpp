/*
 * Resolves the stored overrides over the built-in appointment types, as a live watch or a single
 * read, and resolves an empty list for the built-ins alone; all three go through
 * resolveAppointmentTypes.
 */
#include "presentation/shared/records/appointment_type_source.h"

#include "core/di/service_registry.h"
#include "data/appointments/appointment_type_repository.h"
#include "domain/appointments/appointment_types.h"

namespace qiv {

std::unique_ptr<ValueWatch<QList<AppointmentType>>> AppointmentTypeSource::watch() {
  return ValueWatch<QList<AppointmentType>>::mapped(sl().get<AppointmentTypeRepository>().watchOverrides(),
                                                    &resolveAppointmentTypes);
}

QCoro::Task<QList<AppointmentType>> AppointmentTypeSource::load() {
  const QList<AppointmentType> rows = co_await sl().get<AppointmentTypeRepository>().getOverrides();
  co_return resolveAppointmentTypes(rows);
}

const QList<AppointmentType>& AppointmentTypeSource::library() {
  // Built on the first call and kept, so the returned reference stays valid.
  static const QList<AppointmentType> resolved = resolveAppointmentTypes({});
  return resolved;
}

}  // namespace qiv
