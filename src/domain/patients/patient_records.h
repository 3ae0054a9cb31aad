#pragma once

#include "core/errors/app_exception.h"
#include "core/utils/date_time.h"
#include "domain/entities/follow_up_channels.h"

#include <QSet>
#include <QString>
#include <optional>

namespace qiv {

// A patient to be saved was deleted, here or on another device: a form left
// open never brings a deleted patient back.
class PatientGoneException : public AppException, public KnownFailure {
 public:
  explicit PatientGoneException(QString patientId)
      : AppException(QStringLiteral("PatientGoneException(") + patientId + u')',
                     QStringLiteral("PatientGoneException")),
        patientId_(std::move(patientId)) {}
  const QString& patientId() const { return patientId_; }
  std::optional<ExpectedFailure> expectedFailure() const override { return ExpectedFailure::refused; }

 private:
  QString patientId_;
};

// The result of moving a patient between households, kept to offer an undo.
struct FamilyMove {
  QString patientId;
  std::optional<QString> fromFamilyId;
  std::optional<QString> toFamilyId;
  bool wasHead = false;              // head of the household it left
  std::optional<QString> newHeadId;  // the head the move handed that household
  bool changed() const { return fromFamilyId != toFamilyId; }
  friend bool operator==(const FamilyMove&, const FamilyMove&) = default;
};

// The result of a head-of-household write.
struct FamilyHeadChange {
  QString familyId;
  std::optional<QString> previousHeadId;
  std::optional<QString> newHeadId;
  bool changed() const { return previousHeadId != newHeadId; }
  friend bool operator==(const FamilyHeadChange&, const FamilyHeadChange&) = default;
};

// A household id on this device: its row is live, marked deleted, or not here
// (created elsewhere and not pulled yet).
enum class FamilyRowState { live, deleted, missing };

// How a head-of-household handover after a status change ended.
enum class HeadOutcome { notAsked, changed, familyChanged, failed };

// An empty id counts as none wherever household and head ids are compared.
inline std::optional<QString> nonEmptyId(const std::optional<QString>& id) {
  if (!id || id->isEmpty()) return std::nullopt;
  return id;
}

// A family policy reaches the other members only when its holder heads the household.
bool familyPolicyReachesHousehold(const std::optional<QString>& headOfHouseholdId, const QString& holderPatientId);

// Demo rows have ids beginning with "demo-".
bool isDemoId(const std::optional<QString>& id);
// The internal test clinic (case-sensitive).
bool isTeamTestClinic(const std::optional<QString>& clinicCode);

}  // namespace qiv
