#pragma once

#include "core/utils/value_watch.h"
#include "domain/entities/appointment.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>

namespace qiv {

// The clinic's stored visit types: its edits of library types and its own
// types. Screens never read these rows as they are; they resolve them over
// the library (resolveAppointmentTypes).
class AppointmentTypeRepository {
 public:
  virtual ~AppointmentTypeRepository() = default;

  // The stored rows that are not deleted, by sort order, then English name.
  virtual QCoro::Task<QList<AppointmentType>> getOverrides() = 0;
  // The same rows for one reader: once they are first read, then again after
  // every change of the table, whether written here or pulled by sync.
  virtual std::unique_ptr<ValueWatch<QList<AppointmentType>>> watchOverrides() = 0;
  // Stores the type under its id and queues it for sync.
  virtual QCoro::Task<> saveType(AppointmentType type) = 0;
  // The type editor's save of a type it showed (`opened`): only what the
  // member changed goes over the type as stored now, and a value another
  // device also changed is refused (ChangedElsewhereRefused).
  virtual QCoro::Task<> saveTypeEdit(AppointmentType edited, AppointmentType opened) {
    (void)opened;
    co_await saveType(std::move(edited));
  }
  // Deletes every stored row of the code, so the library entry applies again.
  virtual QCoro::Task<> resetToLibrary(QString code) = 0;
};

}  // namespace qiv
