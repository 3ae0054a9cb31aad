// The front desk's day: the today page on "/today" and the flow board on "/board".

#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "core/di/service_registry.h"
#include "data/access/access.h"
#include "data/access/permissions.h"
#include "data/analytics/insurance_expiry_worklist.h"
#include "data/analytics/operations_service.h"
#include "data/appointments/appointment_repository.h"
#include "data/local/app_database.h"
#include "data/session/clinic_config.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_timers.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/board/flow_board_page.h"
#include "presentation/features/board/front_desk_seams.h"
#include "presentation/features/board/front_desk_timers.h"
#include "presentation/features/calendar/appointment_form_page.h"
#include "presentation/features/today/today_page.h"
#include "presentation/shared/records/appointment_type_source.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "presentation/shared/visits/day_interviews.h"
#include "presentation/shared/visits/day_wrapups.h"
#include "uikit/pdf/pdf_export.h"

namespace qiv {

namespace {

// The one object the board, the calendar and the today page read.
FrontDeskSeams& frontDeskSeams(ServiceRegistry& registry) {
  // Created by whichever caller comes first and fetched by the later ones. Without the check, a
  // second call would register another object in place of sharing the first.
  if (!registry.isRegistered<FrontDeskSeams>()) registry.registerSingleton(std::make_unique<FrontDeskSeams>());
  return registry.get<FrontDeskSeams>();
}

// The device clock corrected by the server's offset, on the front desk's clock.
std::function<DateTime()> correctedNow(std::shared_ptr<SyncTimers> timers) {
  // The offset is read at each call, so a newer measurement counts at once. It is subtracted: with
  // a device time of 10:05 and an offset of five minutes the result is 10:00, so a positive offset
  // means the device runs ahead. With no offset known, the device time is returned unchanged. The
  // closure shares ownership of the timers and so keeps them alive.
  return [timers] {
    const DateTime device = timers->now();
    const auto offset = SyncClock::offset();
    return offset ? device.subtract(*offset) : device;
  };
}

}  // namespace

// Runs with the page registry already in place, since both pages are added to it directly. The
// other services are looked up when a page is built, so they may be registered after this call.
void registerFrontDesk(ServiceRegistry& registry) {
  // Its members stay empty until the end-of-visit sheet and the follow-ups fill them.
  frontDeskSeams(registry);
  // One registration serves both pages below, so the today page and the flow board run on the same
  // timers object.
  registry.registerLazySingleton<FrontDeskTimers>(
      [] { return std::make_unique<FrontDeskTimers>(FrontDeskTimers{std::make_shared<QtSyncTimers>()}); });

  registry.get<PageRegistry>().add(QStringLiteral("TodayPage"), [&registry](const PageRequest&) -> QWidget* {
    TodayPageDeps d;
    d.operations = &registry.get<OperationsService>();
    d.appointments = &registry.get<AppointmentRepository>();
    Access* access = &registry.get<Access>();
    Permissions* permissions = &registry.get<Permissions>();
    d.access = access;
    d.canChangeVisitStatus = [permissions] { return permissions->can(Capability::schedulingWrite); };
    // Asks the access object at each call, so the answer follows the member's present access and
    // not the one at page construction.
    d.allowsLocation = [access](const QString& location) { return access->allowsLocation(location); };
    d.timers = registry.get<FrontDeskTimers>().timers;
    // Needs the timers assigned on the line above; in the opposite order the clock would capture
    // an empty pointer and fail at its first use.
    d.syncNow = correctedNow(d.timers);
    Database* db = &registry.get<AppDatabase>();
    // A worklist is made for each call and dropped afterwards, so no list is kept between calls.
    // The caller passes the moment to judge expiry by, which lets the page use its corrected
    // clock.
    d.expiringCoverages = [db](DateTime now) { return InsuranceExpiryWorklist(*db).list(now); };
    d.exporter = std::make_shared<PdfExport>(registeredHandover(registry));
    // The form, wrap-ups and interviews are optional: when one is not registered its member keeps
    // its default and the page is built without it.
    if (registry.isRegistered<AppointmentFormFactory>()) d.form = registry.get<AppointmentFormFactory>().build;
    if (registry.isRegistered<VisitWrapups>()) d.wrapups = &registry.get<VisitWrapups>();
    if (registry.isRegistered<VisitInterviews>()) d.interviews = &registry.get<VisitInterviews>();
    d.seams = frontDeskSeams(registry);
    return new TodayPage(std::move(d));
  });

  registry.get<PageRegistry>().add(QStringLiteral("FlowBoardPage"), [&registry](const PageRequest&) -> QWidget* {
    FlowBoardDeps d;
    d.appointments = &registry.get<AppointmentRepository>();
    // Tags are optional for the board, while the appointments above and the operations below are
    // fetched without a check and must be registered before the page opens.
    if (registry.isRegistered<PatientTagRepository>()) d.tags = &registry.get<PatientTagRepository>();
    d.operations = &registry.get<OperationsService>();
    // Reads the clinic configuration at each call, so a changed set of chairs is seen the next
    // time the board asks.
    d.chairs = [] { return ClinicConfig::instance().operatories; };
    Access* access = &registry.get<Access>();
    Permissions* permissions = &registry.get<Permissions>();
    d.canSchedule = [permissions] { return permissions->can(Capability::schedulingWrite); };
    d.allowsLocation = [access](const QString& location) { return access->allowsLocation(location); };
    d.timers = registry.get<FrontDeskTimers>().timers;
    d.watchTypes = [] { return AppointmentTypeSource::watch(); };
    // Uses the same factory as the today page, so an appointment form opened from either page is
    // built the same way.
    if (registry.isRegistered<AppointmentFormFactory>()) d.form = registry.get<AppointmentFormFactory>().build;
    d.staffBy = &StaffByContext::staffBy;
    // Plan lines come with the treatment plan store; until it is registered none are noted.
    if (registry.isRegistered<BoardPlanLines>()) d.planLines = registry.get<BoardPlanLines>();
    if (registry.isRegistered<VisitInterviews>()) d.interviews = &registry.get<VisitInterviews>();
    if (registry.isRegistered<VisitWrapups>()) d.wrapups = &registry.get<VisitWrapups>();
    d.seams = frontDeskSeams(registry);
    return new FlowBoardPage(std::move(d));
  });
}

}  // namespace qiv
