/*
 * Checks the route table by matching locations, calling page builders and letting a router
 * navigate. The direct checks use match() and then a route's page function, with labels in place
 * of real screens, so what counts is the page name and the arguments handed over. Redirects and
 * stacked pages need a navigation, so those tests go through settle() and read the router only
 * once it is idle. routesOver() joins the table to a page registry, which may be null or empty
 * when no page is to be built.
 */
#include "app/routing/route_table.h"
#include "support/backend/run_task.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QLabel>

using namespace qiv;

namespace {

// Every page of the table, recording what its route handed it.
struct Recorder {
  // Shared with the routes made by routesOver(). The builders inside keep a bare pointer to this
  // Recorder, so it has to outlive any router that may still build pages; the tests declare it
  // first for that reason.
  std::shared_ptr<PageRegistry> pages = std::make_shared<PageRegistry>();
  QString lastPage;
  QVariantMap lastArgs;

  Recorder() {
    for (const AppRoute& route : appRouteTable()) {
      // A route without a page name has nothing to register a builder under.
      if (route.page.isEmpty()) continue;
      // The name is copied into the builder because the loop variable is gone by the time a page
      // is built.
      pages->add(route.page, [this, name = route.page](const PageRequest& request) {
        lastPage = name;
        lastArgs = request.args;
        return new QLabel(name);
      });
    }
  }
};

// ASSERT_TRUE needs a function that returns void, and a failure leaves only this helper: the
// caller's next checks still run, against a router that may not have settled.
void settle(Router& router, const QString& location) {
  router.go(location);
  ASSERT_TRUE(test::waitUntil([&] { return !router.isNavigating(); }));
}

}  // namespace

