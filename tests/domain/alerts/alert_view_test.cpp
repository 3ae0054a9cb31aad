// What one member is shown of the clinic's alerts: the filter (access, the
// alerts' moment, dentist scope, dismissals), read marks of the current
// raising, the view's equality that decides a publication, and which
// alerts a desktop notification announces.

#include "domain/alerts/alert_view.h"
#include "core/utils/clinic_clock.h"
#include "domain/alerts/alert_catalog.h"
#include "domain/alerts/alert_notify.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// 21:00 UTC is 00:30 of 6 March in Tehran: the clinic's today is the 6th.
const DateTime kViewNow = DateTime::utc(2024, 3, 5, 21, 0);

// The id doubles as the dedupe key, and the label is the same for every alert, so cases differ
// just by id, kind, raise time and args. resolvedAt is left as constructed; a case that needs a
// closed alert sets it afterwards.
Alert viewAlert(const QString& id, AlertKind kind, const DateTime& raised, Json args = Json::object()) {
  Alert a;
  a.id = id;
  a.kind = kind;
  a.dedupeKey = id;
  a.label = QStringLiteral("Sara Ahmadi");
  a.args = std::move(args);
  a.raisedAt = raised;
  return a;
}

// Leaves the second member, reaches, empty. An empty reaches must count as no restriction: the
// view built with this visibility further down still lists the interview that a filled-in reaches
// had held back.
AlertVisibility everyone() {
  return {[](QStringView) { return true; }, {}};
}

// Keeps the order of the list, so comparing the result with a QStringList checks sorting as well
// as membership.
QStringList viewIds(const QList<Alert>& alerts) {
  QStringList out;
  for (const Alert& a : alerts) out << a.id;
  return out;
}

// The zone provider is set through a static call and therefore outlives a single test. Pairing
// SetUp with TearDown gives each test the Tehran calendar and leaves no provider behind for tests
// that run later in the same process.
class AlertViewRules : public ::testing::Test {
 protected:
  void SetUp() override {
    ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
  }
  void TearDown() override { ClinicClock::setZoneProvider(nullptr); }
};

// Three ways of ageing are covered. A freed slot or a late lab case goes stale at its instant, the
// exact second included. Day-bound kinds go by the clinic's date: 20:31 UTC is 00:01 on the 6th in
// Tehran and still today, while 20:29 UTC is 23:59 on the 5th and past. A support reply lasts
// seven days, and exactly seven days is still fresh. Confirmations differ from the other day-bound
// kinds, as they are stale already on the day they name.
TEST_F(AlertViewRules, AnAlertIsStaleOnceItsMomentHasPassedOnTheClinicsCalendar) {
  const struct {
    const char* what;
    AlertKind kind;
    const char* key;
    QString value;
    bool stale;
  } cases[] = {
      {"a freed slot that has begun", AlertKind::appointmentCancelled, "startIso", "2024-03-05T21:00:00.000Z", true},
      {"a freed slot still ahead", AlertKind::appointmentCancelled, "startIso", "2024-03-05T21:00:01.000Z", false},
      {"a visit with a late case that began", AlertKind::labCaseLate, "appointmentIso", "2024-03-05T20:00:00Z", true},
      {"tomorrow's confirmations, on the clinic's tomorrow", AlertKind::unconfirmedTomorrow, "dateIso", "2024-03-07",
       false},
      // The device in UTC still has the 5th; the clinic is on the 6th.
      {"confirmations of the clinic's today", AlertKind::unconfirmedTomorrow, "dateIso", "2024-03-06", true},
      {"a medical alert of the clinic's today", AlertKind::medicalAlertToday, "startIso", "2024-03-05T20:31:00Z",
       false},
      {"a medical alert of the clinic's yesterday", AlertKind::medicalAlertToday, "startIso", "2024-03-05T20:29:00Z",
       true},
      {"an urgent interview of yesterday", AlertKind::interviewUrgent, "startIso", "2024-03-04T10:00:00Z", true},
      {"a problem reported yesterday", AlertKind::interviewProblem, "startIso", "2024-03-04T10:00:00Z", true},
      {"overdue follow-ups counted today", AlertKind::followUpsOverdue, "dateIso", "2024-03-06", false},
      {"overdue follow-ups counted yesterday", AlertKind::followUpsOverdue, "dateIso", "2024-03-05", true},
      {"a support reply of 7 days ago", AlertKind::supportReply, "startIso", "2024-02-27T21:00:00Z", false},
      {"a support reply older than 7 days", AlertKind::supportReply, "startIso", "2024-02-27T20:59:59Z", true},
      {"an unreadable time", AlertKind::appointmentCancelled, "startIso", "soon", false},
      {"low stock never", AlertKind::lowStock, "startIso", "2020-01-01T00:00:00Z", false},
      {"an overdue balance never", AlertKind::overdueBalance, "startIso", "2020-01-01T00:00:00Z", false},
  };
  for (const auto& c : cases) {
    // Each alert was raised one hour ago, so the raise time is the same throughout and the verdict
    // can come only from the kind and its single arg.
    const Alert a = viewAlert(QStringLiteral("a"), c.kind, kViewNow.subtract(hours(1)), Json{{c.key, c.value}});
    EXPECT_EQ(isAlertStale(a, kViewNow), c.stale) << c.what;
  }
  Alert numeric = viewAlert(QStringLiteral("a"), AlertKind::appointmentCancelled, kViewNow, Json{{"startIso", 5}});
  EXPECT_FALSE(isAlertStale(numeric, kViewNow)) << "a value that is not a text never makes it stale";
  // Without any args there is no moment to compare, and the alert stays, just as it does for the
  // unreadable time and the number.
  EXPECT_FALSE(isAlertStale(viewAlert(QStringLiteral("a"), AlertKind::appointmentCancelled, kViewNow), kViewNow));
}

