#pragma once

#include "core/utils/value_watch.h"
#include "domain/entities/prescription.h"
#include "presentation/features/prescription/rx_signing.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <exception>
#include <functional>
#include <memory>

namespace qiv {

class PrescriptionRepository;

struct PrescriptionState {
  enum class Phase { initial, loading, loaded, error };
  Phase phase = Phase::initial;
  // Not deleted, newest date first, as the store's watch gives them.
  QList<Prescription> prescriptions;
  // What the watch failed with before any list arrived.
  std::exception_ptr error;

  friend bool operator==(const PrescriptionState& a, const PrescriptionState& b) {
    return a.phase == b.phase && a.prescriptions == b.prescriptions && a.error == b.error;
  }
};

// One patient's prescriptions, watched in the store, and the feature's three
// writes: storing what the editor made, signing a reviewed draft, deleting a
// draft. Each write is checked against the stored row, read by id, right
// before it is made (another device may have deleted, changed or signed it),
// runs at most once at a time per prescription, and asks the member's
// rights; the list on screen changes only through the watch.
class PrescriptionBloc : public QObject {
  Q_OBJECT
 public:
  using Clock = std::function<DateTime()>;
  PrescriptionBloc(PrescriptionRepository& repository, RxRules rules, Clock now = {}, QObject* parent = nullptr);
  ~PrescriptionBloc() override;

  const PrescriptionState& state() const { return state_; }
  const RxRules& rules() const { return rules_; }
  PrescriptionRepository& repository() const { return repository_; }

  // Follows the patient's list; a new load drops what the earlier one still delivers.
  void load(const QString& patientId);
  // Stores the record as it is, draft or signed. `mustExist`: it is a draft
  // that was opened for editing, so a missing stored row is a refusal.
  // `opened`: that draft as the editor opened it; only what the member
  // changed of it lands over the stored draft, and a signing refuses
  // (draftChanged) once another device changed its lines or notes since.
  QCoro::Task<RxWriteResult> create(Prescription prescription, bool mustExist,
                                    std::optional<Prescription> opened = std::nullopt);
  // Signs the stored draft when it is still the one the signer reviewed.
  QCoro::Task<RxWriteResult> sign(Prescription reviewed, QString prescriber, std::optional<QString> stampedMedications);
  QCoro::Task<RxWriteResult> remove(Prescription prescription);
  void close();

 Q_SIGNALS:
  void stateChanged(const qiv::PrescriptionState& state);

 private:
  void setState(PrescriptionState next);
  QCoro::Task<RxWriteResult> gate(QString id, std::function<QCoro::Task<std::optional<RxWriteOutcome>>()> body);
  QCoro::Task<std::optional<RxWriteOutcome>> storeBody(Prescription p, bool mustExist,
                                                       std::optional<Prescription> opened);
  QCoro::Task<std::optional<RxWriteOutcome>> signBody(Prescription p, QString prescriber,
                                                      std::optional<QString> stamped);
  QCoro::Task<std::optional<RxWriteOutcome>> removeBody(Prescription p);

  PrescriptionRepository& repository_;
  RxRules rules_;
  Clock now_;
  std::optional<QString> patientId_;
  std::unique_ptr<ValueWatch<QList<Prescription>>> watch_;
  bool loaded_ = false;
  QSet<QString> inFlight_;
  PrescriptionState state_;
};

}  // namespace qiv
