/*
 * Builds the app's table of pages and turns it into a working router. appRouteTable lists patterns
 * with a page name and a function that makes the page's arguments from the route state;
 * nestChildren then sets the parents. routesOver wraps each entry in a builder that asks the page
 * registry for the named page when the route is shown, so the table itself creates no widgets.
 * createAppRouter joins this with the guard, the home location and the not-found page before it
 * makes the first navigation. locationBuilt asks the same table whether a location leads to a page
 * that the registry has.
 */
#include "app/routing/route_table.h"

#include "app/routing/app_paths.h"
#include "presentation/features/shell/not_found_screen.h"
#include "presentation/features/shell/route_trail_follow.h"
#include "uikit/router/router.h"

#include <QDateTime>

namespace qiv {

namespace {

using Args = std::function<QVariantMap(const RouteState&)>;

// Absent text becomes an invalid QVariant, while empty text stays an empty string, so a page can
// tell "not given" from "given but empty".
QVariant optionalText(const std::optional<QString>& text) { return text ? QVariant(*text) : QVariant(); }

// The page takes the path parameter under its own name.
Args param(const QString& name, const QString& as) {
  // For "/help/requests/42", param("id", "ticketId") gives the page {ticketId: "42"}. The names
  // are captured by value because the function runs long after the table was built.
  return [name, as](const RouteState& s) { return QVariantMap{{as, s.param(name)}}; };
}

// Arguments of a page about one patient: the ":id" of the path as patientId, plus whatever more
// adds. more is a plain function pointer, so a lambda passed here must capture nothing.
Args patient(QVariantMap (*more)(const RouteState&) = nullptr) {
  return [more](const RouteState& s) {
    QVariantMap args = more ? more(s) : QVariantMap{};
    // Inserted last, so the id from the path replaces any patientId that more may have set.
    args.insert(QStringLiteral("patientId"), s.param(QStringLiteral("id")));
    return args;
  };
}

// The same arguments for every location. The pages that also exist without a patient use it to
// pass patientId as an explicit null.
Args fixed(QVariantMap args) {
  return [args = std::move(args)](const RouteState&) { return args; };
}

// Texts and destination of a patient picker, looked up in patientPickers when the page is built.
// The route must equal a key there letter for letter.
Args picker(const QString& route) {
  return [route](const RouteState&) {
    for (const auto& [path, p] : patientPickers())
      if (path == route)
        return QVariantMap{{QStringLiteral("prompt"), p.english},
                           {QStringLiteral("promptFa"), p.persian},
                           {QStringLiteral("destination"), p.destination}};
    // A route that is not among the pickers gives no arguments at all, and no error.
    return QVariantMap{};
  };
}

// "who" of the follow-up list.
QVariant followUpOwner(const std::optional<QString>& who) {
  // An absent who equals none of the three words, so it falls through to the null value below, as
  // an unknown word does. Note that "role" is passed on as "myRole", unlike the other two, which
  // keep their spelling.
  if (who == QStringLiteral("mine")) return QStringLiteral("mine");
  if (who == QStringLiteral("role")) return QStringLiteral("myRole");
  if (who == QStringLiteral("unassigned")) return QStringLiteral("unassigned");
  return {};
}

// A freed slot of the waitlist: a date and time, or none.
QVariant slotOf(const std::optional<QString>& text) {
  // Bad text is treated like no text: the ISO form with milliseconds is tried first, then the
  // plain ISO form, and if neither gives a valid time the page gets a null slot instead of an
  // invalid date.
  if (!text) return {};
  QDateTime at = QDateTime::fromString(*text, Qt::ISODateWithMs);
  if (!at.isValid()) at = QDateTime::fromString(*text, Qt::ISODate);
  return at.isValid() ? QVariant(at) : QVariant();
}

// The page name stays empty, which routesOver takes as "no builder" and locationBuilt as "built".
// The route state is ignored, so the target is the same whatever query the location carried.
AppRoute redirectOnly(QString pattern, QString target) {
  return {std::move(pattern),
          {},
          PageKey::route,
          {},
          [target = std::move(target)](const RouteState&) { return std::optional<QString>(target); },
          {}};
}

// The usual entry: no redirect and no parent. A parent is filled in later by nestChildren; empty
// args make routesOver pass the page an empty map.
AppRoute page(QString pattern, QString name, Args args = {}, PageKey key = PageKey::route) {
  return {std::move(pattern), std::move(name), key, std::move(args), {}, {}};
}

// Routes with a path parameter build a fresh page per location.
AppRoute keyed(QString pattern, QString name, Args args) {
  // Without the path key, "/patients/a" and "/patients/b" would count as the same route although
  // their pages take different arguments.
  return page(std::move(pattern), std::move(name), std::move(args), PageKey::path);
}

// Child routes stand on their parent's page, so going back from a child
// returns to its parent: a patient's chart to the patient, the patient to
// the list.
void nestChildren(QList<AppRoute>& table) {
  // Compared as text with the patterns of the table, parameter names included. A pattern changed
  // in one place but not in the other matches nothing here and loses its listed parent without any
  // error.
  const std::pair<const char*, const char*> parents[] = {
      {"/help/new", "/help"},
      {"/help/requests/:id", "/help"},
      {"/help/guides", "/help"},
      {"/help/guides/:id", "/help/guides"},
      {"/ai/pick/radiograph", "/ai"},
      {"/ai/pick/scribe", "/ai"},
      {"/ai/pick/pathology", "/ai"},
      {"/ai/pick/etiology", "/ai"},
      {"/pathology/history", "/pathology"},
      {"/pathology/result/:id", "/pathology"},
      {"/etiology/history", "/etiology"},
      {"/etiology/result/:id", "/etiology"},
      {"/patients/new", "/patients"},
      {"/patients/import", "/patients"},
      {"/patients/:id", "/patients"},
      {"/patients/:id/treatment-plans/:planId", "/patients/:id/treatment-plans"},
      {"/radiology/mounts", "/radiology"},
      {"/interviews/:id/patient", "/interviews/:id"},
  };
  // The closing slash matters: "/patients/:id" itself does not start with this, so it keeps
  // "/patients" from the list and does not become its own parent.
  const QString patientChild = QStringLiteral("/patients/:id/");
  for (AppRoute& route : table) {
    // The list goes first and the prefix rule fills only what is still empty.
    // "/patients/:id/treatment-plans/:planId" thus gets the plan list as parent, while
    // "/patients/:id/treatment-plans" falls to the prefix rule and gets the patient.
    for (const auto& [child, parent] : parents)
      if (route.pattern == QLatin1String(child)) route.parent = QString::fromLatin1(parent);
    if (route.parent.isEmpty() && route.pattern.startsWith(patientChild))
      route.parent = QStringLiteral("/patients/:id");
  }
}

}  // namespace

// The key is the picker's own route, the value its prompt in both languages and the destination,
// whose ":id" pickedPatientLocation replaces once a patient is chosen. A new picker needs an entry
// here and a route in appRouteTable under the same path.
const QList<std::pair<QString, PatientPicker>>& patientPickers() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for callers.
  static const QList<std::pair<QString, PatientPicker>> pickers{
      {QStringLiteral("/radiology"),
       {QStringLiteral("Choose a patient to see their X-rays"),
        QStringLiteral("برای دیدن رادیوگرافی‌ها، یک بیمار را انتخاب کنید"),
        QStringLiteral("/patients/:id/radiology")}},
      {QStringLiteral("/radiology/mounts"),
       {QStringLiteral("Choose a patient to see their mounts"),
        QStringLiteral("برای دیدن مونتاژ فیلم‌ها، یک بیمار را انتخاب کنید"),
        QStringLiteral("/patients/:id/radiology/mounts")}},
      {QStringLiteral("/ai/pick/radiograph"),
       {QStringLiteral("Choose a patient to analyze an X-ray"),
        QStringLiteral("برای تحلیل رادیوگرافی، یک بیمار را انتخاب کنید"), QStringLiteral("/patients/:id/radiology")}},
      {QStringLiteral("/ai/pick/scribe"),
       {QStringLiteral("Choose a patient to draft a note"),
        QStringLiteral("برای نگارش یادداشت، یک بیمار را انتخاب کنید"), QStringLiteral("/patients/:id/notes?new=1")}},
      {QStringLiteral("/ai/pick/pathology"),
       {QStringLiteral("Choose a patient for pathology analysis"),
        QStringLiteral("برای تحلیل پاتولوژی، یک بیمار را انتخاب کنید"), QStringLiteral("/patients/:id/pathology")}},
      {QStringLiteral("/ai/pick/etiology"),
       {QStringLiteral("Choose a patient to investigate"), QStringLiteral("برای بررسی علت، یک بیمار را انتخاب کنید"),
        QStringLiteral("/patients/:id/etiology")}},
  };
  return pickers;
}