// Kinds differ in what a missing provider means. An interview naming none, or a blank one, reaches
// the member anyway, whereas prescriptions and problems after treatment then reach just those
// whose scope test accepts an absent id. Swapping the two defaults would either hide unassigned
// interviews or show unassigned treatment problems to members bound to one dentist.
TEST_F(AlertViewRules, AlertsBoundToATreatingProviderReachOnlyTheMembersOfThatProvider) {
  // Bound to dentist A ("prov-a"), or without any dentist scope.
  const AlertScopeTest boundToA = [](const std::optional<QString>& id) { return id == QStringLiteral("prov-a"); };
  // Accepts an absent id too. boundToA rejects it, because an empty optional does not equal a
  // string; the rows without a provider rest on this difference.
  const AlertScopeTest unscoped = [](const std::optional<QString>&) { return true; };
  const struct {
    const char* what;
    AlertKind kind;
    Json args;
    // Filled in as owner flag, provider flag, own provider id, scope test. The owner flag
    // overrides the scope. A provider with an own id is matched on that id even where the scope
    // would accept more, and spaces are trimmed on both sides: "prov-x " in the alert matches
    // "prov-x". With no own id, the scope test decides.
    AlertMember member;
    bool reaches;
  } cases[] = {
      {"an interview of A, to an assistant of A",
       AlertKind::interviewUrgent,
       Json{{"providerId", "prov-a"}},
       {false, false, std::nullopt, boundToA},
       true},
      {"an interview of B, to an assistant of A",
       AlertKind::interviewUrgent,
       Json{{"providerId", "prov-b"}},
       {false, false, std::nullopt, boundToA},
       false},
      {"an interview of B, to the owner",
       AlertKind::interviewProblem,
       Json{{"providerId", "prov-b"}},
       {true, false, std::nullopt, boundToA},
       true},
      {"an interview naming no provider",
       AlertKind::interviewUrgent,
       Json::object(),
       {false, false, std::nullopt, boundToA},
       true},
      {"an interview of a blank provider",
       AlertKind::interviewUrgent,
       Json{{"providerId", "  "}},
       {false, false, std::nullopt, boundToA},
       true},
      {"a provider sees their own patients only, whatever the scope",
       AlertKind::interviewUrgent,
       Json{{"providerId", "prov-b"}},
       {false, true, QStringLiteral(" prov-x "), unscoped},
       false},
      {"a provider sees their own",
       AlertKind::interviewUrgent,
       Json{{"providerId", "prov-x "}},
       {false, true, QStringLiteral("prov-x"), unscoped},
       true},
      {"a provider without an own id goes by scope",
       AlertKind::interviewUrgent,
       Json{{"providerId", "prov-a"}},
       {false, true, std::nullopt, boundToA},
       true},
      {"prescriptions of A and B, to an assistant of A",
       AlertKind::orphanedRxDrafts,
       Json{{"providerIds", "prov-b, prov-a"}},
       {false, false, std::nullopt, boundToA},
       true},
      {"prescriptions of B only",
       AlertKind::orphanedRxDrafts,
       Json{{"providerIds", "prov-b,,"}},
       {false, false, std::nullopt, boundToA},
       false},
      {"prescriptions of nobody named, to a scoped member",
       AlertKind::orphanedRxDrafts,
       Json::object(),
       {false, false, std::nullopt, boundToA},
       false},
      {"prescriptions, to a member without scope",
       AlertKind::orphanedRxDrafts,
       Json{{"providerIds", "prov-b"}},
       {false, false, std::nullopt, unscoped},
       true},
      {"a problem after treatment by A",
       AlertKind::followUpProblem,
       Json{{"providerId", "prov-a"}},
       {false, false, std::nullopt, boundToA},
       true},
      {"a problem after treatment with no provider",
       AlertKind::followUpProblem,
       Json{{"providerId", ""}},
       {false, false, std::nullopt, boundToA},
       false},
      {"a problem after treatment, to a member without scope",
       AlertKind::followUpProblem,
       Json::object(),
       {false, false, std::nullopt, unscoped},
       true},
      {"low stock reaches everyone",
       AlertKind::lowStock,
       Json{{"providerId", "prov-b"}},
       {false, false, std::nullopt, boundToA},
       true},
  };
  // For prescriptions one matching id in the comma-separated list is enough. "prov-b, prov-a"
  // reaches a member of A only if the list is split and the space before prov-a is trimmed.
  for (const auto& c : cases)
    EXPECT_EQ(alertReachesMember(viewAlert(QStringLiteral("a"), c.kind, kViewNow, c.args), c.member), c.reaches)
        << c.what;
}

