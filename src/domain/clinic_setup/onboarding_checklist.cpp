/*
 * Turns a snapshot of clinic signals into the ordered rows of the setup checklist, and works out
 * from the procedure catalog whether pricing is finished. A row passes through one local helper,
 * which looks up the task's routes and drops what the member may not open. The order of the add
 * calls is the order on screen, and the booking row depends on the rows added before it.
 * checklistRowsShown then regroups a finished list without changing a row.
 */
#include "domain/clinic_setup/onboarding_checklist.h"

#include <algorithm>

namespace qiv {

std::optional<QString> onboardingTaskRoute(OnboardingTask task) {
  switch (task) {
    case OnboardingTask::providers: return QStringLiteral("/providers?new=1");
    case OnboardingTask::fees: return QStringLiteral("/admin/services");
    case OnboardingTask::firstPatient: return QStringLiteral("/patients/new");
    case OnboardingTask::team: return QStringLiteral("/admin/team?new=1");
    case OnboardingTask::imaging: return QStringLiteral("/radiology-setup");
    case OnboardingTask::booking: return QStringLiteral("/booking-link");
    case OnboardingTask::hoursChairs: return QStringLiteral("/admin/clinic/hours");
    case OnboardingTask::exitCode: return QStringLiteral("/admin/interview");
    default: return std::nullopt;
  }
}

std::optional<QString> onboardingTaskImportRoute(OnboardingTask task) {
  if (task == OnboardingTask::firstPatient) return QStringLiteral("/patients/import");
  return std::nullopt;
}

QList<OnboardingChecklistItem> buildOnboardingChecklist(const OnboardingSignals& s) {
  // The query is cut off before asking, so "/providers?new=1" is checked as "/providers". A task
  // without a route passes, and so does any route when no routeAllowed function is set.
  const auto allowed = [&s](const std::optional<QString>& route) {
    return !route || !s.routeAllowed || s.routeAllowed(route->section(u'?', 0, 0));
  };
  QList<OnboardingChecklistItem> rows;
  const auto add = [&](OnboardingTask task, bool done, std::optional<bool> configured = std::nullopt) {
    const std::optional<QString> route = onboardingTaskRoute(task);
    if (!allowed(route)) return;
    std::optional<QString> importRoute = onboardingTaskImportRoute(task);
    // A forbidden import route costs only the second button; the row itself stays.
    if (!allowed(importRoute)) importRoute.reset();
    // Without an explicit value, configured follows done. Imaging passes its own, so a desk marked
    // as having no device gives done = true with configured = false.
    rows.append({task, route, done, configured.value_or(done), importRoute});
  };
  add(OnboardingTask::clinicCreated, true);
  if (s.isAdmin) {
    add(OnboardingTask::providers, s.providerCount > 0);
    add(OnboardingTask::fees, s.feesSetUp);
    add(OnboardingTask::hoursChairs, s.hoursAndChairsSet);
  }
  add(OnboardingTask::firstPatient, s.patientCount > 0);
  if (s.isAdmin) {
    add(OnboardingTask::team, s.teamStarted);
    add(OnboardingTask::exitCode, s.exitCodeSet);
  }
  // The sensor is connected by those who take the films, not by the front desk.
  if (s.takesImages) add(OnboardingTask::imaging, s.imagingConfigured || s.noImagingDeviceHere, s.imagingConfigured);
  // Online booking comes last, once the basics are in place; imaging and
  // patient mode's exit code do not hold it back.
  if (s.isAdmin) {
    // Looks only at rows already added, so this must run after the other add calls. A task dropped
    // for its route is not in the list and cannot hold booking back, while an undone first patient
    // row does.
    const bool basicsDone = std::all_of(rows.begin(), rows.end(), [](const OnboardingChecklistItem& r) {
      return r.done || r.task == OnboardingTask::imaging || r.task == OnboardingTask::exitCode;
    });
    if (basicsDone) add(OnboardingTask::booking, s.bookingEnabled);
  }
  return rows;
}

QStringList unpricedServicesInUse(const ProcedureCatalog& catalog, const QStringList& codesInUse) {
  QStringList out;
  for (const QString& code : codesInUse) {
    // Codes may repeat in the input; each is reported once.
    if (out.contains(code) || !catalog.byCode(code)) continue;
    if (!catalog.feeFor(code)) out << code;
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool feesSetUp(const ProcedureCatalog& catalog, const QStringList& codesInUse) {
  // With no codes in use the second test passes, so a single fee is then enough.
  return !catalog.fees().isEmpty() && unpricedServicesInUse(catalog, codesInUse).isEmpty();
}

// Two passes instead of a sort keep the relative order: A done, B open, C done, D open becomes B,
// D, A, C.
QList<OnboardingChecklistItem> checklistRowsShown(const QList<OnboardingChecklistItem>& items) {
  QList<OnboardingChecklistItem> out;
  for (const OnboardingChecklistItem& i : items)
    if (!i.done) out << i;
  for (const OnboardingChecklistItem& i : items)
    if (i.done) out << i;
  return out;
}

}  // namespace qiv
