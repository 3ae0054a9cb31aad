// The clinic's schedule on "/schedule": the month pane, the day list, the chair grid and the week line.

#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "core/di/service_registry.h"
#include "core/settings/preferences.h"
#include "data/access/access.h"
#include "data/access/permissions.h"
#include "data/appointments/appointment_repository.h"
#include "data/session/clinic_config.h"
#include "data/settings/alert_prefs.h"
#include "domain/team/provider_repository.h"
#include "presentation/features/board/front_desk_seams.h"
#include "presentation/features/calendar/appointment_form_page.h"
#include "presentation/features/schedule/calendar_page.h"
#include "presentation/features/schedule/week_agenda_page.h"
#include "presentation/shared/records/appointment_type_source.h"
#include "presentation/shared/visits/day_wrapups.h"

namespace qiv {

void registerCalendar(ServiceRegistry& registry) {
  registry.get<PageRegistry>().add(QStringLiteral("CalendarPage"), [&registry](const PageRequest&) -> QWidget* {
    CalendarPageServices s;
    s.appointments = &registry.get<AppointmentRepository>();
    s.config = &ClinicConfig::instance();
    Permissions* permissions = &registry.get<Permissions>();
    Access* access = &registry.get<Access>();
    s.canSchedule = [permissions] { return permissions->can(Capability::schedulingWrite); };
    s.canChangeClinicSettings = [permissions] { return permissions->can(Capability::clinicSettingsWrite); };
    s.allowsLocation = [access](const QString& location) { return access->allowsLocation(location); };
    if (registry.isRegistered<ProviderRepository>()) {
      ProviderRepository* providers = &registry.get<ProviderRepository>();
      s.providers = [providers] { return providers->getProviders(false); };
    }
    Preferences* prefs = &registry.get<Preferences>();
    s.defaultProviderId = [prefs] { return SchedulePrefs(*prefs).defaultProviderId(); };
    s.watchTypes = [] { return AppointmentTypeSource::watch(); };
    // The follow-up feature registers the end-of-visit offers when it is built.
    if (registry.isRegistered<FrontDeskSeams>()) s.endOfVisit = registry.get<FrontDeskSeams>().endOfVisit;
    // The interview feature registers its day view when it is built.
    if (registry.isRegistered<VisitInterviews>()) s.interviews = &registry.get<VisitInterviews>();
    // The wrap-up feature registers what day views show of it when it is built.
    if (registry.isRegistered<VisitWrapups>()) s.wrapups = &registry.get<VisitWrapups>();
    if (registry.isRegistered<AppointmentFormFactory>()) s.form = registry.get<AppointmentFormFactory>().build;
    // The week agenda, pushed from the page's "Week" action.
    WeekAgendaServices week;
    week.appointments = s.appointments;
    week.providers = s.providers;
    week.defaultProviderId = s.defaultProviderId;
    week.form = s.form;
    s.weekAgenda = [week](QDate day) -> QWidget* { return new WeekAgendaPage(week, day); };
    return new CalendarPage(std::move(s));
  });
}

}  // namespace qiv