TEST_F(AlertViewRules, TheViewKeepsWhatTheMemberMaySeeAndCountsTheUnreadOfTheCurrentRaising) {
  const DateTime raised = kViewNow.subtract(hours(2));
  Alert stock = viewAlert(QStringLiteral("stock"), AlertKind::lowStock, raised);
  // Raised an hour before the others, so it can come first in the view only through its urgency.
  // Its slot is three hours ahead, which keeps it from being stale.
  Alert cancelled = viewAlert(QStringLiteral("cancelled"), AlertKind::appointmentCancelled, raised.subtract(hours(1)),
                              Json{{"startIso", kViewNow.add(hours(3)).toIso8601String()}});
  // The slot began a minute ago, so this alert is missing from both views below, even from the one
  // with full access.
  Alert started = viewAlert(QStringLiteral("started"), AlertKind::appointmentCancelled, raised,
                            Json{{"startIso", kViewNow.subtract(minutes(1)).toIso8601String()}});
  Alert resolved = viewAlert(QStringLiteral("resolved"), AlertKind::urgentRequest, raised);
  resolved.resolvedAt = kViewNow;
  Alert dismissed = viewAlert(QStringLiteral("dismissed"), AlertKind::urgentRequest, raised);
  // The date has to be the clinic's today, the 6th. With the UTC date, the 5th, the alert would be
  // stale and drop out before its read mark could be checked.
  Alert read = viewAlert(QStringLiteral("read"), AlertKind::followUpsOverdue, raised, Json{{"dateIso", "2024-03-06"}});
  Alert reraised = viewAlert(QStringLiteral("reraised"), AlertKind::overdueBalance, raised);
  Alert interview = viewAlert(QStringLiteral("interview"), AlertKind::interviewUrgent, raised,
                              Json{{"providerId", "prov-b"}, {"critical", true}});
  const QList<Alert> alerts{stock, cancelled, started, resolved, dismissed, read, reraised, interview};
  // Each receipt holds the alert id, the member, the read time and the dismissal time, in that
  // order. A mark counts from two minutes before the raising onwards, so the one set 121 seconds
  // before is a single second too early and leaves its alert unread.
  const QList<AlertReceipt> receipts{
      {QStringLiteral("dismissed"), QStringLiteral("u"), std::nullopt, raised.add(minutes(5))},
      // Read 2 minutes after the raising: counts.
      {QStringLiteral("read"), QStringLiteral("u"), raised.add(minutes(2)), std::nullopt},
      // Read more than 2 minutes before this raising: an earlier raising's mark.
      {QStringLiteral("reraised"), QStringLiteral("u"), raised.subtract(seconds(121)), std::nullopt},
      // A receipt with neither mark changes nothing.
      {QStringLiteral("stock"), QStringLiteral("u"), std::nullopt, std::nullopt},
  };
  // The two gates work independently: canSee removes the stock alert by its surface, and reaches
  // removes the interview by its id. Either refusal is enough to hide an alert.
  AlertVisibility noInventory;
  noInventory.canSee = [](QStringView surface) { return surface != u"inventory"; };
  noInventory.reaches = [](const Alert& a) { return a.id != u"interview"; };

  const AlertView view = buildAlertView(alerts, noInventory, kViewNow, receipts);
  EXPECT_TRUE(view.loaded);
  // Urgent first, then newest, then id.
  EXPECT_EQ(viewIds(view.alerts), (QStringList{"cancelled", "read", "reraised"}));
  EXPECT_EQ(view.readIds, (QSet<QString>{"read"}));
  // Three alerts are shown and one of them is read, which leaves two.
  EXPECT_EQ(view.unreadCount, 2);
  // Takes the same inputs as the view and returns what a dismissal took out of it. The resolved
  // and the started alert do not turn up here either.
  EXPECT_EQ(viewIds(dismissedAlerts(alerts, noInventory, kViewNow, receipts)), (QStringList{"dismissed"}));

  // Access to the inventory and the interview's reach bring them in.
  const AlertView all = buildAlertView(alerts, everyone(), kViewNow, receipts);
  EXPECT_EQ(viewIds(all.alerts), (QStringList{"interview", "cancelled", "read", "reraised", "stock"}));
  // Five are shown and one is read. The stock alert counts as unread although it has a receipt,
  // since that receipt carries no mark.
  EXPECT_EQ(all.unreadCount, 4);

  // A dismissal within two minutes before the raising still counts; earlier it does not.
  Alert again = dismissed;
  // Puts the raising exactly 120 seconds after the dismissal, the last moment at which the mark
  // still counts. One more second, added below, makes the mark belong to an earlier raising.
  again.raisedAt = raised.add(minutes(5)).add(seconds(120));
  EXPECT_TRUE(receiptCounts(receipts[0].dismissedAt, again));
  again.raisedAt = again.raisedAt.add(seconds(1));
  EXPECT_FALSE(receiptCounts(receipts[0].dismissedAt, again));
  EXPECT_FALSE(receiptCounts(std::nullopt, again));
  // The receipts are unchanged and the alert keeps its id; the later raise time alone brings it
  // back, so nobody has to delete old receipts when an alert is raised again.
  const AlertView after = buildAlertView({again}, everyone(), kViewNow, receipts);
  EXPECT_EQ(viewIds(after.alerts), QStringList{"dismissed"}) << "re-raised after its dismissal: shown again";
  EXPECT_EQ(after.unreadCount, 1);
}