TEST(RouteTableTest, EachLocationBuildsItsPageWithWhatItTakesFromTheLocation) {
  struct Case {
    const char* location;
    const char* page;
    QVariantMap args;  // the arguments checked; others may be present
  };
  // QVariantMap::value() gives an invalid QVariant for an absent key, so a row with none passes
  // whether the route leaves the argument out or sets it to an invalid value.
  const QVariant none;
  // Some rows pin a choice between routes: /patients/new must reach the form without a patientId,
  // not the profile with the id "new". Others pin how a query is read: new=1 gives true but
  // new=yes gives false, and who=role becomes myRole while an unknown who=boss gives no owner. An
  // empty argument list checks the page name alone.
  const Case cases[] = {
      {"/patients?q=anna", "PatientListPage", {{"search", "anna"}}},
      {"/patients", "PatientListPage", {{"search", none}}},
      {"/patients/new", "PatientFormPage", {{"patientId", none}}},
      {"/patients/import", "PatientImportPage", {}},
      {"/patients/7", "PatientProfilePage", {{"patientId", "7"}}},
      {"/patients/7/edit", "PatientFormPage", {{"patientId", "7"}}},
      {"/patients/7/chart?q=anna", "OdontogramPage", {{"patientId", "7"}}},
      {"/patients/7/radiology?mount=m1", "RadiologyPage", {{"patientId", "7"}, {"mountId", "m1"}}},
      {"/patients/7/radiology/compare?a=f1", "RadiographComparePage", {{"a", "f1"}, {"b", none}}},
      {"/patients/7/radiology/mounts/m1", "MountEditorPage", {{"mountId", "m1"}}},
      {"/patients/7/notes?new=1", "ClinicalNotesPage", {{"patientId", "7"}, {"startNew", true}, {"noteId", none}}},
      {"/patients/7/notes?new=yes", "ClinicalNotesPage", {{"startNew", false}}},
      {"/patients/7/wrapup/r1", "VisitWrapupPage", {{"recordId", "r1"}}},
      {"/patients/7/treatment-plans/p2", "PlanDetailPage", {{"patientId", "7"}, {"planId", "p2"}}},
      {"/login?mode=signup", "LoginPage", {{"signUp", true}, {"invited", false}}},
      {"/login?as=invite", "LoginPage", {{"signUp", false}, {"invited", true}}},
      {"/onboarding/setup?fresh=1", "SetupWizardPage", {{"fresh", true}}},
      {"/onboarding/setup", "SetupWizardPage", {{"fresh", false}}},
      {"/schedule", "CalendarPage", {}},
      {"/schedule/new", "AppointmentFormPage", {}},
      {"/waitlist?slot=garbage", "WaitlistPage", {{"slot", none}}},
      {"/follow-ups?who=role&new=1", "FollowUpsPage", {{"owner", "myRole"}, {"startNew", true}}},
      {"/follow-ups?who=mine", "FollowUpsPage", {{"owner", "mine"}, {"startNew", false}}},
      {"/follow-ups?who=boss", "FollowUpsPage", {{"owner", none}}},
      {"/reports/appointments-by-provider", "ProviderUtilizationReportPage", {}},
      {"/reports/interview-usage", "InterviewUsageReportPage", {}},
      {"/insights/no-shows", "InsightDrilldownPage", {{"insightSlug", "no-shows"}}},
      {"/reminders", "RemindersPage", {{"patientId", none}}},
      {"/pathology/result/x9", "PathologyResultDetailPage", {{"resultId", "x9"}}},
      {"/etiology", "EtiologyPage", {{"patientId", none}}},
      {"/help/guides/g1", "HelpGuidePage", {{"guideId", "g1"}}},
      {"/admin/team?new=1", "AdminShellPage", {{"tab", "team"}, {"startNew", true}}},
      {"/admin/team/m4/permissions", "MemberPermissionsPage", {{"memberId", "m4"}}},
      {"/admin/clinic/hours?at=chairs", "SettingsShell", {{"slug", "hours"}, {"at", "chairs"}}},
      {"/providers?new=1", "ProvidersPage", {{"startNew", true}}},
      {"/interviews/i1/patient?from=check-in", "PatientModePage", {{"interviewId", "i1"}, {"checkIn", true}}},
      {"/interviews/i1", "InterviewReportPage", {{"interviewId", "i1"}}},
      {"/ai/pick/scribe", "AiPatientPickerPage", {{"destination", "/patients/:id/notes?new=1"}}},
      {"/radiology/mounts", "AiPatientPickerPage", {{"destination", "/patients/:id/radiology/mounts"}}},
  };
  Recorder recorder;
  Router router(routesOver(appRouteTable(), recorder.pages));
  for (const Case& c : cases) {
    int index = -1;
    // Matching alone starts no navigation, so no redirect is followed and no parent page is built:
    // lastPage can only come from the builder called below.
    const RouteState state = router.match(QString::fromUtf8(c.location), &index);
    ASSERT_GE(index, 0) << c.location;
    // The builder returns a bare pointer, owned here and deleted at the end of the turn. The
    // recorder holds its own copy of the arguments.
    std::unique_ptr<QWidget> page(router.routes()[index].page(state));
    ASSERT_NE(page, nullptr) << c.location;
    EXPECT_EQ(recorder.lastPage, QString::fromUtf8(c.page)) << c.location;
    for (auto it = c.args.cbegin(); it != c.args.cend(); ++it)
      EXPECT_EQ(recorder.lastArgs.value(it.key()), it.value()) << c.location << " " << it.key().toStdString();
  }

  // A freed slot arrives as a date and time.
  int index = -1;
  // The text carries no time zone, and the QDateTime it is compared with is in local time, so the
  // slot must come through as 09:30 local. The garbage row above covers text that is no date.
  const RouteState slot = router.match(QStringLiteral("/waitlist?slot=2026-12-17T09:30:00"), &index);
  std::unique_ptr<QWidget> waitlist(router.routes()[index].page(slot));
  EXPECT_EQ(recorder.lastArgs.value(QStringLiteral("slot")).toDateTime(), QDateTime(QDate(2026, 12, 17), QTime(9, 30)));

  // The e-mail address of a sign-up comes as the navigation's extra.
  RouteState confirmation = router.match(QStringLiteral("/email-confirmation"), &index);
  // match() is given only the location, so the extra has to be set by hand before the page is
  // built from this state.
  confirmation.extra = QStringLiteral("a@b.c");
  std::unique_ptr<QWidget> confirm(router.routes()[index].page(confirmation));
  EXPECT_EQ(recorder.lastArgs.value(QStringLiteral("email")), QStringLiteral("a@b.c"));
}

TEST(RouteTableTest, UnknownPathsMatchNoRoute) {
  // No page is built in this test, so the table needs no registry.
  Router router(routesOver(appRouteTable(), nullptr));
  for (const char* path : {"/reports/nope", "/patients/7/unknown", "/schedule/new/x", "/nowhere"}) {
    // Starts at 0 so that the check passes only if match() itself writes -1.
    int index = 0;
    router.match(QString::fromUtf8(path), &index);
    EXPECT_EQ(index, -1) << path;
  }
}

