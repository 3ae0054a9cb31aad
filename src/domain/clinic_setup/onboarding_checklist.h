#pragma once

// The "Getting started" checklist: which setup tasks a member sees, in
// which order, and which are done, from what the clinic's data says.

#include "domain/entities/clinic_settings.h"
#include "domain/procedures/procedure_catalog.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace qiv {

// One row of the checklist.
struct OnboardingChecklistItem {
  OnboardingTask task = OnboardingTask::clinicCreated;
  // The screen where the task is done; none for `clinicCreated`.
  std::optional<QString> route;
  bool done = false;
  // Done by doing it: false for an imaging row that counts as done only
  // because this computer has no imaging device (it still offers that answer).
  bool configured = false;
  // The task's second way, its "Import a list" button, when the member may
  // open it; none otherwise.
  std::optional<QString> importRoute;

  friend bool operator==(const OnboardingChecklistItem&, const OnboardingChecklistItem&) = default;
};

// What the rules read, gathered once per load.
struct OnboardingSignals {
  int providerCount = 0;
  bool feesSetUp = false;
  int patientCount = 0;
  bool teamStarted = false;
  bool imagingConfigured = false;
  bool noImagingDeviceHere = false;
  bool bookingEnabled = false;
  // The clinic's working days and its chairs are set.
  bool hoursAndChairsSet = false;
  // Patient mode's staff exit code is set.
  bool exitCodeSet = false;
  // The member takes X-rays (may file films): the sensor is theirs to connect.
  bool takesImages = true;
  // May see the surface "onboarding.setup".
  bool isAdmin = false;
  // Whether the member may open a route path; none allows every path.
  std::function<bool(const QString& path)> routeAllowed;
};

// The route a task's row opens ("/providers?new=1"), none for `clinicCreated`
// and the tasks the checklist does not list.
std::optional<QString> onboardingTaskRoute(OnboardingTask task);
// The second route of a task, for its "Import a list" button.
std::optional<QString> onboardingTaskImportRoute(OnboardingTask task);

// The rows, in order: clinic created; for admins providers, fees, and hours
// and chairs; the first patient; for admins the team and patient mode's exit
// code; imaging, for members who take X-rays; and, for admins once every row
// before it but imaging and the exit code is done, online booking. A row
// whose route the member may not open is left out, as is an import route
// they may not open.
QList<OnboardingChecklistItem> buildOnboardingChecklist(const OnboardingSignals& signals);

// The planned codes the catalog knows (built in or the clinic's own) whose
// fee is missing, sorted; codes it does not know are skipped.
QStringList unpricedServicesInUse(const ProcedureCatalog& catalog, const QStringList& codesInUse);
// At least one fee, and every planned service the catalog knows priced.
bool feesSetUp(const ProcedureCatalog& catalog, const QStringList& codesInUse);

// The open rows in their order, then the done ones in theirs.
QList<OnboardingChecklistItem> checklistRowsShown(const QList<OnboardingChecklistItem>& items);

}  // namespace qiv