// A member who keeps the board but may not read interview reports is still
// shown an urgent interview's alert, as one they are told of; one who may
// open neither is not; a reader of reports opens it.
TEST_F(AlertViewRules, AnUrgentInterviewReachesWhoKeepsTheBoardAsAnAlertTheyAreToldOf) {
  const DateTime raised = kViewNow.subtract(minutes(10));
  const Alert urgent = viewAlert(QStringLiteral("urgent"), AlertKind::interviewUrgent, raised,
                                 Json{{"tier", "emergency"}, {"critical", true}});
  const Alert problem = viewAlert(QStringLiteral("problem"), AlertKind::interviewProblem, raised);
  const Alert stock = viewAlert(QStringLiteral("stock"), AlertKind::lowStock, raised);
  // The set is captured by value, because the returned visibility outlives this call. reaches
  // stays empty, so access to surfaces alone decides the rows.
  const auto seeing = [](std::initializer_list<const char16_t*> surfaces) {
    QSet<QString> allowed;
    for (const char16_t* s : surfaces) allowed.insert(QString::fromUtf16(s));
    return AlertVisibility{[allowed](QStringView surface) { return allowed.contains(surface.toString()); }, {}};
  };
  // An alert is told when it is shown to someone who lacks the surface that opens it. The front
  // desk has the board but not the reports, so the urgent interview is in both lists. The reported
  // problem goes by the board alone: the report reader off the board does not get it, and the
  // front desk gets it without being told.
  const struct {
    const char* who;
    AlertVisibility visibility;
    QStringList shown;
    QSet<QString> told;
  } cases[] = {
      {"the front desk", seeing({u"board", u"today"}), {"urgent", "problem"}, {"urgent"}},
      {"a dentist", seeing({u"board", u"interviews.report", u"inventory"}), {"urgent", "problem", "stock"}, {}},
      {"a report reader off the board", seeing({u"interviews.report"}), {"urgent"}, {}},
      {"the stock keeper", seeing({u"inventory"}), {"stock"}, {}},
  };
  for (const auto& c : cases) {
    const AlertView view = buildAlertView({urgent, problem, stock}, c.visibility, kViewNow, {});
    QStringList shown = viewIds(view.alerts);
    // Both sides are sorted because order is not the point here, and the rows may list their ids
    // in any order.
    shown.sort();
    QStringList expected = c.shown;
    expected.sort();
    EXPECT_EQ(shown, expected) << c.who;
    EXPECT_EQ(view.toldIds, c.told) << c.who;
  }
  // Told of it, a member opens the board, where its patient's visit is.
  EXPECT_EQ(AlertCatalog::toldRouteOf(AlertKind::interviewUrgent), QStringLiteral("/board"));
}