TEST(RouteTableTest, RoutesOfTheirOwnRedirect) {
  const auto legacy = [](const QString& section) -> std::optional<QString> {
    if (section == QStringLiteral("schedule")) return QStringLiteral("/admin/clinic/hours-chairs");
    return std::nullopt;
  };
  // The registry is empty and no view stands on the router: only the final location is read.
  Router router(routesOver(appRouteTable(legacy), std::make_shared<PageRegistry>()));
  // The legacy lookup turns section=schedule into a new location. For section=zzz it returns
  // nullopt, and the location stays as it was, query included.
  const std::pair<const char*, const char*> cases[] = {
      {"/", "/home"},
      {"/settings", "/admin/clinic"},
      {"/admin", "/admin/team"},
      {"/admin/clinic?section=schedule", "/admin/clinic/hours-chairs"},
      {"/admin/clinic?section=zzz", "/admin/clinic?section=zzz"},
  };
  for (const auto& [from, to] : cases) {
    settle(router, QString::fromUtf8(from));
    EXPECT_EQ(router.location(), QString::fromUtf8(to)) << from;
  }
}

TEST(RouteTableTest, AChildPageStandsOnItsParents) {
  Recorder recorder;
  QList<std::pair<QString, QVariantMap>> built;
  for (const char* name :
       {"PatientListPage", "PatientProfilePage", "OdontogramPage", "TreatmentPlanPage", "PlanDetailPage"}) {
    // Takes the place of the builder that Recorder registered under the same name, so that the
    // order of building and the arguments of each page are kept, not just the last ones.
    recorder.pages->add(QString::fromLatin1(name), [&built, name = QString::fromLatin1(name)](const PageRequest& r) {
      built.append({name, r.args});
      return new QLabel(name);
    });
  }
  Router router(routesOver(appRouteTable(), recorder.pages));
  RouterView view(router);

  // The list under a patient's chart gets no search text.
  settle(router, QStringLiteral("/patients/7/chart?q=anna"));
  ASSERT_EQ(built.size(), 3);
  EXPECT_EQ(built[0].first, QStringLiteral("PatientListPage"));
  // The same q=anna would be the list's search text at /patients, as the first case of the table
  // above shows.
  EXPECT_FALSE(built[0].second.value(QStringLiteral("search")).isValid());
  EXPECT_EQ(built[1].first, QStringLiteral("PatientProfilePage"));
  EXPECT_EQ(built[1].second.value(QStringLiteral("patientId")), QStringLiteral("7"));
  EXPECT_EQ(built[2].first, QStringLiteral("OdontogramPage"));

  // Leaves only the pages built by the second navigation to be counted.
  built.clear();
  settle(router, QStringLiteral("/patients/7/treatment-plans/p2"));
  QStringList names;
  for (const auto& b : built) names << b.first;
  // The list and the patient stay; the plans and the plan are new.
  EXPECT_EQ(names, (QStringList{QStringLiteral("TreatmentPlanPage"), QStringLiteral("PlanDetailPage")}));
  // List, profile, plans and plan make four entries, of which the first two were kept from the
  // chart's stack and only the last two were built.
  EXPECT_EQ(router.entries().size(), 4);
}

TEST(RouteTableTest, PickersSendThePickedPatientToTheirDestination) {
  // Only the id is percent-encoded, its space becoming %20; the destination's own ? and = must
  // stay, or the query would turn into part of the path.
  EXPECT_EQ(pickedPatientLocation(QStringLiteral("/patients/:id/notes?new=1"), QStringLiteral("p 1")),
            QStringLiteral("/patients/p%201/notes?new=1"));
  EXPECT_EQ(pickedPatientLocation(QStringLiteral("/patients/:id/radiology"), QStringLiteral("7")),
            QStringLiteral("/patients/7/radiology"));
  // The plural endings of X-rays and films are joined with a half-space.
  const auto& pickers = patientPickers();
  // The pickers are read by position, so an entry put ahead of these two changes which texts are
  // checked.
  EXPECT_TRUE(pickers[0].second.persian.contains(QChar(0x200C)));
  EXPECT_TRUE(pickers[1].second.persian.contains(QChar(0x200C)));
}
