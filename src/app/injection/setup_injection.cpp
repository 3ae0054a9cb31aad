#include "app/injection/setup_injection.h"

#include "app/startup/region_seams.h"
#include "core/di/service_registry.h"

namespace qiv {

void setupInjection(ServiceRegistry& registry, const std::function<void(ServiceRegistry&)>& overrides) {
  registerLocalData(registry);
  registerSession(registry);
  registerFileHandover(registry);
  registerLedger(registry);
  registerRouting(registry);
  registerInsurance(registry);
  registerRegionSeams(registry);
  registerAccess(registry);
  registerAuth(registry);
  registerOnboarding(registry);
  registerAudit(registry);
  registerSyncStatus(registry);
  registerAppLock(registry);
  registerForms(registry);
  registerPatients(registry);
  registerPatientProfile(registry);
  registerAlerts(registry);
  registerFamily(registry);
  registerReminders(registry);
  registerClinicSettings(registry);
  registerScheduling(registry);
  registerCalendar(registry);
  registerChart(registry);
  registerPerio(registry);
  registerProcedures(registry);
  registerClinicalNotes(registry);
  registerWrapup(registry);
  registerImaging(registry);
  registerRadiology(registry);
  registerViewer(registry);
  registerMounts(registry);
  registerRadiologyPages(registry);
  registerDocuments(registry);
  registerPrescriptions(registry);
  registerNavigation(registry);
  registerTeam(registry);
  registerOperations(registry);
  registerLabCases(registry);
  registerFrontDesk(registry);
  registerHome(registry);
  registerSettingsScreens(registry);
  registerTeamPage(registry);
  registerPermissionPages(registry);
  registerProvidersPage(registry);
  registerDevicesPage(registry);
  registerStock(registry);
  registerPlans(registry);
  registerMessaging(registry);
  registerFrontDeskLists(registry);
  registerBillingScreens(registry);
  registerServicesFeesPage(registry);
  registerOutreach(registry);
  registerCapture(registry);
  registerSensorSetup(registry);
  registerPatientImport(registry);
  registerAi(registry);
  registerDictation(registry);
  registerInterviews(registry);
  registerFollowUps(registry);
  registerUpdates(registry);
  registerHelp(registry);
  registerSupport(registry);
  if (overrides) {
    registry.allowReregistration(true);
    overrides(registry);
    registry.allowReregistration(false);
  }
}

}  // namespace qiv