TEST_F(AlertViewRules, TwoViewsAreEqualWhenNothingAReaderShowsDiffers) {
  Alert a = viewAlert(QStringLiteral("a"), AlertKind::lowStock, kViewNow, Json{{"quantity", 2}, {"unit", "box"}});
  // Starts with one alert, one unread, loaded and both id sets empty, so that each change below
  // moves exactly one thing away from it.
  const AlertView base{{a}, 1, {}, true, {}};
  // Changes a copy and leaves base as it was, so no row can be affected by the row before it. The
  // generic parameter takes plain lambdas and the table's std::function alike.
  const auto with = [&](auto change) {
    AlertView v = base;
    change(v);
    return v;
  };
  // Two views that differ just here count as the same. If a reader ever starts to show the entity
  // id, the comparison has to include it, or the change would go unnoticed.
  EXPECT_EQ(base, with([](AlertView& v) { v.alerts[0].entityId = QStringLiteral("item-9"); }))
      << "the entity id does not show";
  EXPECT_EQ(base, with([](AlertView& v) {
              v.alerts[0].args = Json{{"unit", "box"}, {"quantity", 2}};
            }))
      << "args compare key by key";
  // Every row must make the views unequal. The extra arg leaves the existing ones alone, so
  // comparing only the keys of the base would miss it. The added alert is a copy of the first and
  // the unread count stays 1, so the length of the list itself has to be compared.
  const struct {
    const char* what;
    std::function<void(AlertView&)> change;
  } differs[] = {
      {"the label", [](AlertView& v) { v.alerts[0].label = QStringLiteral("Gloves"); }},
      {"an arg", [](AlertView& v) { v.alerts[0].args["quantity"] = 1; }},
      {"an extra arg", [](AlertView& v) { v.alerts[0].args["critical"] = true; }},
      {"the raise time", [](AlertView& v) { v.alerts[0].raisedAt = kViewNow.add(seconds(1)); }},
      {"the resolve time", [](AlertView& v) { v.alerts[0].resolvedAt = kViewNow; }},
      {"the unread count", [](AlertView& v) { v.unreadCount = 0; }},
      {"the read ids", [](AlertView& v) { v.readIds = {QStringLiteral("a")}; }},
      {"the told ids", [](AlertView& v) { v.toldIds = {QStringLiteral("a")}; }},
      {"loaded", [](AlertView& v) { v.loaded = false; }},
      {"one more alert", [](AlertView& v) { v.alerts.append(v.alerts[0]); }},
  };
  for (const auto& d : differs) EXPECT_NE(base, with(d.change)) << d.what;
}

