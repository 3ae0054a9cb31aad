#pragma once

#include "core/utils/value_watch.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/consults/consult_case_input.h"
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
  // Soft delete, queued; the case's pictures kept on this device go with it
  // and the clinic's storage is asked to remove its uploaded ones.
  // Nothing for a case that is missing or deleted already.
  virtual QCoro::Task<> deleteCase(QString id) = 0;
  // Uploads the pictures of the clinic's cases kept on this device while
  // their upload waited; answers how many now hold their URL. One pass at a
  // time: a second call meanwhile answers 0.
  virtual QCoro::Task<int> retryPendingImageUploads() = 0;
  // Whether a picture of the case had that local path and now holds the URL.
  virtual QCoro::Task<bool> saveImageUrl(QString caseId, QString path, QString url) = 0;
};

class PathologyRepository : public ConsultCaseRepository<PathologyCase> {
 public:
  static constexpr const char* kRemoteTable = "pathology_cases";
  // Asks the clinic's model twice and stores the case with its pictures.
  virtual QCoro::Task<PathologyCase> submitCase(PathologyCaseInput input) = 0;
};

class EtiologyRepository : public ConsultCaseRepository<EtiologyCase> {
 public:
  static constexpr const char* kRemoteTable = "etiology_cases";
  // Asks the clinic's model once and stores the case with its pictures.
  virtual QCoro::Task<EtiologyCase> submitCase(EtiologyCaseInput input) = 0;
};

// The entry point of a submission for any caller.
template <typename Repository, typename Input>
class SubmitConsultCaseUseCase {
 public:
  explicit SubmitConsultCaseUseCase(Repository& repository) : repository_(repository) {}
  auto call(Input input) { return repository_.submitCase(std::move(input)); }

 private:
  Repository& repository_;
};
using SubmitPathologyCaseUseCase = SubmitConsultCaseUseCase<PathologyRepository, PathologyCaseInput>;
using SubmitEtiologyCaseUseCase = SubmitConsultCaseUseCase<EtiologyRepository, EtiologyCaseInput>;

}  // namespace qiv
