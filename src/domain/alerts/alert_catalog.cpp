/*
 * Holds the fixed properties of each alert kind in one table and builds from them the in-app route
 * an alert opens. Lookups go by kind or by stored code and hand out views into that table, which
 * lives as long as the program. Routes start from the path that SurfaceRegistry gives for the
 * row's surface id, then gain the id and query parts the row asks for. A surface the registry does
 * not find leads to "/home".
 */
#include "domain/alerts/alert_catalog.h"

#include "core/utils/date_time.h"
#include "domain/access/app_surface.h"

#include <QUrl>

namespace qiv {

namespace {
using K = AlertKind;
using S = AlertSeverity;
// Rows are filled by position in the member order of AlertSpec. Neighbouring bools or strings that
// are swapped still compile, so count the columns when editing. Each code must equal the one in
// EnumCodes<AlertKind>, and the rows follow the enum's order, as entries() promises.
constexpr AlertSpec kAlertCatalog[] = {
    {K::lowStock, "low_stock", S::attention, "inventory", false, true, "", "item", false, "", ""},
    {K::appointmentCancelled, "appointment_cancelled", S::urgent, "waitlist", true, true, "startIso", "", false, "",
     ""},
    {K::urgentRequest, "urgent_request", S::urgent, "waitlist", true, true, "", "", false, "", ""},
    {K::labCaseLate, "lab_case_late", S::urgent, "lab.cases", true, true, "", "", false, "", ""},
    {K::unconfirmedTomorrow, "unconfirmed_tomorrow", S::attention, "confirmations", false, true, "", "", false, "", ""},
    {K::medicalAlertToday, "medical_alert_today", S::attention, "today", true, true, "", "", false, "", ""},
    {K::overdueBalance, "overdue_balance", S::attention, "patients.ledger", true, true, "", "", false, "", ""},
    // An emergency is urgent by its "critical" mark; "see today" needs attention. Review opens the report;
    // whoever keeps the board and may not read the report is told to fetch the dentist.
    {K::interviewUrgent, "interview_urgent", S::attention, "interviews.report", true, true, "", "", true, "/board",
     "board"},
    {K::interviewProblem, "interview_problem", S::attention, "board", true, true, "", "", false, "", ""},
    {K::orphanedRxDrafts, "orphaned_rx_drafts", S::attention, "prescriptions.orphaned", false, true, "", "", false, "",
     ""},
    {K::followUpsOverdue, "follow_ups_overdue", S::attention, "followUps", false, true, "", "", false, "", ""},
    {K::followUpProblem, "follow_up_problem", S::urgent, "patients.followUps", true, true, "", "", false, "", ""},
    {K::supportReply, "support_reply", S::info, "help.request", true, false, "", "", true, "/help", ""},
    // Two visits booked in one chair at one time, on two devices apart (offline): neither desk's own check saw it.
    {K::doubleBooked, "double_booked", S::attention, "schedule", false, true, "", "", false, "", ""},
};
}  // namespace

std::span<const AlertSpec> AlertCatalog::entries() { return kAlertCatalog; }

// The reference points into the static table, so callers may keep it.
const AlertSpec& AlertCatalog::of(AlertKind kind) {
  for (const AlertSpec& spec : kAlertCatalog)
    if (spec.kind == kind) return spec;
  return kAlertCatalog[0];  // unreachable: every kind has an entry
}

// The length is passed along because a string_view does not promise a terminating zero. An unknown
// or empty code gives null.
const AlertSpec* AlertCatalog::byCode(QStringView code) {
  for (const AlertSpec& spec : kAlertCatalog)
    if (code == QLatin1String(spec.code.data(), qsizetype(spec.code.size()))) return &spec;
  return nullptr;
}

std::optional<AlertKind> AlertCatalog::kindOf(QStringView code) {
  const AlertSpec* spec = byCode(code);
  return spec ? std::optional(spec->kind) : std::nullopt;
}

namespace {
QString latin(std::string_view text) { return QString::fromLatin1(text.data(), qsizetype(text.size())); }
// Percent-encoding leaves pure ASCII, so reading it back as Latin-1 loses nothing: "a/b" becomes
// "a%2Fb".
QString encoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }
}  // namespace

// In the table just interviewUrgent names such a surface, "board".
QString AlertCatalog::toldRouteOf(AlertKind kind) {
  const AppSurface* surface = SurfaceRegistry::byId(latin(of(kind).toldOn));
  return surface ? surface->path : QStringLiteral("/home");
}

QString AlertCatalog::routeOf(AlertKind kind, const Json& args, const std::optional<QString>& entityId,
                              const std::optional<QString>& patientId) {
  const AlertSpec& spec = of(kind);
  const AppSurface* surface = SurfaceRegistry::byId(latin(spec.surface));
  if (!surface) return QStringLiteral("/home");
  QString route = surface->path;
  // Trimming makes an id of blanks count as missing, both for the path and for the query below.
  const QString entity = entityId.value_or(QString()).trimmed();
  if (route.contains(u":id")) {
    const QString id = spec.entityInPath ? entity : patientId.value_or(QString()).trimmed();
    // Leaves before any query is added. An empty id sends interviewUrgent to "/board" and
    // supportReply to "/help"; other rows with ":id" in their path go to "/patients".
    if (id.isEmpty()) return spec.fallbackRoute.empty() ? QStringLiteral("/patients") : latin(spec.fallbackRoute);
    route.replace(route.indexOf(u":id"), 3, encoded(id));
  }
  if (!spec.slotArg.empty() && args.is_object()) {
    const QString slotKey = latin(spec.slotArg);
    auto it = args.find(slotKey.toStdString());
    if (it != args.end() && it->is_string()) {
      const QString slot = QString::fromStdString(it->get<std::string>());
      // A text that does not parse as a time is dropped and the route opens without a slot. The
      // original text is what gets sent, encoded: "09:30+03:30" inside it turns into
      // "09%3A30%2B03%3A30", so the plus sign cannot be read as a space.
      if (DateTime::tryParse(slot)) route += QStringLiteral("?slot=") + encoded(slot);
    }
  }
  // Must follow the slot step, since the separator depends on whether a "?" is already there. For
  // lowStock with entity "a/b" and a path without a query, this appends "?item=a%2Fb".
  if (!spec.entityParam.empty() && !entity.isEmpty())
    route += (route.contains(u'?') ? u'&' : u'?') + latin(spec.entityParam) + u'=' + encoded(entity);
  return route;
}

}  // namespace qiv
