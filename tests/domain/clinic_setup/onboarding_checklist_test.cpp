// The setup checklist's rules as tables: which rows a member sees and in
// which order, when online booking joins, the imaging answer, and when the
// fees count as set up.
#include "domain/clinic_setup/onboarding_checklist.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

using T = OnboardingTask;

// Keeps the order of the rows, so one list comparison checks both which rows are present and where
// they stand.
QList<T> tasksOf(const QList<OnboardingChecklistItem>& items) {
  QList<T> out;
  for (const OnboardingChecklistItem& i : items) out << i.task;
  return out;
}

// The pointer leads into the caller's list and is valid only while that list lives unchanged. A
// list built inside the call lasts until the end of that full expression, which is enough to read
// one member. A task without a row gives nullptr.
const OnboardingChecklistItem* itemOf(const QList<OnboardingChecklistItem>& items, T task) {
  for (const OnboardingChecklistItem& i : items)
    if (i.task == task) return &i;
  return nullptr;
}

// Everything else stays at its default. With routeAllowed left alone no row is held back, so an
// admin sees the full set apart from booking.
OnboardingSignals admin() {
  OnboardingSignals s;
  s.isAdmin = true;
  return s;
}

TEST(OnboardingChecklist, WhichRowsEachMemberSeesAndWhenBookingJoins) {
  struct Case {
    const char* name;
    OnboardingSignals signals;
    QList<T> rows;
  };
  // Holds the conditions that booking waits for. The variants below are copies, so each differs
  // from it in a single signal, and the changes made to it after the loop do not reach them.
  OnboardingSignals basicsDone = admin();
  basicsDone.providerCount = 2;
  basicsDone.feesSetUp = true;
  basicsDone.patientCount = 1;
  basicsDone.teamStarted = true;
  basicsDone.hoursAndChairsSet = true;
  OnboardingSignals oneOpen = basicsDone;
  oneOpen.teamStarted = false;
  OnboardingSignals bookingRefused = basicsDone;
  // The basics are done here, so only the refused page can keep the booking row away.
  bookingRefused.routeAllowed = [](const QString& path) { return path != u"/booking-link"; };
  OnboardingSignals desk;
  // Allows a single path. The row for the created clinic still shows, because it has no route to
  // check.
  desk.routeAllowed = [](const QString& path) { return path == u"/patients/new"; };
  OnboardingSignals imager;
  imager.routeAllowed = [](const QString& path) { return path == u"/radiology-setup"; };
  OnboardingSignals hoursOpen = basicsDone;
  hoursOpen.hoursAndChairsSet = false;
  // Has providers but no admin flag, which shows that the count alone does not bring in the
  // providers row.
  OnboardingSignals nonAdminEverywhere;
  nonAdminEverywhere.providerCount = 3;
  // A receptionist may open the sensor's set-up but takes no films.
  OnboardingSignals frontDesk;
  frontDesk.takesImages = false;
  OnboardingSignals adminWithoutFilms = basicsDone;
  adminWithoutFilms.takesImages = false;
  // The order matters, since the test compares whole lists. Booking is absent because it is
  // appended after these rows once the basics are done.
  const QList<T> adminRows{T::clinicCreated, T::providers, T::fees,     T::hoursChairs,
                           T::firstPatient,  T::team,      T::exitCode, T::imaging};
  const Case cases[] = {
      {"a fresh clinic's admin", admin(), adminRows},
      {"booking waits for the basics", oneOpen, adminRows},
      {"and for the hours and chairs", hoursOpen, adminRows},
      {"then comes last, imaging and the exit code still open", basicsDone, adminRows + QList<T>{T::booking}},
      {"not offered where its page is not allowed", bookingRefused, adminRows},
      {"front desk without imaging", desk, {T::clinicCreated, T::firstPatient}},
      {"imaging only", imager, {T::clinicCreated, T::imaging}},
      {"no admin rows for a member", nonAdminEverywhere, {T::clinicCreated, T::firstPatient, T::imaging}},
      {"no sensor for a member who takes no films", frontDesk, {T::clinicCreated, T::firstPatient}},
      {"nor for an admin who takes none",
       adminWithoutFilms,
       {T::clinicCreated, T::providers, T::fees, T::hoursChairs, T::firstPatient, T::team, T::exitCode, T::booking}},
  };
  for (const Case& c : cases) {
    const QList<OnboardingChecklistItem> items = buildOnboardingChecklist(c.signals);
    EXPECT_EQ(tasksOf(items), c.rows) << c.name;
    // Each row must carry the route the lookup function gives, including no route at all for the
    // created clinic.
    for (const OnboardingChecklistItem& i : items) EXPECT_EQ(i.route, onboardingTaskRoute(i.task)) << c.name;
  }
  // Kept in a variable because the checks below point into it. It was built before the signals
  // change, so it goes on showing booking and the exit code as open.
  const QList<OnboardingChecklistItem> last = buildOnboardingChecklist(basicsDone);
  EXPECT_FALSE(itemOf(last, T::booking)->done);
  EXPECT_FALSE(itemOf(last, T::imaging)->done);
  // Enabling booking ticks its row but does not remove it.
  basicsDone.bookingEnabled = true;
  EXPECT_TRUE(itemOf(buildOnboardingChecklist(basicsDone), T::booking)->done);
  // The hours and chairs and the exit code are ticked from what the clinic set.
  EXPECT_TRUE(itemOf(last, T::hoursChairs)->done);
  EXPECT_FALSE(itemOf(last, T::exitCode)->done);
  basicsDone.exitCodeSet = true;
  EXPECT_TRUE(itemOf(buildOnboardingChecklist(basicsDone), T::exitCode)->done);
  EXPECT_EQ(onboardingTaskRoute(T::hoursChairs), QStringLiteral("/admin/clinic/hours"));
  EXPECT_EQ(onboardingTaskRoute(T::exitCode), QStringLiteral("/admin/interview"));
}

