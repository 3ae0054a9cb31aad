/*
 * Holds the table of the app's screens, with their route patterns and the capabilities tied to
 * them, and finds the entry for an id or a location. The table is constant, so lookups hand out
 * pointers into it and the caller owns nothing. A location loses its query, is split into segments
 * and is compared with the patterns, which are split once on first use and kept in table order.
 * The best scoring pattern wins, and a location that fits none gives null. Nothing here checks
 * what a member holds; the entries only carry the capabilities.
 */
#include "domain/access/app_surface.h"

#include <array>
#include <vector>

namespace qiv {

namespace {

using C = Capability;

// Both capabilities stay empty and the last flag is true, which is all that sets these entries
// apart from those of member(). QLatin1String keeps the pointer without copying, so id and path
// must be string literals or live as long as the table.
constexpr AppSurface pub(const char* id, const char* path) {
  return {QLatin1String(id), QLatin1String(path), std::nullopt, std::nullopt, true};
}
// Neither public nor tied to a capability: every signed-in member.
constexpr AppSurface member(const char* id, const char* path) {
  return {QLatin1String(id), QLatin1String(path), std::nullopt, std::nullopt, false};
}
// The second capability is optional. The entry stores the pair without saying how the two combine;
// onClinicFloor() takes them as alternatives.
constexpr AppSurface needs(const char* id, const char* path, C first, std::optional<C> second = std::nullopt) {
  return {QLatin1String(id), QLatin1String(path), first, second, false};
}

// A segment starting with ":" stands for any one segment. Literal and parameter paths may come in
// either order, since match() scores them: "/patients/new" beats "/patients/:id" wherever it
// stands. Order decides only between equal scores or equal ids, where the earlier entry wins. A
// deeper path without an entry of its own resolves to the longest entry that fits its beginning,
// and so carries that entry's capabilities.
const std::array kSurfaces{
    pub("root", "/"),
    pub("auth.welcome", "/welcome"),
    pub("auth.joinTeam", "/join"),
    pub("auth.login", "/login"),
    pub("auth.emailConfirmation", "/email-confirmation"),
    pub("auth.forgotPassword", "/forgot-password"),
    pub("gate.deviceNotReady", "/device-not-ready"),
    pub("gate.clinicUnknown", "/clinic-unknown"),
    pub("gate.updateRequired", "/update-required"),
    pub("auth.changePassword", "/change-password"),
    pub("onboarding.createClinic", "/onboarding/create-clinic"),
    needs("onboarding.setup", "/onboarding/setup", C::clinicSettingsWrite),
    needs("onboarding.clinicDetails", "/onboarding/clinic-details", C::clinicSettingsWrite),
    member("home", "/home"),
    needs("alerts", "/alerts", C::clinicAccess),
    member("help", "/help"),
    needs("help.new", "/help/new", C::clinicAccess),
    needs("help.request", "/help/requests/:id", C::clinicAccess),
    member("help.guides", "/help/guides"),
    member("help.guide", "/help/guides/:id"),
    needs("radiology.setup", "/radiology-setup", C::clinicAccess),
    needs("ai.hub", "/ai", C::clinicAccess),
    needs("ai.pick.radiograph", "/ai/pick/radiograph", C::clinicalChartRead, C::imagingRead),
    needs("ai.pick.scribe", "/ai/pick/scribe", C::clinicalChartRead, C::clinicalChartWrite),
    needs("ai.pick.pathology", "/ai/pick/pathology", C::clinicalChartRead),
    needs("ai.pick.etiology", "/ai/pick/etiology", C::clinicalChartRead),
    needs("pathology", "/pathology", C::clinicalChartRead),
    needs("pathology.history", "/pathology/history", C::clinicalChartRead),
    needs("pathology.result", "/pathology/result/:id", C::clinicalChartRead),
    needs("etiology", "/etiology", C::clinicalChartRead),
    needs("etiology.history", "/etiology/history", C::clinicalChartRead),
    needs("etiology.result", "/etiology/result/:id", C::clinicalChartRead),
    needs("patients", "/patients", C::clinicAccess),
    needs("patients.new", "/patients/new", C::patientRecordsWrite),
    needs("patients.import", "/patients/import", C::clinicSettingsWrite, C::patientRecordsWrite),
    needs("patients.profile", "/patients/:id", C::clinicAccess),
    needs("patients.edit", "/patients/:id/edit", C::patientRecordsWrite),
    needs("patients.chart", "/patients/:id/chart", C::clinicalChartRead),
    needs("patients.present", "/patients/:id/present", C::clinicalChartRead),
    needs("patients.perio", "/patients/:id/perio", C::clinicalChartRead),
    needs("patients.radiology", "/patients/:id/radiology", C::clinicalChartRead, C::imagingRead),
    needs("patients.radiology.compare", "/patients/:id/radiology/compare", C::clinicalChartRead, C::imagingRead),
    needs("patients.radiology.mounts", "/patients/:id/radiology/mounts", C::clinicalChartRead, C::imagingRead),
    needs("patients.radiology.mount", "/patients/:id/radiology/mounts/:mountId", C::clinicalChartRead, C::imagingRead),
    needs("patients.pathology", "/patients/:id/pathology", C::clinicalChartRead),
    needs("patients.etiology", "/patients/:id/etiology", C::clinicalChartRead),
    needs("patients.reminders", "/patients/:id/reminders", C::patientRecordsWrite),
    needs("patients.notes", "/patients/:id/notes", C::clinicalChartRead),
    needs("patients.consents", "/patients/:id/consents", C::patientRecordsWrite),
    needs("patients.intake", "/patients/:id/intake", C::patientRecordsWrite),
    needs("patients.interviews", "/patients/:id/interviews", C::clinicalChartRead),
    needs("patients.wrapup", "/patients/:id/wrapup/:recordId", C::clinicalChartRead),
    needs("wrapups.due", "/wrapups-due", C::clinicalChartRead),
    needs("patients.assist", "/patients/:id/assist/:recordId", C::clinicalChartRead),
    needs("patients.records", "/patients/:id/records", C::clinicalChartRead),
    needs("interviews.report", "/interviews/:id", C::clinicalChartRead),
    needs("interviews.patientMode", "/interviews/:id/patient", C::interviewRun),
    needs("interviews.checkIn", "/interview-check-in", C::interviewRun),
    needs("patients.forms", "/patients/:id/forms", C::patientRecordsWrite),
    needs("patients.insurance", "/patients/:id/insurance", C::patientRecordsWrite),
    needs("patients.communications", "/patients/:id/communications", C::patientRecordsWrite),
    needs("patients.documents", "/patients/:id/documents", C::patientRecordsWrite),
    needs("patients.timeline", "/patients/:id/timeline", C::clinicalChartRead),
    needs("patients.family", "/patients/:id/family", C::patientRecordsWrite),
    needs("patients.ledger", "/patients/:id/ledger", C::clinicAccess),
    needs("patients.claims", "/patients/:id/claims", C::patientRecordsWrite),
    needs("patients.paymentRequests", "/patients/:id/payment-requests", C::clinicAccess),
    needs("patients.treatmentPlans", "/patients/:id/treatment-plans", C::clinicalChartRead),
    needs("patients.treatmentPlan", "/patients/:id/treatment-plans/:planId", C::clinicalChartRead),
    needs("patients.prescriptions", "/patients/:id/prescriptions", C::clinicalChartRead),
    needs("prescriptions.orphaned", "/prescriptions/orphaned", C::rxSign, C::clinicalChartRead),
    needs("radiology", "/radiology", C::clinicalChartRead, C::imagingRead),
    needs("radiology.mounts", "/radiology/mounts", C::clinicalChartRead, C::imagingRead),
    needs("schedule", "/schedule", C::clinicAccess),
    needs("schedule.new", "/schedule/new", C::schedulingWrite),
    needs("today", "/today", C::clinicAccess),
    needs("triage", "/triage", C::clinicAccess),
    needs("board", "/board", C::clinicAccess),
    needs("waitlist", "/waitlist", C::clinicAccess),
    needs("confirmations", "/confirmations", C::clinicAccess),
    needs("lab.cases", "/lab-cases", C::labWork),
    needs("lab.casesDue", "/lab-cases-due", C::labWork),
    needs("followUps", "/follow-ups", C::contactPatients),
    needs("patients.followUps", "/patients/:id/follow-ups", C::contactPatients),
    needs("recalls", "/recalls", C::clinicAccess),
    needs("reactivation", "/reactivation", C::clinicAccess),
    needs("birthdays", "/birthdays", C::clinicAccess),
    needs("reminders", "/reminders", C::contactPatients),
    needs("communications", "/communications", C::contactPatients),
    needs("bookingLink", "/booking-link", C::clinicAccess),
    needs("reporting", "/reporting", C::reportsAll, C::clinicAccess),
    needs("reporting.insurance", "/reporting/insurance", C::reportsAll, C::clinicAccess),
    needs("insights", "/insights/:type", C::reportsAll, C::clinicAccess),
    needs("reports", "/reports", C::reportsAll, C::clinicAccess),
    needs("reports.mine", "/reports/mine", C::reportsOwn, C::clinicAccess),
    needs("reports.arAging", "/reports/ar-aging", C::reportsAll, C::clinicAccess),
    needs("reports.dailyProduction", "/reports/daily-production", C::reportsAll, C::clinicAccess),
    needs("reports.providerUtilization", "/reports/appointments-by-provider", C::reportsAll, C::clinicAccess),
    needs("reports.providerProduction", "/reports/provider-production", C::reportsAll, C::clinicAccess),
    needs("reports.productionByProcedure", "/reports/production-by-procedure", C::reportsAll, C::clinicAccess),
    needs("reports.appointmentOutcomes", "/reports/appointment-outcomes", C::reportsAll, C::clinicAccess),
    needs("reports.recallEffectiveness", "/reports/recall-effectiveness", C::reportsAll, C::clinicAccess),
    needs("reports.inventoryUsage", "/reports/inventory-usage", C::reportsAll, C::clinicAccess),
    needs("reports.caseAcceptance", "/reports/case-acceptance", C::reportsAll, C::clinicAccess),
    needs("reports.referralSources", "/reports/referral-sources", C::reportsAll, C::clinicAccess),
    needs("reports.patientTags", "/reports/patient-tags", C::reportsAll, C::clinicAccess),
    needs("reports.interviewUsage", "/reports/interview-usage", C::reportsAll, C::clinicAccess),
    needs("inventory", "/inventory", C::clinicAccess),
    needs("audit", "/audit", C::auditRead),
    needs("providers", "/providers", C::userManagement),
    member("settings", "/settings"),
    needs("admin", "/admin", C::userManagement),
    needs("admin.team", "/admin/team", C::userManagement),
    needs("admin.roles", "/admin/roles", C::userManagement),
    needs("admin.team.permissions", "/admin/team/:memberId/permissions", C::userManagement),
    member("admin.clinic", "/admin/clinic"),
    member("admin.clinic.page", "/admin/clinic/:page"),
    needs("admin.devices", "/admin/devices", C::userManagement),
    needs("admin.services", "/admin/services", C::clinicSettingsWrite),
    needs("admin.forms", "/admin/forms", C::clinicSettingsWrite),
    needs("admin.appointmentTypes", "/admin/appointment-types", C::clinicSettingsWrite),
    needs("admin.interview", "/admin/interview", C::clinicSettingsWrite),
    needs("admin.messages", "/admin/messages", C::clinicSettingsWrite),
    needs("admin.insurance", "/admin/insurance", C::clinicSettingsWrite),
};

// True when the capability belongs to one of the four groups listed below. The group comes from
// the permission catalog, so moving a capability to another group there also changes the answer
// here.
bool floorKey(const std::optional<Capability>& capability) {
  // Entries made by pub() and member() have no capability and end here, as does the empty second
  // capability of most needs() entries. The check must come before the dereference below.
  if (!capability) return false;
  switch (PermissionCatalog::of(*capability).group) {
    case PermissionGroup::patients:
    case PermissionGroup::clinical:
    case PermissionGroup::imaging:
    case PermissionGroup::scheduling: return true;
    // A group added later counts as off the floor until it is listed above.
    default: return false;
  }
}

}  // namespace

// One matching capability is enough, so an entry whose first capability lies outside the floor
// groups still counts when its second lies inside.
bool AppSurface::onClinicFloor() const { return floorKey(capability) || floorKey(secondCapability); }

// "/patients/42/chart?tab=1" gives "patients", "42", "chart". Doubled or trailing slashes add no
// segments, and "/", an empty text or a bare query give an empty list.
QStringList AppSurface::splitRoute(QStringView location) {
  const qsizetype query = location.indexOf(u'?');
  const QStringView path = query < 0 ? location : location.left(query);
  QStringList segments;
  // toString() copies each segment, so the list stays valid after the text behind the view is
  // gone; surfacePatterns() relies on this, as it passes a temporary string.
  for (QStringView segment : path.split(u'/', Qt::SkipEmptyParts)) segments.append(segment.toString());
  return segments;
}

std::span<const AppSurface> SurfaceRegistry::all() { return kSurfaces; }

// Exact, case-sensitive comparison over the table in order; an unknown id gives null, so callers
// must check the result.
const AppSurface* SurfaceRegistry::byId(QStringView id) {
  for (const AppSurface& surface : kSurfaces)
    if (surface.id == id) return &surface;
  return nullptr;
}

namespace {

// The path before any "?", split on "/", empty segments dropped, as views
// into `location`.
QList<QStringView> routeSegments(QStringView location) {
  const qsizetype query = location.indexOf(u'?');
  // No text is copied here, so the views hold only while the caller's text lives. match() uses
  // them up before it returns.
  return (query < 0 ? location : location.left(query)).split(u'/', Qt::SkipEmptyParts);
}

// Each surface's pattern split once: a location is matched on every route
// change, by every menu and tile that asks where it may lead, against each
// of the surfaces.
const std::vector<QStringList>& surfacePatterns() {
  // A local static is built by the first call and initialized once even when threads race for it.
  // The table is constant, so the split never needs renewing.
  static const std::vector<QStringList> patterns = [] {
    std::vector<QStringList> split;
    split.reserve(kSurfaces.size());
    // One list is pushed per entry, in table order and without skipping any, because match() uses
    // the same index for the pattern and its surface.
    for (const AppSurface& surface : kSurfaces) split.push_back(AppSurface::splitRoute(QString(surface.path)));
    return split;
  }();
  return patterns;
}

}  // namespace

// A pattern needs to fit only the beginning of the location, so "/patients/42/unknown" gives the
// "/patients/:id" entry. Segments compare case-sensitively.
const AppSurface* SurfaceRegistry::match(QStringView location) {
  const QList<QStringView> segments = routeSegments(location);
  const std::vector<QStringList>& patterns = surfacePatterns();
  const AppSurface* best = nullptr;
  // Below any score a pattern can reach, so the first one that fits is taken.
  int bestScore = -1;
  for (std::size_t s = 0; s < kSurfaces.size(); ++s) {
    const AppSurface& surface = kSurfaces[s];
    const QStringList& pattern = patterns[s];
    if (pattern.isEmpty()) {
      // The root pattern has no segments and would otherwise fit the beginning of every location.
      // It is taken only for an empty one, so an unknown path such as "/nowhere" gives null and
      // not the root.
      if (segments.isEmpty() && !best) {
        best = &surface;
        bestScore = 0;
      }
      continue;
    }
    // Also keeps segments[i] below within range, as the loop runs to the pattern's length.
    if (pattern.size() > segments.size()) continue;
    int literals = 0;
    bool matches = true;
    for (qsizetype i = 0; i < pattern.size() && matches; ++i) {
      // A parameter fits whatever stands there and earns no literal point, which is how a
      // spelled-out segment outranks it.
      if (pattern[i].startsWith(u':')) continue;
      matches = pattern[i] == segments[i];
      ++literals;
    }
    if (!matches) continue;
    // Length counts first, literals second. "/patients/new" scores 2002 on its own entry, 2001 on
    // "/patients/:id" and 1001 on "/patients". For "/patients/7/radiology/mounts/3" the single
    // mount scores 5003 and the list of mounts 4003; by literals alone both would have 3 and the
    // list, being earlier, would win. The factor must stay above the number of literals a pattern
    // can have.
    const int score = 1000 * int(pattern.size()) + literals;
    // Strictly greater, so of two patterns with the same score the earlier entry stays.
    if (score > bestScore) {
      best = &surface;
      bestScore = score;
    }
  }
  return best;
}

}  // namespace qiv
