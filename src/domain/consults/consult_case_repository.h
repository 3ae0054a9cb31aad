#pragma once

#include "core/utils/value_watch.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/entities/consult_case.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace qiv {

// The AI consult cases of the clinic's patients, kept offline first and
// synced whole. Writes need the chart write right for the case's patient.
template <typename Case>
class ConsultCaseRepository {
 public:
  virtual ~ConsultCaseRepository() = default;

  // The live case (not deleted), or none.
  virtual QCoro::Task<std::optional<Case>> getCase(QString id) = 0;
  // The patient's live cases, newest first.
  virtual QCoro::Task<QList<Case>> getCasesForPatient(QString patientId) = 0;
  virtual std::unique_ptr<ValueWatch<Watched<Case>>> watchCasesForPatient(QString patientId) = 0;
  // The 50 newest live cases of all patients.
  virtual QCoro::Task<QList<Case>> getRecentCases() = 0;
  // Soft delete, queued; the case's pictures kept on this device go with it.
  // Nothing for a case that is missing or deleted already.
  virtual QCoro::Task<> deleteCase(QString id) = 0;
};

class PathologyRepository : public ConsultCaseRepository<PathologyCase> {
 public:
  static constexpr const char* kRemoteTable = "pathology_cases";
};

class EtiologyRepository : public ConsultCaseRepository<EtiologyCase> {
 public:
  static constexpr const char* kRemoteTable = "etiology_cases";
};

}  // namespace qiv
