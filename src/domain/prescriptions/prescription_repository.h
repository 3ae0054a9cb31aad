#pragma once

#include "core/errors/app_exception.h"
#include "core/utils/value_watch.h"
#include "domain/entities/prescription.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace qiv {

// A patient's prescriptions in the local store, replicated through sync.
// Each write commits its row, outbox entry and audit entry together. A
// signed prescription is never overwritten, re-signed or deleted: only the
// links of its photos still arrive.
class PrescriptionRepository {
 public:
  static constexpr const char* kRemoteTable = "prescriptions";
  virtual ~PrescriptionRepository() = default;

  // The patient's live prescriptions, newest date first.
  virtual QCoro::Task<QList<Prescription>> getPrescriptionsForPatient(QString patientId) = 0;
  // The same, again after every change of the table.
  virtual std::unique_ptr<ValueWatch<QList<Prescription>>> watchPrescriptionsForPatient(QString patientId) = 0;
  // The live prescription with this id, whoever its patient; none when it is
  // missing or deleted.
  virtual QCoro::Task<std::optional<Prescription>> getPrescriptionById(QString id) = 0;
  // Inserts or replaces the whole row (a deleted one comes back), status
  // normalised; the creator stays the member who first saved it. The member
  // must hold the chart write right (for this patient, within a dentist
  // scope) or the signing right; a signed row needs the signing right. A
  // row never moves to another patient.
  virtual QCoro::Task<> savePrescription(Prescription prescription) = 0;
  // An editor's save of `edited`, made from `opened`, the draft as the editor
  // opened it: only what the member changed lands over the draft as stored
  // now, so what another device changed meanwhile stays. A signing refuses
  // with PrescriptionDraftChangedRefused when another device changed the
  // draft's lines or notes since the editor opened it: the prescriber signs
  // only what was reviewed. Otherwise throws as savePrescription.
  virtual QCoro::Task<> savePrescriptionEdit(Prescription edited, Prescription opened) {
    (void)opened;
    return savePrescription(std::move(edited));
  }
  // Soft delete under the same rights; nothing for an unknown id.
  virtual QCoro::Task<> deletePrescription(QString id) = 0;
  // After a photo's upload: the photo at `localPath` gets its link. Nothing
  // for an unknown or deleted prescription, a photo that is not listed or an
  // empty link.
  virtual QCoro::Task<> saveImageUrl(QString prescriptionId, QString localPath, QString url) = 0;
};

// A write that would change or delete a signed prescription.
class SignedPrescriptionRefused : public AppException {
 public:
  SignedPrescriptionRefused() : AppException(QStringLiteral("a signed prescription is not changed")) {}
};

// A signing from an editor whose draft's lines or notes another device
// changed since the editor opened it.
class PrescriptionDraftChangedRefused : public AppException {
 public:
  PrescriptionDraftChangedRefused()
      : AppException(QStringLiteral("the draft's lines changed since the signer's editor opened it")) {}
};

// A write that would give a stored prescription to another patient.
class PrescriptionPatientChangeRefused : public AppException {
 public:
  PrescriptionPatientChangeRefused() : AppException(QStringLiteral("a prescription stays with its patient")) {}
};

// The clinic's named prescription templates, replicated through sync.
class RxTemplateRepository {
 public:
  static constexpr const char* kRemoteTable = "rx_templates";
  virtual ~RxTemplateRepository() = default;

  // Live templates by name (the store's plain text order).
  virtual QCoro::Task<QList<RxTemplate>> getTemplates() = 0;
  virtual QCoro::Task<> saveTemplate(RxTemplate rxTemplate) = 0;
  // Soft delete; nothing for an unknown id.
  virtual QCoro::Task<> deleteTemplate(QString id) = 0;
};

}  // namespace qiv