TEST(OnboardingChecklist, RoutesAreCheckedWithoutTheirQuery) {
  QStringList asked;
  OnboardingSignals s = admin();
  // Records each path it is asked about and allows it. The recorder is captured by reference, so
  // the list has to outlive the signals.
  s.routeAllowed = [&asked](const QString& path) {
    asked << path;
    return true;
  };
  // The returned rows are not needed; the call is made for the questions it asks.
  buildOnboardingChecklist(s);
  EXPECT_TRUE(asked.contains(u"/providers"));
  EXPECT_TRUE(asked.contains(u"/admin/team"));
  // A route may carry a query such as ?new=1, but permission is asked for the bare path. A rule
  // that compares whole paths would otherwise refuse the page.
  EXPECT_FALSE(asked.contains(u"/providers?new=1"));
  EXPECT_EQ(onboardingTaskRoute(T::clinicCreated), std::nullopt);
  EXPECT_EQ(onboardingTaskImportRoute(T::firstPatient), QStringLiteral("/patients/import"));
  EXPECT_EQ(onboardingTaskImportRoute(T::providers), std::nullopt);
}

// The first patient's row offers its import only where the member may open
// it (a build without the import page does not offer it).
TEST(OnboardingChecklist, TheImportIsOfferedOnlyWhereItOpens) {
  for (const bool importOpens : {true, false}) {
    OnboardingSignals s = admin();
    // Refuses nothing but the import page, so the first patient row itself must remain in both
    // rounds and only its import route may vary.
    s.routeAllowed = [importOpens](const QString& path) { return importOpens || path != u"/patients/import"; };
    const auto rows = buildOnboardingChecklist(s);
    const auto first = itemOf(rows, T::firstPatient);
    ASSERT_TRUE(first);
    // The text is wrapped in an optional so that both branches of the condition share a type with
    // std::nullopt.
    EXPECT_EQ(first->importRoute, importOpens ? std::optional(QStringLiteral("/patients/import")) : std::nullopt);
    EXPECT_EQ(itemOf(rows, T::providers)->importRoute, std::nullopt);
  }
}

