#pragma once

#include "core/errors/app_exception.h"
#include "core/utils/date_time.h"
#include "core/utils/value_watch.h"
#include "domain/entities/inventory_item.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace qiv {

// The case a user acts on is gone (deleted here or on another device).
class LabCaseGone : public AppException {
 public:
  LabCaseGone() : AppException(QStringLiteral("LabCaseGone")) {}
};

// The clinic's lab cases. Every write needs the lab work right; a lab
// technician moves cases along but neither adds, deletes nor restores one.
// A missing or deleted case is answered by the results, not by exceptions.
class LabCaseRepository {
 public:
  virtual ~LabCaseRepository() = default;

  // A new case, or the changed fields of a live one; a deleted case stays as it is.
  virtual QCoro::Task<> saveLabCase(LabCase labCase) = 0;
  // An editor's save of `edited`, made from `shown` (the case as the editor
  // showed it): only the fields the member changed land over the case as
  // stored when the write commits. False when the case is missing or deleted.
  virtual QCoro::Task<bool> saveLabCaseEdit(LabCase edited, LabCase shown) = 0;
  // False when the case is missing or deleted.
  virtual QCoro::Task<bool> updateStatus(QString id, QString status) = 0;
  // Moves the case from `from` to `to` only while it still holds `from`; the
  // status stored afterwards, or none when the case is missing or deleted.
  virtual QCoro::Task<std::optional<QString>> updateStatusFrom(QString id, QString from, QString to) = 0;
  // True when a live case is now marked deleted.
  virtual QCoro::Task<bool> deleteLabCase(QString id) = 0;
  // False only when the case is missing.
  virtual QCoro::Task<bool> restoreLabCase(QString id) = 0;
  // The live cases that are not done, in work-queue order.
  virtual std::unique_ptr<ValueWatch<QList<LabCase>>> watchActiveLabCases() = 0;
  // The live done cases written at or after `since`, newest write first.
  virtual std::unique_ptr<ValueWatch<QList<LabCase>>> watchFinishedLabCases(DateTime since) = 0;
  // The patient's live cases, newest sent first.
  virtual QCoro::Task<QList<LabCase>> getLabCasesForPatient(QString patientId) = 0;
};

}  // namespace qiv
