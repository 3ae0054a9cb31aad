#pragma once

// The warnings of the prescription safety check. Each kind of warning has its
// own equality: what names the same warning twice (a told time, the recorded
// wording of an allergy or a limit never makes two warnings differ).

#include "core/utils/date_time.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

struct RxAllergyWarning {
  QString drug;      // the drug text, trimmed
  QString allergy;   // the allergy part, lower case
  QString recorded;  // the same part as written
  bool crossReaction = false;
  std::optional<DateTime> toldAt;  // when the patient told the allergy in an interview

  friend bool operator==(const RxAllergyWarning& a, const RxAllergyWarning& b) {
    return a.drug == b.drug && a.allergy == b.allergy && a.crossReaction == b.crossReaction;
  }
};

// An interaction (reason "bleeding", "serotonin", ...) or a duplicate ("sameDrug", "duplicate").
struct RxInteractionWarning {
  QString drug;   // a drug of the prescription
  QString other;  // another of its drugs, or a part of one of the patient's medicines
  QString reason;
  std::optional<DateTime> toldAt;

  friend bool operator==(const RxInteractionWarning& a, const RxInteractionWarning& b) {
    return a.drug == b.drug && a.other == b.other && a.reason == b.reason;
  }
};

struct RxDoseWarning {
  QStringList drugs;            // the lines concerned; several when their daily amounts add up
  QString kind;                 // "perKg", "doseMissing", "overMaxDays", "overDailyMax"
  QString ingredient;           // the dose-limit row's key; "" for "perKg" and "doseMissing"
  std::optional<double> value;  // mg a day
  std::optional<double> limit;  // the daily maximum, mg
  std::optional<int> days;      // the course; none when it has no end
  std::optional<int> maxDays;

  QString joinedDrugs() const { return drugs.join(QChar(0)); }
  friend bool operator==(const RxDoseWarning& a, const RxDoseWarning& b) {
    return a.kind == b.kind && a.ingredient == b.ingredient && a.value == b.value && a.days == b.days &&
           a.joinedDrugs() == b.joinedDrugs();
  }
};

struct RxPatientFactorWarning {
  QString drug;
  QString kind;  // "opioidChild", "nsaidPregnancy", ...
  std::optional<DateTime> toldAt;

  friend bool operator==(const RxPatientFactorWarning& a, const RxPatientFactorWarning& b) {
    return a.drug == b.drug && a.kind == b.kind;
  }
};

size_t qHash(const RxAllergyWarning& w, size_t seed = 0);
size_t qHash(const RxInteractionWarning& w, size_t seed = 0);
size_t qHash(const RxDoseWarning& w, size_t seed = 0);
size_t qHash(const RxPatientFactorWarning& w, size_t seed = 0);

// Shown and recorded in this order; no warning outranks another.
struct RxSafetyReport {
  QList<RxAllergyWarning> allergies;
  QList<RxInteractionWarning> interactions;
  QList<RxInteractionWarning> duplicates;
  QList<RxDoseWarning> doses;
  QList<RxPatientFactorWarning> factors;

  bool isEmpty() const {
    return allergies.isEmpty() && interactions.isEmpty() && duplicates.isEmpty() && doses.isEmpty() &&
           factors.isEmpty();
  }
};

}  // namespace qiv