TEST_F(AlertViewRules, ANotificationAnnouncesOnlyNewUnreadAlertsOfKindsSwitchedOn) {
  // The 900 milliseconds tell dropping from rounding: rounded, the key below would end in 208
  // instead of 207. As the key contains the raise time, a later raising of the same alert gets a
  // key of its own.
  const DateTime raised = DateTime::utc(2024, 3, 5, 9, 0, 7, 900);
  EXPECT_EQ(alertAnnouncementKey(viewAlert(QStringLiteral("c:x"), AlertKind::lowStock, raised)),
            QStringLiteral("c:x@1709629207"))
      << "whole seconds, the remainder dropped";

  Alert stock = viewAlert(QStringLiteral("stock"), AlertKind::lowStock, raised);
  // Raised an hour before the stock alert and listed after it, yet expected first in the result,
  // so urgency outranks both raise time and input order.
  Alert urgent = viewAlert(QStringLiteral("urgent"), AlertKind::urgentRequest, raised.subtract(hours(1)));
  // The switch below is on for this kind, so its absence from the result comes from the kind
  // itself, in line with the list of notifiable kinds at the end.
  Alert support = viewAlert(QStringLiteral("support"), AlertKind::supportReply, raised);
  Alert known = viewAlert(QStringLiteral("known"), AlertKind::urgentRequest, raised);
  Alert read = viewAlert(QStringLiteral("read"), AlertKind::overdueBalance, raised);
  Alert off = viewAlert(QStringLiteral("off"), AlertKind::followUpsOverdue, raised);
  Alert closed = viewAlert(QStringLiteral("closed"), AlertKind::urgentRequest, raised);
  closed.resolvedAt = raised;
  const auto kindOn = [](AlertKind k) { return k != AlertKind::followUpsOverdue; };
  // The first and third arguments hold plain alert ids, already known and already read, not the
  // id@seconds key built above. Of the seven alerts, five drop out, each for a different reason:
  // kind, known, read, switched off, resolved.
  const QList<Alert> fresh = alertsToNotify({QStringLiteral("known")}, kindOn, {QStringLiteral("read")},
                                            {stock, urgent, support, known, read, off, closed});
  EXPECT_EQ(viewIds(fresh), (QStringList{"urgent", "stock"})) << "in the alert center's order";

  const QList<AlertKind> kinds = notifiableAlertKinds();
  // Pins the size of the list, so adding or removing a notifiable kind means changing this number
  // too.
  EXPECT_EQ(kinds.size(), 13);
  EXPECT_FALSE(kinds.contains(AlertKind::supportReply));
  EXPECT_EQ(kinds.front(), AlertKind::lowStock);
}

}  // namespace
}  // namespace qiv
