// An emergency told at the tablet reaches the front desk on another device:
// the desk's "Urgent requests" leads to an alert that names the patient and
// says what to do, the visit's badge opens that word rather than a new
// interview, a new interview is offered only under it, a replaced urgent
// interview keeps its badge while its alert stands, and a visit done drops it.

#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/sync_date.h"
#include "data/alerts/alert_center.h"
#include "data/session/clinic_config.h"
#include "data/sync/sync_engine.h"
#include "presentation/features/alerts/alert_center_page.h"
#include "presentation/features/board/board_card.h"
#include "presentation/features/board/flow_board_page.h"
#include "presentation/features/interview/interview_start_sheet.h"
#include "presentation/features/interview/urgent_interview_sheet.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/today/today_page.h"
#include "support/app/app_harness.h"
#include "support/app/patient_rows.h"
#include "support/backend/run_task.h"
#include "support/clock_at_wall_time.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QTest>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

// The check-in tablet: another device of the clinic, signed in as the
// owner, uploading the patient's interview as the tablet does.
class Tablet {
 public:
  // The tablet has a client and a session of its own, so signing in here leaves the receptionist's
  // session in the app alone. The sign-in has finished when the constructor returns, so write()
  // can be called at once. The harness is kept by reference and has to outlive the tablet.
  explicit Tablet(AppHarness& app) : app_(app) {
    BackendConfig config;
    config.baseUrl = app.backend().baseUrl();
    config.anonKey = app.backend().anonKey();
    client_ = std::make_unique<BackendClient>(config, nullptr);
    const auto& user = app.demoUser(QStringLiteral("owner"));
    runTask(client_->auth().signInWithPassword(user.username + app.backend().syntheticDomain(), user.password));
  }
  // Over a row the server holds, as this release writes, naming each column it carries.
  void write(const QString& table, Json row) {
    // The row is taken by value, so the clinic, stamp and flag set here do not show up in the
    // caller's copy.
    row["clinic_id"] = app_.demoClinicId();
    // The stamp is the moment of writing, even for an interview dated in the past, so a second
    // write of the same id is newer than the first.
    row["updated_at"] = SyncDate::toIso(DateTime::now());
    row["deleted"] = false;
    // The list is built in full before it is put into the row, so it does not name itself. For a
    // row given as id and status it holds clinic_id, deleted and status; id and updated_at are
    // left out.
    Json named = Json::array();
    for (auto it = row.begin(); it != row.end(); ++it)
      if (it.key() != "id" && it.key() != "updated_at") named.push_back(it.key());
    row["changed_columns"] = std::move(named);
    runTask(client_->rest().upsert(table, Json::array({row})));
  }
  // An interview of the visit, answered, of the given tier.
  void interview(const QString& id, const QString& visit, const char* urgency, const DateTime& at,
                 Json flags = Json::array()) {
    // `at` dates the interview's start and creation, while write() stamps the change with the
    // present. Calling this again with the same id writes over the earlier row, which is how the
    // test marks an interview as replaced. The flags go in as JSON text, "[]" when none are given.
    const QString stamp = SyncDate::toIso(at);
    write(QStringLiteral("interviews"), Json{{"id", id},
                                             {"patient_id", kPatient},
                                             {"appointment_id", visit},
                                             {"kind", "new_problem"},
                                             {"base_mode", "full"},
                                             {"channel", "device"},
                                             {"respondent", "patient"},
                                             {"recorded_via", "patient"},
                                             {"urgency", urgency},
                                             {"budget_json", "{\"maxPages\":4}"},
                                             {"pages_used", 1},
                                             {"flags_json", flags.dump()},
                                             {"profiles_json", "[]"},
                                             {"context_snapshot_json", "{\"lang\":\"en\"}"},
                                             {"started_at", stamp},
                                             {"created_at", stamp}});
  }
  // The id is made from the interview and the number, for example "ud-iv:1:2" for turn 2 of
  // "ud-iv". Within an interview each turn therefore needs its own `seq`, or it would overwrite an
  // earlier one.
  void turn(const QString& interview, int seq, const char* kind, const char* role, const Json& payload) {
    const QString stamp = SyncDate::toIso(DateTime::now());
    write(QStringLiteral("interview_turns"), Json{{"id", interview + QStringLiteral(":1:%1").arg(seq)},
                                                  {"interview_id", interview},
                                                  {"patient_id", kPatient},
                                                  {"seq", seq},
                                                  {"role", role},
                                                  {"kind", kind},
                                                  {"payload_json", payload.dump()},
                                                  {"created_at", stamp}});
  }

