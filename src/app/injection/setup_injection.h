#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class FileHandover;
class ServiceRegistry;
struct PaletteCommandData;

// Fills the service registry: every repository, data source and service of
// the app as a lazy singleton (nothing is built until it is asked for). The
// start-up road registers the secret store, the backend client and the
// preferences before it calls this. `overrides` then replaces registrations
// (tests).
//
// Each layer or feature registers its own services in its own function in
// this folder (registerLocalData, registerSession, registerLedger, ...), next
// to the others of its kind; a new feature adds its function and one call
// below.
void setupInjection(ServiceRegistry& registry, const std::function<void(ServiceRegistry&)>& overrides = {});

void registerLocalData(ServiceRegistry& registry);
// The shipped help library's loader, the help centre and guide pages, the
// guide sheet of the screens' help buttons and the palette's help rows.
void registerHelp(ServiceRegistry& registry);
// The update page, the browser of download pages and the installer: the
// setup program's where a launcher is registered (Windows), else the
// download page (the update service itself comes from the start-up road:
// registerUpdateService).
void registerUpdates(ServiceRegistry& registry);
// The support inbox's store, its reply notice and unread count.
void registerSupport(ServiceRegistry& registry);
void registerSession(ServiceRegistry& registry);
// The app's share folder, the desktop's file opener and the file handover
// that saves and opens every file the app produces for the user.
void registerFileHandover(ServiceRegistry& registry);
// The registered handover, for a service that holds it shared.
std::shared_ptr<FileHandover> registeredHandover(ServiceRegistry& registry);
void registerLedger(ServiceRegistry& registry);
void registerInsurance(ServiceRegistry& registry);
void registerRouting(ServiceRegistry& registry);
void registerAccess(ServiceRegistry& registry);
void registerAuth(ServiceRegistry& registry);
void registerOnboarding(ServiceRegistry& registry);
void registerAudit(ServiceRegistry& registry);
void registerSyncStatus(ServiceRegistry& registry);
void registerAppLock(ServiceRegistry& registry);
// Intake forms, pending intakes, filled forms and form templates.
void registerForms(ServiceRegistry& registry);
void registerPatients(ServiceRegistry& registry);
void registerPatientProfile(ServiceRegistry& registry);
void registerAlerts(ServiceRegistry& registry);
void registerFamily(ServiceRegistry& registry);
void registerClinicSettings(ServiceRegistry& registry);
void registerScheduling(ServiceRegistry& registry);
void registerCalendar(ServiceRegistry& registry);
void registerReminders(ServiceRegistry& registry);
void registerChart(ServiceRegistry& registry);
// Periodontal exams: their store, which the timeline and the chart read.
void registerPerio(ServiceRegistry& registry);
void registerProcedures(ServiceRegistry& registry);
void registerClinicalNotes(ServiceRegistry& registry);
// The visit wrap-up's store of visit records.
void registerWrapup(ServiceRegistry& registry);
void registerImaging(ServiceRegistry& registry);
// A patient's films and mounts, and who may change them.
void registerRadiology(ServiceRegistry& registry);
// The film viewer's page for the screens that open a film, and the baker of
// adjusted films for the documents that print them.
void registerViewer(ServiceRegistry& registry);
// The mount screens: the list, the editor and the capture's mount picker.
void registerMounts(ServiceRegistry& registry);
// The patient's X-ray page and the patient picker that radiology opens first.
void registerRadiologyPages(ServiceRegistry& registry);
void registerDocuments(ServiceRegistry& registry);
void registerPrescriptions(ServiceRegistry& registry);
void registerNavigation(ServiceRegistry& registry);
void registerTeam(ServiceRegistry& registry);
void registerOperations(ServiceRegistry& registry);
void registerLabCases(ServiceRegistry& registry);
// The signed-in member's name for greetings and the account menu: the
// profile's, else the one the clinic session kept (a restart shows the shell
// before the sign-in is restored); empty when signed out.
QString signedInMemberName(ServiceRegistry& registry);

// The today page and the flow board.
void registerFrontDesk(ServiceRegistry& registry);
void registerHome(ServiceRegistry& registry);
void registerSettingsScreens(ServiceRegistry& registry);
// The settings pages and entries the palette's text finds for the signed-in
// member, as palette rows that open them.
QList<PaletteCommandData> settingsForPalette(ServiceRegistry& registry, const QString& text, bool persian);
// The page of an old settings section name ("reminders"), as a route.
std::optional<QString> settingsRouteForLegacySection(const QString& section);
void registerTeamPage(ServiceRegistry& registry);
void registerPermissionPages(ServiceRegistry& registry);
void registerProvidersPage(ServiceRegistry& registry);
void registerDevicesPage(ServiceRegistry& registry);
void registerStock(ServiceRegistry& registry);
void registerPlans(ServiceRegistry& registry);
void registerMessaging(ServiceRegistry& registry);
void registerFrontDeskLists(ServiceRegistry& registry);
void registerBillingScreens(ServiceRegistry& registry);
// The clinic's price list ("/admin/services").
void registerServicesFeesPage(ServiceRegistry& registry);
void registerOutreach(ServiceRegistry& registry);
// Imaging devices: the DICOM receiver's factory, the TWAIN bridge, the scanner
// worker's client and the capture service over both, the USB probe and the
// export-folder discovery, the radiology preferences and the folder watchers.
void registerCapture(ServiceRegistry& registry);
void registerSensorSetup(ServiceRegistry& registry);
// The patient import's problem-row saver.
void registerPatientImport(ServiceRegistry& registry);
void registerAi(ServiceRegistry& registry);
// The dictation clips of the member, their queue and the speech client.
void registerDictation(ServiceRegistry& registry);
// The interview store (interviews, their turns, items and page drafts).
void registerInterviews(ServiceRegistry& registry);
// The follow-up repository, cadence and engine.
void registerFollowUps(ServiceRegistry& registry);

}  // namespace qiv