TEST(OnboardingChecklist, TheImagingRowIsDoneByADeviceOrByTheAnswerThatThereIsNone) {
  // Separates two results: done is true with a device or with the answer that there is none, while
  // configured is true only with a device. Without a device but with that answer, the row is done
  // yet not configured.
  struct Case {
    bool configured;
    bool noDevice;
    bool done;
    bool byDevice;
  };
  const Case cases[] = {
      {false, false, false, false}, {false, true, true, false}, {true, false, true, true}, {true, true, true, true}};
  for (const Case& c : cases) {
    OnboardingSignals s;
    s.imagingConfigured = c.configured;
    s.noImagingDeviceHere = c.noDevice;
    // The list is kept: the item points into it.
    const QList<OnboardingChecklistItem> items = buildOnboardingChecklist(s);
    const OnboardingChecklistItem* imaging = itemOf(items, T::imaging);
    ASSERT_TRUE(imaging);
    EXPECT_EQ(imaging->done, c.done) << c.configured << c.noDevice;
    EXPECT_EQ(imaging->configured, c.byDevice) << c.configured << c.noDevice;
  }
  // Default signals are enough for the created clinic's row, which is done and configured from the
  // start.
  const QList<OnboardingChecklistItem> fresh = buildOnboardingChecklist({});
  const OnboardingChecklistItem* created = itemOf(fresh, T::clinicCreated);
  EXPECT_TRUE(created->done);
  EXPECT_TRUE(created->configured);
}

TEST(OnboardingChecklist, FeesAreSetUpWithAFeeAndEveryPlannedKnownServicePriced) {
  // An own service without a fee, in a catalogue that has no fees at all.
  const QString own = QStringLiteral(R"({"custom":[{"code":"CU-0a1b2c3d","name":"Guard"}]})");
  struct Case {
    const char* name;
    QString catalog;
    QStringList inUse;
    bool setUp;
    QStringList unpriced;
  };
  // Two conditions must hold: at least one fee exists, and no known service in use lacks one. An
  // empty catalogue fails the first with nothing to list as unpriced. D0150 at 80 with D2391 in
  // use fails the second. A code the catalogue does not know is ignored, a fee of 0 counts as
  // missing, and D2391, D1110, D2391 comes back as D1110, D2391.
  const Case cases[] = {
      {"no fee, no plan", QStringLiteral("{}"), {}, false, {}},
      {"a fee, no plan", QStringLiteral(R"({"fees":{"D0150":80}})"), {}, true, {}},
      {"a planned service unpriced",
       QStringLiteral(R"({"fees":{"D0150":80}})"),
       {QStringLiteral("D0150"), QStringLiteral("D2391")},
       false,
       {QStringLiteral("D2391")}},
      {"a code the catalog lacks", QStringLiteral(R"({"fees":{"D0150":80}})"), {QStringLiteral("X-OLD")}, true, {}},
      {"a zero fee is none",
       QStringLiteral(R"({"fees":{"D0150":80,"D1110":0}})"),
       {QStringLiteral("D1110")},
       false,
       {QStringLiteral("D1110")}},
      {"sorted, each once",
       QStringLiteral(R"({"fees":{"D0150":80}})"),
       {QStringLiteral("D2391"), QStringLiteral("D1110"), QStringLiteral("D2391")},
       false,
       {QStringLiteral("D1110"), QStringLiteral("D2391")}},
      {"an own service counts", own, {QStringLiteral("CU-0a1b2c3d")}, false, {QStringLiteral("CU-0a1b2c3d")}},
  };
  for (const Case& c : cases) {
    const ProcedureCatalog catalog = ProcedureCatalog::fromSettingsJson(c.catalog);
    EXPECT_EQ(feesSetUp(catalog, c.inUse), c.setUp) << c.name;
    EXPECT_EQ(unpricedServicesInUse(catalog, c.inUse), c.unpriced) << c.name;
  }
}

TEST(OnboardingChecklist, RowsShownPutTheOpenOnesFirstInTheirOrder) {
  // Open and done rows alternate so that a wrong order shows.
  const QList<OnboardingChecklistItem> items{
      {T::clinicCreated, std::nullopt, true, true, std::nullopt},
      {T::providers, onboardingTaskRoute(T::providers), false, false, std::nullopt},
      {T::fees, onboardingTaskRoute(T::fees), true, true, std::nullopt},
      {T::firstPatient, onboardingTaskRoute(T::firstPatient), false, false, std::nullopt}};
  // The open rows come first and each group keeps its given order: providers and first patient,
  // then clinic created and fees. The parentheses round the expected list keep the macro from
  // splitting it at its commas.
  EXPECT_EQ(tasksOf(checklistRowsShown(items)), (QList<T>{T::providers, T::firstPatient, T::clinicCreated, T::fees}));
}

}  // namespace
}  // namespace qiv::test
