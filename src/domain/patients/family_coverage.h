#pragma once

// The household rules behind the family page: who is shown first, what the
// members owe together, what a change of members or head does to family
// insurance, and which search results may join a household.

#include "domain/entities/ledger_entry.h"
#include "domain/entities/patient.h"
#include "domain/ledger/statement_totals.h"
#include "domain/patients/patient_records.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

// The payer names of the coverages that are active and cover the family, in
// coverage order, in the interface language (the other one when blank).
QStringList familyPolicyNames(const QList<PatientCoverage>& coverages, bool fa);
// The same for each holder's coverages.
QHash<QString, QStringList> familyPolicyNames(const QHash<QString, QList<PatientCoverage>>& byHolder, bool fa);

// One consequence of a household change for family insurance.
struct FamilyCoverChange {
  bool gained = false;  // the policies start covering the members (else they stop)
  QString holderId;
  QStringList policies;
  QStringList memberIds;

  friend bool operator==(const FamilyCoverChange&, const FamilyCoverChange&) = default;
};

// What changing a household's members from `before` to `after` and its head
// from `oldHead` to `newHead` does to family cover: only the head's family
// policies cover the others. A lost change comes before a gained one.
QList<FamilyCoverChange> familyCoverChanges(const QStringList& after, const QStringList& before,
                                            const QHash<QString, QStringList>& policies,
                                            const std::optional<QString>& newHead,
                                            const std::optional<QString>& oldHead);

// The head (when it is a member) first, then the others not archived, then the archived ones.
QList<Patient> familyMemberOrder(const QList<Patient>& members, const std::optional<QString>& validHead);

// The combined figures of a household; a member's credit never offsets another's debt.
struct FamilyBalance {
  Money due;
  Money awaitingInsurance;
  Money credit;
  bool includesArchived = false;  // an archived member adds a non-zero amount

  // Members without totals are left out.
  static FamilyBalance of(const QList<Patient>& members, const QHash<QString, StatementTotals>& totals);

  friend bool operator==(const FamilyBalance&, const FamilyBalance&) = default;
};

// The rows a household's add-member search offers.
struct FamilyPickerResults {
  static constexpr int kLimit = 20;
  bool allAlreadyIn = false;  // the search found patients, all of them members already
  QList<Patient> items;       // the first kLimit patients outside the household
  bool truncated = false;     // more than kLimit were outside it
};
FamilyPickerResults familyPickerResults(const QList<Patient>& results, const QString& familyId);

}  // namespace qiv
