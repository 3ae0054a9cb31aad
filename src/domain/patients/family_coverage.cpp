/*
 * Works out household matters from data handed in: which family policies start or stop covering
 * whom, the order of members, their combined balance and the rows of the add-member search.
 * Nothing here keeps state or reads storage. The names that familyPolicyNames collects by holder
 * have the shape familyCoverChanges takes as its policies.
 */
#include "domain/patients/family_coverage.h"

#include <QSet>

namespace qiv {

QStringList familyPolicyNames(const QList<PatientCoverage>& coverages, bool fa) {
  QStringList names;
  for (const PatientCoverage& c : coverages)
    if (c.active && c.coversFamily) names.append(c.nameFor(fa));
  return names;
}

QHash<QString, QStringList> familyPolicyNames(const QHash<QString, QList<PatientCoverage>>& byHolder, bool fa) {
  QHash<QString, QStringList> out;
  for (auto it = byHolder.cbegin(); it != byHolder.cend(); ++it)
    out.insert(it.key(), familyPolicyNames(it.value(), fa));
  return out;
}

QList<FamilyCoverChange> familyCoverChanges(const QStringList& after, const QStringList& before,
                                            const QHash<QString, QStringList>& policies,
                                            const std::optional<QString>& newHeadAsked,
                                            const std::optional<QString>& oldHeadAsked) {
  // A head who isn't among the members counts as no head. The old one is checked against the old
  // members and the new one against the new members.
  const std::optional<QString> oldHead =
      oldHeadAsked && before.contains(*oldHeadAsked) ? oldHeadAsked : std::optional<QString>();
  const std::optional<QString> newHead =
      newHeadAsked && after.contains(*newHeadAsked) ? newHeadAsked : std::optional<QString>();
  const QStringList lost = oldHead ? policies.value(*oldHead) : QStringList();
  const QStringList gained = newHead ? policies.value(*newHead) : QStringList();
  QList<FamilyCoverChange> out;
  QStringList gainers;
  // With a different head, even members who stay are affected, because their cover came from the
  // old head. For members a, b, c and a head going from a to b, b and c lose a's policies while a
  // and c gain b's.
  if (!oldHead || oldHead != newHead) {
    if (oldHead) {
      QStringList losers;
      for (const QString& id : before)
        if (id != *oldHead) losers.append(id);
      if (!lost.isEmpty() && !losers.isEmpty()) out.append({false, *oldHead, lost, losers});
    }
    // Nobody gains cover without a head, and the lines below read *newHead.
    if (!newHead) return out;
    for (const QString& id : after)
      if (id != *newHead) gainers.append(id);
  } else {
    // With the same head only those who leave or join are affected: from a, b to a, c under head
    // a, b loses the policies and c gains them.
    QStringList losers;
    for (const QString& id : before)
      if (id != *oldHead && !after.contains(id)) losers.append(id);
    if (!lost.isEmpty() && !losers.isEmpty()) out.append({false, *oldHead, lost, losers});
    for (const QString& id : after)
      if (id != *newHead && !before.contains(id)) gainers.append(id);
  }
  if (!gained.isEmpty() && !gainers.isEmpty()) out.append({true, *newHead, gained, gainers});
  return out;
}

QList<Patient> familyMemberOrder(const QList<Patient>& members, const std::optional<QString>& validHead) {
  QList<Patient> head, others, archived;
  for (const Patient& p : members) {
    // Tested before the archived status, so an archived head still comes first.
    if (validHead && head.isEmpty() && p.id == *validHead) head.append(p);
    else if (PatientStatus::normalize(p.status) == PatientStatus::archived) archived.append(p);
    else others.append(p);
  }
  return head + others + archived;
}

FamilyBalance FamilyBalance::of(const QList<Patient>& members, const QHash<QString, StatementTotals>& totals) {
  FamilyBalance sum;
  for (const Patient& p : members) {
    const auto it = totals.constFind(p.id);
    if (it == totals.constEnd()) continue;
    const Money due = it->due();
    const Money credit = it->credit();
    const Money awaiting = it->awaitingInsurance;
    if (PatientStatus::normalize(p.status) == PatientStatus::archived &&
        (due > Money() || credit > Money() || awaiting > Money()))
      sum.includesArchived = true;
    // Debt and credit are added up apart: one member owing 50 and another with a credit of 20 give
    // 50 and 20, not 30.
    sum.due += due;
    sum.credit += credit;
    sum.awaitingInsurance += awaiting;
  }
  // Each member's figures are whole cents already: the sums are exact.
  return sum;
}

FamilyPickerResults familyPickerResults(const QList<Patient>& results, const QString& familyId) {
  FamilyPickerResults out;
  int candidates = 0;
  for (const Patient& p : results) {
    if (nonEmptyId(p.familyId) == nonEmptyId(familyId)) continue;
    // Counting goes on after the list is full, since `truncated` depends on it: 20 candidates
    // leave it false, 21 set it.
    ++candidates;
    if (out.items.size() < FamilyPickerResults::kLimit) out.items.append(p);
  }
  out.truncated = candidates > FamilyPickerResults::kLimit;
  out.allAlreadyIn = candidates == 0 && !results.isEmpty();
  return out;
}

}  // namespace qiv