// Puts the chosen patient into a picker's destination. With the patient "p7",
// "/patients/:id/notes?new=1" becomes "/patients/p7/notes?new=1".
QString pickedPatientLocation(const QString& destination, const QString& patientId) {
  // Path and query are taken apart first because only the path is a pattern to fill; the query is
  // put back unchanged, and its "?" only when there is a query.
  const RouteLocation target = RouteLocation::parse(destination);
  RouteLocation filled =
      RouteLocation::parse(RoutePattern(target.path()).fill({{QStringLiteral("id"), patientId}}) +
                           (target.queryText().isEmpty() ? QString() : QLatin1Char('?') + target.queryText()));
  return filled.full();
}

// Gives a fresh table on each call. Order counts: locationBuilt stops at the first pattern that
// matches, so a fixed word must stand before a parameter in the same place. The function passed in
// serves one route, "/admin/clinic", and may be empty.
QList<AppRoute> appRouteTable(std::function<std::optional<QString>(const QString&)> settingsRouteForLegacySection) {
  // The name is copied into a QString, so the returned function does not depend on the caller's
  // pointer.
  const auto flag = [](const char* name) {
    return [key = QString::fromLatin1(name)](const RouteState& s) {
      return QVariantMap{{QStringLiteral("startNew"), s.flag(key)}};
    };
  };
  // The page functions below capture q by value, since they run after this function has returned
  // and its locals are gone.
  const auto q = [](const RouteState& s, const char* name) { return optionalText(s.query(QString::fromLatin1(name))); };

  QList<AppRoute> t;
  // Entry, sign-in and gates.
  t << redirectOnly(QStringLiteral("/"), paths::home) << page(paths::welcome, QStringLiteral("WelcomePage"))
    << page(paths::join, QStringLiteral("JoinTeamPage"))
    << page(
           paths::login, QStringLiteral("LoginPage"),
           [](const RouteState& s) {
             // Both arguments come from the query, which the path does not show, hence the
             // location key for this route.
             return QVariantMap{{QStringLiteral("signUp"), s.flag(QStringLiteral("mode"), QStringLiteral("signup"))},
                                {QStringLiteral("invited"), s.flag(QStringLiteral("as"), QStringLiteral("invite"))}};
           },
           PageKey::location)
    << page(paths::emailConfirmation, QStringLiteral("EmailConfirmationPage"),
            [](const RouteState& s) {
              // Anything that converts to text is taken, so a number 5 arrives as "5"; with no
              // usable extra the page gets an empty string, not a null.
              return QVariantMap{
                  {QStringLiteral("email"), s.extra.canConvert<QString>() ? s.extra.toString() : QString()}};
            })
    << page(paths::forgotPassword, QStringLiteral("ForgotPasswordPage"),
            [](const RouteState& s) {
              // Stricter than the email above: only an extra that really is a QString is passed
              // on, and anything else gives a null identifier.
              return QVariantMap{
                  {QStringLiteral("identifier"), s.extra.typeId() == QMetaType::QString ? s.extra : QVariant()}};
            })
    << page(paths::deviceNotReady, QStringLiteral("DeviceNotReadyPage"))
    << page(paths::clinicUnknown, QStringLiteral("ClinicUnknownPage"))
    << page(paths::updateRequired, QStringLiteral("ForceUpdatePage"))
    << page(paths::changePassword, QStringLiteral("ChangePasswordPage"))
    << page(paths::createClinic, QStringLiteral("CreateClinicPage"))
    << page(paths::setup, QStringLiteral("SetupWizardPage"),
            [](const RouteState& s) {
              return QVariantMap{{QStringLiteral("fresh"), s.flag(QStringLiteral("fresh"))}};
            })
    << page(paths::clinicDetails, QStringLiteral("ClinicDetailsPage"))
    << page(paths::home, QStringLiteral("OrvaneHomePage"))
    << page(QStringLiteral("/alerts"), QStringLiteral("AlertCenterPage"));

  // Help and devices.
  t << page(QStringLiteral("/help"), QStringLiteral("HelpSupportPage"))
    << page(QStringLiteral("/help/new"), QStringLiteral("SupportComposePage"))
    << keyed(QStringLiteral("/help/requests/:id"), QStringLiteral("SupportThreadPage"),
             param(QStringLiteral("id"), QStringLiteral("ticketId")))
    << page(QStringLiteral("/help/guides"), QStringLiteral("HelpCenterPage"))
    << keyed(QStringLiteral("/help/guides/:id"), QStringLiteral("HelpGuidePage"),
             param(QStringLiteral("id"), QStringLiteral("guideId")))
    << page(QStringLiteral("/radiology-setup"), QStringLiteral("SensorSetupPage"));

  // AI tools and consults.
  t << page(QStringLiteral("/ai"), QStringLiteral("AiHubPage"));
  for (const char* tool : {"radiograph", "scribe", "pathology", "etiology"}) {
    // Must come out equal to a key of patientPickers, or the picker page is built without prompt
    // and destination.
    const QString path = QStringLiteral("/ai/pick/") + QString::fromLatin1(tool);
    t << page(path, QStringLiteral("AiPatientPickerPage"), picker(path));
  }
  for (const char* consult : {"pathology", "etiology"}) {
    const QString base = QStringLiteral("/") + QString::fromLatin1(consult);
    const QString name = QString::fromLatin1(consult);
    // Page names are put together from the word: "etiology" gives EtiologyPage,
    // EtiologyHistoryPage and EtiologyResultDetailPage. The registry has to know them under
    // exactly these names.
    const QString title = name.left(1).toUpper() + name.mid(1);
    // The same page also stands under a patient, as the child routes "pathology" and "etiology";
    // here it gets a null patientId.
    t << page(base, title + QStringLiteral("Page"), fixed({{QStringLiteral("patientId"), QVariant()}}))
      << page(base + QStringLiteral("/history"), title + QStringLiteral("HistoryPage"))
      << keyed(base + QStringLiteral("/result/:id"), title + QStringLiteral("ResultDetailPage"),
               param(QStringLiteral("id"), QStringLiteral("resultId")));
  }

  // Patients. "new" and "import" stand before ":id", so neither word is
  // taken for a patient id.
  t << page(QStringLiteral("/patients"), QStringLiteral("PatientListPage"),
            [q](const RouteState& s) {
              // "/patients?q=ali" opens the list with search "ali"; without q the search is null.
              return QVariantMap{{QStringLiteral("search"), q(s, "q")}};
            })
    << page(QStringLiteral("/patients/new"), QStringLiteral("PatientFormPage"),
            fixed({{QStringLiteral("patientId"), QVariant()}}))
    << page(QStringLiteral("/patients/import"), QStringLiteral("PatientImportPage"))
    << keyed(QStringLiteral("/patients/:id"), QStringLiteral("PatientProfilePage"), patient());
  // Adds a page below "/patients/:id/". Args given here replace patient() altogether, so a page
  // that needs the patient as well must wrap its own in patient(...).
  const auto child = [&t](const char* sub, const char* name, Args args = {}) {
    t << keyed(QStringLiteral("/patients/:id/") + QString::fromLatin1(sub), QString::fromLatin1(name),
               args ? std::move(args) : patient());
  };
  // This form also serves "/patients/new", where patientId is null; here it is the patient being
  // edited.
  child("edit", "PatientFormPage");
  child("chart", "OdontogramPage");
  child("present", "PresentPlanPage");
  child("perio", "PerioPage");
  // "/patients/p7/radiology?mount=m3" gives {mountId: "m3", patientId: "p7"}.
  child("radiology", "RadiologyPage", patient([](const RouteState& s) {
          return QVariantMap{{QStringLiteral("mountId"), optionalText(s.query(QStringLiteral("mount")))}};
        }));
  child("radiology/compare", "RadiographComparePage", patient([](const RouteState& s) {
          return QVariantMap{{QStringLiteral("a"), optionalText(s.query(QStringLiteral("a")))},
                             {QStringLiteral("b"), optionalText(s.query(QStringLiteral("b")))}};
        }));
  child("radiology/mounts", "RadiographMountsPage");
  // Gets mountId alone: the patient's id is in the path but is not passed on. The two routes with
  // ":recordId" below work the same way.
  child("radiology/mounts/:mountId", "MountEditorPage", param(QStringLiteral("mountId"), QStringLiteral("mountId")));
  child("pathology", "PathologyPage");
  child("etiology", "EtiologyPage");
  child("reminders", "RemindersPage");
  // The scribe picker leads here with "new=1", which is read as startNew.
  child("notes", "ClinicalNotesPage", patient([](const RouteState& s) {
          return QVariantMap{{QStringLiteral("noteId"), optionalText(s.query(QStringLiteral("note")))},
                             {QStringLiteral("startNew"), s.flag(QStringLiteral("new"))}};
        }));
  child("wrapup/:recordId", "VisitWrapupPage", param(QStringLiteral("recordId"), QStringLiteral("recordId")));
  child("records", "PatientRecordsPage");
  child("assist/:recordId", "AssistPage", param(QStringLiteral("recordId"), QStringLiteral("recordId")));
  child("interviews", "PatientInterviewsPage");
  child("consents", "ConsentPage");
  child("intake", "IntakeFormPage");
  child("forms", "PatientFormsPage");
  child("insurance", "PatientInsurancePage");
  child("communications", "CommunicationLogPage");
  child("follow-ups", "PatientFollowUpsPage");
  child("documents", "PatientDocumentsPage");
  child("timeline", "PatientTimelinePage");
  child("family", "FamilyPage");
  child("ledger", "LedgerPage");
  child("claims", "ClaimPage");
  child("payment-requests", "PaymentRequestsPage");
  child("treatment-plans", "TreatmentPlanPage");
  // Unlike the mount editor, this page gets both ids, because planId is added through patient().
  child("treatment-plans/:planId", "PlanDetailPage", patient([](const RouteState& s) {
          return QVariantMap{{QStringLiteral("planId"), s.param(QStringLiteral("planId"))}};
        }));
  child("prescriptions", "PrescriptionPage");

  // Radiology without a patient asks for one first.
  t << page(QStringLiteral("/radiology"), QStringLiteral("AiPatientPickerPage"), picker(QStringLiteral("/radiology")))
    << page(QStringLiteral("/radiology/mounts"), QStringLiteral("AiPatientPickerPage"),
            picker(QStringLiteral("/radiology/mounts")));

  // Schedule, front desk and worklists.
  const QVariantMap noPatient{{QStringLiteral("patientId"), QVariant()}};
  // RemindersPage and CommunicationLogPage appear here a second time, with a null patientId from
  // noPatient, beside their routes under a patient.
  t << page(QStringLiteral("/schedule"), QStringLiteral("CalendarPage"))
    << page(QStringLiteral("/prescriptions/orphaned"), QStringLiteral("OrphanedRxDraftsPage"))
    << page(QStringLiteral("/lab-cases"), QStringLiteral("LabCasePage"))
    << page(QStringLiteral("/lab-cases-due"), QStringLiteral("LabCasesDuePage"))
    << page(QStringLiteral("/wrapups-due"), QStringLiteral("WrapupsDuePage"))
    << page(QStringLiteral("/reporting"), QStringLiteral("ReportingDashboardPage"))
    << page(QStringLiteral("/reporting/insurance"), QStringLiteral("InsuranceReceivablesPage"))
    << keyed(QStringLiteral("/insights/:type"), QStringLiteral("InsightDrilldownPage"),
             param(QStringLiteral("type"), QStringLiteral("insightSlug")))
    << page(QStringLiteral("/reminders"), QStringLiteral("RemindersPage"), fixed(noPatient))
    << page(QStringLiteral("/inventory"), QStringLiteral("InventoryPage"),
            [q](const RouteState& s) {
              return QVariantMap{{QStringLiteral("item"), q(s, "item")}};
            })
    << page(QStringLiteral("/today"), QStringLiteral("TodayPage"))
    << page(QStringLiteral("/triage"), QStringLiteral("TriagePage"))
    << page(QStringLiteral("/board"), QStringLiteral("FlowBoardPage"))
    << page(
           QStringLiteral("/follow-ups"), QStringLiteral("FollowUpsPage"),
           [](const RouteState& s) {
             // Owner and startNew both come from the query, so the route is keyed by location:
             // "/follow-ups?who=mine" and "/follow-ups?who=role" share one path.
             return QVariantMap{{QStringLiteral("owner"), followUpOwner(s.query(QStringLiteral("who")))},
                                {QStringLiteral("startNew"), s.flag(QStringLiteral("new"))}};
           },
           PageKey::location)
    << page(QStringLiteral("/recalls"), QStringLiteral("RecallsPage"))
    << page(QStringLiteral("/reactivation"), QStringLiteral("ReactivationPage"))
    << page(QStringLiteral("/confirmations"), QStringLiteral("ConfirmationsPage"))
    << page(QStringLiteral("/birthdays"), QStringLiteral("BirthdaysPage"))
    << page(QStringLiteral("/waitlist"), QStringLiteral("WaitlistPage"),
            [](const RouteState& s) {
              return QVariantMap{{QStringLiteral("slot"), slotOf(s.query(QStringLiteral("slot")))}};
            })
    << page(QStringLiteral("/booking-link"), QStringLiteral("BookingLinkPage"))
    << page(QStringLiteral("/communications"), QStringLiteral("CommunicationLogPage"), fixed(noPatient))
    << page(QStringLiteral("/audit"), QStringLiteral("AuditPage"))
    << page(QStringLiteral("/reports"), QStringLiteral("ReportsPage"))
    << page(QStringLiteral("/reports/mine"), QStringLiteral("MyProductionPage"));
  // One route per practice report, in the order of the reports.
  const std::pair<const char*, const char*> reports[] = {
      {"ar-aging", "ArAgingReportPage"},
      {"daily-production", "DailyProductionReportPage"},
      {"appointments-by-provider", "ProviderUtilizationReportPage"},
      {"provider-production", "ProviderProductionReportPage"},
      {"production-by-procedure", "ProductionByProcedureReportPage"},
      {"appointment-outcomes", "AppointmentOutcomesReportPage"},
      {"recall-effectiveness", "RecallEffectivenessReportPage"},
      {"inventory-usage", "InventoryUsageReportPage"},
      {"case-acceptance", "CaseAcceptanceReportPage"},
      {"referral-sources", "ReferralSourcesReportPage"},
      {"patient-tags", "PatientTagsReportPage"},
      {"interview-usage", "InterviewUsageReportPage"},
  };
  // The slug ends the path and the second text names the page, so "ar-aging" becomes
  // "/reports/ar-aging" with ArAgingReportPage. These pages take no arguments.
  for (const auto& [slug, name] : reports)
    t << page(QStringLiteral("/reports/") + QString::fromLatin1(slug), QString::fromLatin1(name), {}, PageKey::path);

  // Administration and the rest.
  t << page(QStringLiteral("/providers"), QStringLiteral("ProvidersPage"), flag("new"), PageKey::location)
    << page(QStringLiteral("/schedule/new"), QStringLiteral("AppointmentFormPage"))
    << redirectOnly(QStringLiteral("/settings"), QStringLiteral("/admin/clinic"))
    << redirectOnly(QStringLiteral("/admin"), QStringLiteral("/admin/team"))
    << page(QStringLiteral("/admin/team"), QStringLiteral("AdminShellPage"),
            [](const RouteState& s) {
              // The tab is fixed by the route; only startNew depends on the location.
              return QVariantMap{{QStringLiteral("tab"), QStringLiteral("team")},
                                 {QStringLiteral("startNew"), s.flag(QStringLiteral("new"))}};
            })
    << page(QStringLiteral("/admin/roles"), QStringLiteral("AdminRolesPage"))
    << keyed(QStringLiteral("/admin/team/:memberId/permissions"), QStringLiteral("MemberPermissionsPage"),
             param(QStringLiteral("memberId"), QStringLiteral("memberId")));
  // The shell without a chosen page: slug is null here and comes from ":page" in the keyed route
  // below.
  AppRoute settings = page(QStringLiteral("/admin/clinic"), QStringLiteral("SettingsShell"),
                           fixed({{QStringLiteral("slug"), QVariant()}}));
  // This entry has both a page and a redirect. The redirect speaks up only for an old "?section="
  // link; the function is moved in, so it cannot be used again further down.
  settings.redirect = [legacy =
                           std::move(settingsRouteForLegacySection)](const RouteState& s) -> std::optional<QString> {
    const auto section = s.query(QStringLiteral("section"));
    // No section, or no function to translate it, means no redirect, and the location keeps its
    // own page.
    if (!section || !legacy) return std::nullopt;
    return legacy(*section);
  };
  t << settings
    << keyed(QStringLiteral("/admin/clinic/:page"), QStringLiteral("SettingsShell"),
             [](const RouteState& s) {
               // "/admin/clinic/hours?at=x" gives slug "hours" and at "x"; without at the second
               // is null.
               return QVariantMap{{QStringLiteral("slug"), s.param(QStringLiteral("page"))},
                                  {QStringLiteral("at"), optionalText(s.query(QStringLiteral("at")))}};
             })
    << page(QStringLiteral("/admin/devices"), QStringLiteral("DevicesPage"))
    << page(QStringLiteral("/admin/services"), QStringLiteral("ServicesFeesPage"))
    << page(QStringLiteral("/admin/forms"), QStringLiteral("FormTemplatesPage"))
    << page(QStringLiteral("/admin/appointment-types"), QStringLiteral("AppointmentTypesPage"))
    << page(QStringLiteral("/admin/interview"), QStringLiteral("InterviewSettingsPage"))
    << page(QStringLiteral("/admin/messages"), QStringLiteral("PatientMessagesPage"))
    << keyed(QStringLiteral("/interviews/:id"), QStringLiteral("InterviewReportPage"),
             param(QStringLiteral("id"), QStringLiteral("interviewId")))
    << keyed(QStringLiteral("/interviews/:id/patient"), QStringLiteral("PatientModePage"),
             [](const RouteState& s) {
               // This page and "/interview-check-in" are the kiosk locations PatientMode speaks
               // of. It keeps the held location in the preferences across restarts, so one stored
               // under an old pattern would match no route after the pattern is changed.
               return QVariantMap{
                   {QStringLiteral("interviewId"), s.param(QStringLiteral("id"))},
                   {QStringLiteral("checkIn"), s.flag(QStringLiteral("from"), QStringLiteral("check-in"))}};
             })
    << page(QStringLiteral("/interview-check-in"), QStringLiteral("SelfCheckInPage"))
    << page(QStringLiteral("/admin/insurance"), QStringLiteral("InsuranceContractsPage"));
  // Has to follow the last addition to the table, since it sets parents only on entries already
  // there.
  nestChildren(t);
  return t;
}

