#pragma once

// What the patient profile reads from the features around it. Several of
// them are not on every device yet (the ledger, insurance claims, treatment
// plans, the derived patient states, interviews and visit wrap-ups): each is
// a reader that stays empty until its feature provides it, and the profile
// then shows "Not available" in its place, never a figure that looks real.

#include "domain/charting/plan_ports.h"
#include "domain/entities/appointment.h"
#include "domain/patients/patient_derived_states.h"
#include "uikit/icons/app_icon.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace qiv {

class Database;

// A chip of today's appointment (its interview, its wrap-up): the text it
// shows in each language (the card changes language in place), its colour,
// and what a tap on it opens.
struct VisitChip {
  QString label;
  QString labelFa;               // empty: the label
  bool attention = false;        // drawn in the warning colour
  std::optional<QColor> colour;  // a colour of its own, over the attention rule
  std::optional<AppIconKind> icon;
  std::function<void(QWidget* context)> onTap;  // none: only a label
  QString text(bool fa) const { return fa && !labelFa.isEmpty() ? labelFa : label; }
  friend bool operator==(const VisitChip& a, const VisitChip& b) {
    return a.label == b.label && a.labelFa == b.labelFa && a.attention == b.attention && a.colour == b.colour &&
           a.icon == b.icon && bool(a.onTap) == bool(b.onTap);
  }
};

struct ProfileSources {
  template <typename T>
  using Reader = std::function<QCoro::Task<T>(QString patientId)>;
  using ChipReader = std::function<QCoro::Task<std::optional<VisitChip>>(Appointment appointment)>;

  // The patient's ledger balance; positive: the patient owes. (Ledger.)
  Reader<double> balance;
  // The patient's claims awaiting the insurer. (Insurance.)
  Reader<int> pendingClaims;
  // New, in treatment, recall due. (Clinic operations.)
  Reader<PatientDerivedFlags> derivedFlags;
  // The patient's live plans, newest plan date first, and each plan's lines. (Treatment plans.)
  Reader<std::vector<TreatmentPlan>> plans;
  std::function<QCoro::Task<std::vector<TreatmentPlanItem>>(QString planId)> planItems;
  // The patient's appointments. (Scheduling.)
  Reader<QList<Appointment>> appointments;
  // The language the patient chose for their messages ("fa" or "en"), none
  // while they follow the clinic's. (Message choices.)
  Reader<std::optional<QString>> messageLanguage;
  // Today's appointment's interview and wrap-up. (Interviews, visit wrap-ups.)
  ChipReader interviewChip;
  ChipReader wrapupChip;

  // Writes to these tables of this store reload the figures, 300 ms after the last.
  Database* database = nullptr;
  QSet<QString> watchedTables{QStringLiteral("appointments"),     QStringLiteral("ledger_entries"),
                              QStringLiteral("treatment_plans"),  QStringLiteral("treatment_plan_items"),
                              QStringLiteral("insurance_claims"), QStringLiteral("reminders")};

  bool hasPlans() const { return plans && planItems; }
};

}  // namespace qiv
