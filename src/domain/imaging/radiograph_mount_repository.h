#pragma once

#include "core/utils/value_watch.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/entities/radiograph.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace qiv {

// One mount as a watch delivers it: none once it is deleted or removed, or
// the error that kept it from being read.
struct WatchedMount {
  std::optional<RadiographMount> mount;
  QString error;  // empty when the mount was read
};

// A patient's mounts, written whole and synced with the columns each save
// changed (the server lands only those): a pulled mount waits while a
// change of it made here is still queued, and otherwise the later write
// wins. Every write commits the row, its queued change and its audit entry
// as one unit and checks inside it that the member may change the mount's
// patient's films (AccessRefused).
class RadiographMountRepository {
 public:
  static constexpr const char* kRemoteTable = "radiograph_mounts";
  virtual ~RadiographMountRepository() = default;

  // The mount, or none when it is missing or deleted.
  virtual QCoro::Task<std::optional<RadiographMount>> getMount(QString id) = 0;
  virtual std::unique_ptr<ValueWatch<WatchedMount>> watchMount(QString id) = 0;
  // Live mounts, newest first by creation.
  virtual QCoro::Task<QList<RadiographMount>> getMountsForPatient(QString patientId) = 0;
  virtual std::unique_ptr<ValueWatch<Watched<RadiographMount>>> watchMountsForPatient(QString patientId) = 0;
  // Inserts or replaces the whole mount, live (the member must be allowed to
  // change the films of its patient, and of the one it had before).
  virtual QCoro::Task<> saveMount(RadiographMount mount) = 0;
  // An editor's save of `edited`, made from `opened` (the mount as the editor
  // held it): only what the member changed lands over the mount as stored,
  // so another device's change pulled meanwhile stays.
  virtual QCoro::Task<> saveMountEdit(RadiographMount edited, RadiographMount opened) {
    (void)opened;
    return saveMount(std::move(edited));
  }
  // Soft delete, queued again when deleted already; nothing for an unknown id.
  virtual QCoro::Task<> deleteMount(QString id) = 0;
};

}  // namespace qiv