// Turns table entries into router routes, in the same order. The builders share ownership of the
// registry, so it lives at least as long as they do.
QList<Route> routesOver(const QList<AppRoute>& table, std::shared_ptr<const PageRegistry> pages) {
  QList<Route> routes;
  routes.reserve(table.size());
  for (const AppRoute& r : table) {
    PageBuilder builder;
    // A redirect-only entry keeps an empty builder.
    if (!r.page.isEmpty()) {
      // Arguments are worked out at build time from the state of that navigation, not when the
      // table is made. Without a registry the builder returns null.
      builder = [pages, name = r.page, args = r.args](const RouteState& state) -> QWidget* {
        if (!pages) return nullptr;
        return pages->build(name, PageRequest{state, args ? args(state) : QVariantMap{}});
      };
    }
    routes.append(Route(r.pattern, std::move(builder), r.key, r.redirect, r.parent));
  }
  return routes;
}

// Whether a location leads somewhere: its first matching route must name a page the registry has,
// or be a pure redirect. A location no pattern matches gives false.
bool locationBuilt(const PageRegistry& pages, const QString& location) {
  // The patterns do not change: matched from one parse of the table.
  static const QList<std::pair<RoutePattern, QString>> routes = [] {
    QList<std::pair<RoutePattern, QString>> out;
    // Only pattern and page name are kept, so it makes no difference that the table is made here
    // without the function for old settings sections.
    for (const AppRoute& r : appRouteTable()) out.append({RoutePattern(r.pattern), r.page});
    return out;
  }();
  // Patterns cover the path alone: "/patients?q=a#top" is matched as "/patients".
  const QString path = location.section(u'?', 0, 0).section(u'#', 0, 0);
  // The first match decides, even when its page is missing; later patterns are not tried.
  for (const auto& [pattern, page] : routes)
    if (pattern.match(path)) return page.isEmpty() || pages.has(page);
  return false;
}

// The patient list stands in as home when there is no registry or it lacks the home page.
QString reachableHome(const PageRegistry* pages) {
  return pages && pages->has(QStringLiteral("OrvaneHomePage")) ? paths::home : QStringLiteral("/patients");
}

std::unique_ptr<Router> createAppRouter(AppRoutingServices services, QObject* parent) {
  // Read before services.pages is moved into the routes below; afterwards the pointer would be
  // empty and home would always be the patient list.
  const QString home = reachableHome(services.pages.get());
  auto router = std::make_unique<Router>(
      routesOver(appRouteTable(std::move(services.settingsRouteForLegacySection)), std::move(services.pages)), parent);
  // The guard's services are passed without a move because connectRefresh needs them again below.
  router->setGuard(NavigationGuard::asRouteGuard(std::make_shared<NavigationGuard>(services.guard)));
  router->setHomeLocation(home);
  router->setNotFoundPage(notFoundScreenFor(*router, home));
  NavigationGuard::connectRefresh(*router, services.guard);
  followRouteTrail(*router);
  // Comes last, so that the first navigation already meets the guard, the home location and the
  // not-found page. "/" is a redirect to paths::home.
  router->go(QStringLiteral("/"));
  return router;
}

}  // namespace qiv
