/*
 * Builds the list of patients a booking can pick from and finds a picked id again. The plain
 * search and the paged picker both start from offeredOrder, so they agree on who is offered and in
 * what order.
 */
#include "domain/patients/bookable_patients.h"

namespace qiv {

namespace {
// The kept patient skips the bookable test, and its id is left out of the pass over the list, so
// it appears once even when the list holds it too.
QList<Patient> offeredOrder(const QList<Patient>& patients, const std::optional<Patient>& kept) {
  QList<Patient> out;
  out.reserve(patients.size() + 1);
  if (kept) out.append(*kept);
  for (const Patient& p : patients)
    if ((!kept || p.id != kept->id) && BookablePatients::isBookable(p)) out.append(p);
  return out;
}
}  // namespace

bool BookablePatients::isBookable(const Patient& patient) { return PatientStatus::inWorkingSet(patient.status); }

QList<Patient> BookablePatients::offer(const QList<Patient>& patients, const QString& query,
                                       const std::optional<Patient>& kept) {
  return PatientSearch::filter(offeredOrder(patients, kept), query);
}

std::optional<Patient> BookablePatients::resolve(const QString& id, const QList<Patient>& patients,
                                                 const std::optional<Patient>& kept) {
  for (const Patient& p : patients)
    if (p.id == id) return p;
  if (kept && kept->id == id) return kept;
  return std::nullopt;
}

OfferedPatients::OfferedPatients(const QList<Patient>& patients, const std::optional<Patient>& kept)
    : roster_(offeredOrder(patients, kept)) {}

}  // namespace qiv
