#pragma once

#include "domain/prescriptions/rx_patient_safety.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <vector>

namespace qiv {

struct Interview;
struct InterviewItem;
class InterviewRepository;
class IntakeFormRepository;

// What a patient told in pre-visit interviews that the record does not hold
// yet, for the safety check. The interview store provides it; a build
// without one registers the not-yet form, whose reads fail with
// NotAvailableYetException: the check then has no told facts, and the safety
// strip says interview answers are not available on this device.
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

// The told facts read from the patient's interviews, their items and the
// intake forms; any failed read fails the whole, so the picture says its
// records were not all read.
class RxInterviewFactsStore : public RxInterviewFacts {
 public:
  RxInterviewFactsStore(InterviewRepository& interviews, IntakeFormRepository& intakes);
  bool available() const override { return true; }
  QCoro::Task<std::vector<ToldSafety>> toldBeyond(QString patientId, bool fa, RxPatientSafety file) override;

 private:
  InterviewRepository& interviews_;
  IntakeFormRepository& intakes_;
};

// The live facts the patient (not the dentist, not the record) told in
// interviews that are not erased, not filed into the record and not yet said
// by `file`. Lasting facts (allergies, conditions) count whenever told;
// current medicines and pregnancy only when told after the intake forms last
// changed that answer. One entry per thing told, the latest.
std::vector<ToldSafety> toldSafety(bool fa, const RxPatientSafety& file, const QList<IntakeForm>& forms,
                                   const std::vector<Interview>& interviews, const std::vector<InterviewItem>& items);

}  // namespace qiv