  // Every interview and turn written here points to this id, so the patient row put on the server
  // must carry the same one.
  static constexpr const char* kPatient = "ud-p";

 private:
  AppHarness& app_;
  std::unique_ptr<BackendClient> client_;
};

// Empty in three cases: no board, no card for the visit, or a card without chips. A caller that
// wants to show a label is gone must therefore also check that the list is not empty.
QStringList chipLabels(FlowBoardPage* board, const QString& visit) {
  QStringList out;
  if (board)
    if (const std::optional<BoardCardItem> card = board->cardItem(visit))
      for (const FrontDeskChip& chip : card->chips) out << chip.label;
  return out;
}

// Gives a copy of the handler of the first chip with this label. When there is none the function
// is empty and tests as false, so a caller can poll for it; calling it then would throw.
std::function<void()> chipTap(FlowBoardPage* board, const QString& visit, const QString& label) {
  if (board)
    if (const std::optional<BoardCardItem> card = board->cardItem(visit))
      for (const FrontDeskChip& chip : card->chips)
        if (chip.label == label) return chip.onTap;
  return {};
}

// Gathers the labels at any depth below the part, one per line, and gives an empty string for a
// null part.
QString labelsOf(QWidget* part) {
  QStringList out;
  if (part)
    for (QLabel* label : part->findChildren<QLabel*>()) out << label->text();
  return out.join(u'\n');
}

