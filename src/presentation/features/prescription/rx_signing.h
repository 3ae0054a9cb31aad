#pragma once

// The rules every prescription screen shares: who may write and sign, whose
// name a script is signed under, how the safety data of a check is read, and
// how the outcome of a write is told to the user.

#include "core/errors/app_error_kind.h"
#include "domain/entities/clinic_member.h"
#include "domain/entities/prescription.h"
#include "domain/prescriptions/rx_patient_safety.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

class QWidget;

namespace qiv {

// What a write of the prescription state holder came to. A refusal says why
// nothing was written; an error is what the store threw.
enum class RxWriteOutcome {
  busy,           // another write of the same prescription runs on this device
  draftGone,      // deleted on another device
  draftChanged,   // its lines or notes changed since the signer looked
  alreadySigned,  // signed, here or elsewhere
  scopeRefused,   // the patient lies outside the member's dentist scope
  writeRefused,   // the member may not write (or sign) prescriptions
};

struct RxWriteResult {
  std::optional<RxWriteOutcome> refused;
  std::exception_ptr error;

  bool stored() const { return !refused && !error; }
  static RxWriteResult ok() { return {}; }
  static RxWriteResult refusedAs(RxWriteOutcome outcome) { return {outcome, nullptr}; }
  static RxWriteResult failed(std::exception_ptr e) { return {std::nullopt, std::move(e)}; }
};

// The signed-in member as the prescription screens see them; the
// composition root fills it from the session, the rights, the providers and
// the clinic settings. An empty function answers as a member with no rights,
// no providers and no clinic doctor would.
struct RxRules {
  // The chart write right for some patients (scope ignored).
  std::function<bool()> chartWrite;
  // The signing right.
  std::function<bool()> sign;
  // The dentist-scope refusal of writing this patient's chart; throws
  // AccessRefused (retryable) when the scope cannot be read.
  std::function<QCoro::Task<std::optional<DoctorScopeRefused>>(QString patientId)> chartScopeRefusal;
  std::function<QString()> userId;
  std::function<std::optional<QString>()> providerId;
  std::function<QStringList()> assignedDoctorIds;
  std::function<QCoro::Task<QList<Provider>>()> providers;
  std::function<QString()> clinicDoctorName;
  // The patient's safety picture read once, every source logged when it fails.
  std::function<QCoro::Task<RxPatientSafety>(QString patientId, bool fa)> safety;

  // None when the member may write prescriptions at all; the refusal otherwise.
  std::optional<RxWriteOutcome> writeBlocker() const;
  bool canWrite() const { return !writeBlocker(); }
  bool canSign() const { return canWrite() && sign && sign(); }
  // None at once for a member who signs; otherwise the chart's scope check.
  QCoro::Task<std::optional<DoctorScopeRefused>> scopeRefusalFor(QString patientId) const;

  QString clinicDoctor() const;
  // The member's own provider name, else that of the one dentist they are
  // linked to; none otherwise.
  QCoro::Task<std::optional<QString>> prefillProviderName() const;
  // The member's own provider name: the prescriber when the signer is a provider.
  QCoro::Task<std::optional<QString>> signerProviderName() const;
  QCoro::Task<std::optional<QString>> providerNameOf(std::optional<QString> providerId) const;
  QCoro::Task<RxPatientSafety> loadSafety(QString patientId, bool fa) const;
};

// The member's own provider id when set, else the one assigned dentist
// (trimmed, blanks dropped, repeats counted once); none otherwise.
std::optional<QString> rxPrefillProviderId(const QStringList& assignedDoctorIds,
                                           const std::optional<QString>& providerId);
// The first of the signer's provider name, the draft's doctor and the
// clinic's doctor that is not blank, trimmed; "" when all are.
QString rxPrescriberFor(const QString& clinicDoctorName, const QString& draftDoctorName,
                        const std::optional<QString>& signerProviderName);
// The lines that carry a name, unchanged.
QList<Medication> rxMedicationsOf(const QString& medicationsJson);

// The words shown for a refusal, in the language.
QString rxWriteOutcomeText(RxWriteOutcome outcome, bool fa);
// Tells the user what a write came to: the success text (when given), a
// refusal's words, nothing for a busy write, the app's error notice for an error.
void reportRxWrite(QWidget* context, const RxWriteResult& result, const std::optional<QString>& success = {});

}  // namespace qiv
