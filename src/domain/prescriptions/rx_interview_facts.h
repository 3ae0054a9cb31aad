#pragma once

#include "domain/prescriptions/rx_patient_safety.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <vector>

namespace qiv {

// What a patient told in pre-visit interviews that the record does not hold
// yet, for the safety check. The interview store provides it; until this
// build registers one, the registry holds the not-yet form, whose reads fail
// with NotAvailableYetException: the check then has no told facts, and the
// safety strip says interview answers are not available on this device.
class RxInterviewFacts {
 public:
  virtual ~RxInterviewFacts() = default;
  virtual bool available() const = 0;
  // The facts that add to `file`, the picture read from the record.
  virtual QCoro::Task<std::vector<ToldSafety>> toldBeyond(QString patientId, bool fa, RxPatientSafety file) = 0;
};

class RxInterviewFactsNotYet : public RxInterviewFacts {
 public:
  bool available() const override { return false; }
  QCoro::Task<std::vector<ToldSafety>> toldBeyond(QString patientId, bool fa, RxPatientSafety file) override;
};

}  // namespace qiv