TEST(WholeAppUrgentInterview, TheTabletsEmergencyReachesTheDeskByNameAndWhatToDo) {
  // Ten in the morning: the interview minutes before the visit is on the
  // visit's day, whatever the hour the suite runs (just past midnight, it was
  // the day before's).
  const ClockAtWallTime clock(QTime(10, 0));
  // Declared after the clock and so destroyed before it: the app does not outlive the time it runs
  // on.
  AppHarness app;
  clock.keepsBackend(app.backend());
  ASSERT_TRUE(app.start());
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  ASSERT_TRUE(app.signIn(QStringLiteral("receptionist")));
  ASSERT_TRUE(app.waitForSession());
  ASSERT_TRUE(app.waitForSplashDone());
  const QString clinic = app.demoClinicId();
  // value(0) gives an empty string when the clinic has no chair, which the next check turns into a
  // clear failure.
  const QString chair = ClinicConfig::instance().operatories.value(0);
  ASSERT_FALSE(chair.isEmpty());
  const DateTime now = DateTime::now();
  // Twenty minutes ago, but not before the day began. At 10:00 this gives 09:40; at 00:10 it would
  // give 00:00 rather than 23:50 of the day before.
  const DateTime start = std::max(ClinicClock::dayStart(ClinicClock::today(now)), now.subtract(20min));
  const QString visit = QStringLiteral("ud-v");
  // Patient and visit are put straight on the server, so the desk knows them only once it has
  // synced.
  app.backend().putRow(QStringLiteral("patients"),
                       backendPatientRow(QString::fromLatin1(Tablet::kPatient), clinic, QStringLiteral("Mina"),
                                         QStringLiteral("Rahimi"), std::nullopt));
  app.backend().putRow(
      QStringLiteral("appointments"),
      backendVisitRow(visit, clinic, QString::fromLatin1(Tablet::kPatient), start, QStringLiteral("arrived"), chair));

  // At the tablet the patient answers that the bleeding will not stop.
  Tablet tablet(app);
  const QString urgent = QStringLiteral("ud-iv");
  tablet.interview(urgent, visit, "emergency", now.subtract(5min));
  tablet.turn(
      urgent, 1, "answers", "patient",
      Json{{"page", "base"}, {"answers", Json::array({Json{{"q", "safety.bleeding"}, {"selected", {"yes"}}}})}});
  tablet.turn(urgent, 2, "event", "system", Json{{"event", "urgency"}, {"tier", "emergency"}, {"rules", {"bleeding"}}});
  // Pulls the tablet's rows now instead of waiting for the app's own cycle. The alert may appear a
  // little later, hence the wait that follows.
  runTask(app.registry().get<SyncEngine>().syncNow(), 30s);

  // The desk's list holds it, as an alert it is told of: the desk reads no report.
  const QString alertId = clinic + QStringLiteral(":interview_urgent:") + urgent + QStringLiteral(":emergency");
  AlertCenter& center = app.registry().get<AlertCenter>();
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // Matched by its full id, which holds the clinic, the interview and the tier, so another alert
    // cannot satisfy the wait.
    for (const Alert& a : center.view().alerts)
      if (a.id == alertId) return true;
    return false;
  })) << "the emergency reached the desk's alerts";
  // Being in the list and being told are kept apart, so the second is checked on its own.
  EXPECT_TRUE(center.view().toldIds.contains(alertId));

  // "Urgent requests 1" on the day's page leads to it.
  ASSERT_TRUE(app.go(QStringLiteral("/today")));
  QPointer<TodayPage> today = app.pageAs<TodayPage>();
  ASSERT_TRUE(today);
  // The entry is copied out of the loop, so it stays usable after the page's own list has changed.
  std::optional<TodayAlert> urgentChip;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    for (const TodayAlert& a : today->alerts())
      if (a.key == TodayAlertKey::urgentRequests && a.count == 1) urgentChip = a;
    return urgentChip.has_value();
  })) << "the day's page counts the emergency";
  today->openAlert(*urgentChip);
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/alerts"))) << app.location().toStdString();
  QPointer<AlertCenterPage> alerts = app.pageAs<AlertCenterPage>();
  ASSERT_TRUE(alerts);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return alerts->card(alertId) != nullptr; }));
  EXPECT_EQ(alerts->card(alertId)->titleText(), QStringLiteral("Pre-visit interview: emergency"));
  const QString body = alerts->card(alertId)->bodyText();
  EXPECT_TRUE(body.contains(QStringLiteral("Mina Rahimi")) && body.contains(QStringLiteral("Tell the dentist now.")))
      << body.toStdString();
  // The stem covers both the question "safety.bleeding" and the rule "bleeding", in any case, so
  // neither can slip into the text the desk reads.
  EXPECT_FALSE(body.contains(QStringLiteral("bleed"), Qt::CaseInsensitive)) << "the answers stay the report's";
  app.root()->window()->resize(1280, 900);
  // The last function names the text that has to be found in each language, here the label of the
  // button that leads to the board.
  shootAndCheckEveryLook(
      QStringLiteral("alerts"), QStringLiteral("desk_told_of_an_urgent_interview"), app.root()->window(),
      [&](bool fa, bool dark) { app.setLook(fa, dark); },
      [](bool fa) { return QStringList{fa ? QStringLiteral(u"باز کردن تابلو") : QStringLiteral("Open the board")}; });
  // Back to English and light, since the labels compared from here on are English. The page is
  // then fetched anew, because a change of look may have replaced it and its cards.
  app.setLook(false, false);
  alerts = app.pageAs<AlertCenterPage>();
  ASSERT_TRUE(alerts);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return alerts->card(alertId) != nullptr; }));
  ASSERT_TRUE(app.click(alerts->card(alertId)->actionButton()));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/board"))) << app.location().toStdString();

  // The visit's badge tells what to do; it starts no new interview.
  QPointer<FlowBoardPage> board = app.pageAs<FlowBoardPage>();
  ASSERT_TRUE(board);
  std::function<void()> tap;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    // Stores the handler and tests it in one step, so the wait ends with `tap` ready to call.
    return bool(tap = chipTap(board, visit, QStringLiteral("Urgent: see now")));
  })) << chipLabels(board, visit).join(u'|').toStdString();
  tap();
  ASSERT_TRUE(
      AppHarness::waitUntil([] { return openUrgentInterviewSheet() && openUrgentInterviewSheet()->isVisible(); }));
  QPointer<UrgentInterviewSheet> sheet = openUrgentInterviewSheet();
  // Checked after the urgent sheet has become visible, when the tap has had its effect; before
  // that, the absence of the other sheet would prove nothing.
  EXPECT_FALSE(openInterviewStartSheet() && openInterviewStartSheet()->isVisible());
  EXPECT_EQ(sheet->titleText(), QStringLiteral("Pre-visit interview: emergency"));
  EXPECT_TRUE(sheet->toldText().contains(QStringLiteral("Mina Rahimi")) &&
              sheet->toldText().contains(QStringLiteral("Tell the dentist now.")))
      << sheet->toldText().toStdString();
  shootAndCheckEveryLook(
      QStringLiteral("interview"), QStringLiteral("urgent_interview_sheet"), sheet->window(),
      [&](bool fa, bool dark) {
        app.setLook(fa, dark);
        // The condition is never true, so this runs for its whole timeout and lets the sheet
        // settle in the new look before the picture is taken.
        AppHarness::waitUntil([] { return false; }, 50);
      },
      [](bool fa) {
        return QStringList{fa ? QStringLiteral(u"شروع مصاحبهٔ تازه…") : QStringLiteral(u"Start a new interview…")};
      });
  app.setLook(false, false);
  // The sheet is held by a QPointer and tested again, as it has just been through several changes
  // of look.
  ASSERT_TRUE(sheet && sheet->startNewButton());

  // A new interview only under what it replaces.
  QTest::mouseClick(sheet->startNewButton(), Qt::LeftButton);
  ASSERT_TRUE(
      AppHarness::waitUntil([] { return openInterviewStartSheet() && openInterviewStartSheet()->isVisible(); }));
  QPointer<InterviewStartSheet> startSheet = openInterviewStartSheet();
  const QString existing = labelsOf(startSheet->part(QStringLiteral("startSheet:existing")));
  EXPECT_TRUE(existing.contains(QStringLiteral("This visit's interview calls for the dentist now")) &&
              existing.contains(QStringLiteral("its alert stays open")))
      << existing.toStdString();
  // Closed without starting anything, so the visit's interviews stay as they were for the next
  // step.
  if (startSheet && startSheet->window()) startSheet->window()->close();
  ASSERT_TRUE(
      AppHarness::waitUntil([] { return !openInterviewStartSheet() || !openInterviewStartSheet()->isVisible(); }));

  // Replaced by a newer interview of the visit, the emergency keeps the badge while its alert stands.
  tablet.interview(urgent, visit, "emergency", now.subtract(5min), Json::array({"replaced"}));
  // Started one minute ago against five for the emergency, so it is the newer of the two, and it
  // has no urgency of its own. If the board went by the latest interview alone, the urgent badge
  // would vanish.
  tablet.interview(QStringLiteral("ud-iv2"), visit, "none", DateTime::now().subtract(1min));
  tablet.turn(QStringLiteral("ud-iv2"), 1, "answers", "patient", Json{{"page", "base"}, {"answers", Json::array()}});
  runTask(app.registry().get<SyncEngine>().syncNow(), 30s);
  ASSERT_TRUE(app.go(QStringLiteral("/board")));
  board = app.pageAs<FlowBoardPage>();
  ASSERT_TRUE(board);
  EXPECT_TRUE(AppHarness::waitUntil([&] {
    return chipLabels(board, visit).contains(QStringLiteral("Urgent: see now"));
  })) << chipLabels(board, visit).join(u'|').toStdString();
  // The newer interview has an empty set of answers, yet its state must not take the place of the
  // urgent badge.
  EXPECT_FALSE(chipLabels(board, visit).contains(QStringLiteral("Form incomplete")));

  // The visit done, its badge says where the interview stands.
  Json done =
      backendVisitRow(visit, clinic, QString::fromLatin1(Tablet::kPatient), start, QStringLiteral("completed"), chair);
  // Start and chair are the same as in the first row and the status alone differs, so a change in
  // the badge comes from the visit being completed.
  tablet.write(QStringLiteral("appointments"), done);
  runTask(app.registry().get<SyncEngine>().syncNow(), 30s);
  EXPECT_TRUE(AppHarness::waitUntil([&] {
    const QStringList labels = chipLabels(board, visit);
    // The list must hold something, because a missing card also yields no labels and would
    // otherwise pass for a dropped badge.
    return !labels.isEmpty() && !labels.contains(QStringLiteral("Urgent: see now"));
  })) << chipLabels(board, visit).join(u'|').toStdString();
}

}  // namespace
}  // namespace qiv::test
