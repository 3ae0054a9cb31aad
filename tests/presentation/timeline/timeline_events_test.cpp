// The rows of the timeline: grouping of completed chart work and of one
// day's radiographs, the texts of each source, guards by the member's
// screens, and the split into upcoming and history.

#include "presentation/features/timeline/timeline_events.h"
#include "core/utils/clinic_clock.h"
#include "data/session/clinic_config.h"
#include "domain/imaging/film_named_person.h"
#include "presentation/shared/visits/visit_status_visuals.h"
#include "support/money_literals.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// A fixed UTC moment that the rows are offset from, so results do not depend on the day the tests
// run.
const DateTime kTimelineDay = DateTime::utc(2024, 5, 6, 9);

// Builds a composite filling on tooth 16, completed by u1 unless told otherwise, so that each call
// shows just what sets its record apart. The minutes count from kTimelineDay, and 60 * 24 + 1
// falls on the next day.
ClinicalRecord work(const QString& id, const QString& surface, int minutes, const QString& by = QStringLiteral("u1"),
                    const QString& status = QStringLiteral("COMPLETED"), int tooth = 16) {
  ClinicalRecord r;
  r.id = id;
  r.patientId = QStringLiteral("p1");
  r.toothNumber = tooth;
  r.surfaceId = surface;
  r.conditionCode = QStringLiteral("COMPOSITE");
  r.status = status;
  r.dateRecorded = kTimelineDay.add(std::chrono::minutes(minutes));
  r.createdBy = by;
  return r;
}

// Returns the first event whose key begins with keyStart, or null. The pointer leads into the
// given list, so the list must be kept in a variable wherever the row is read afterwards; a
// temporary list will do only within the same expression.
const TimelineEvent* find(const QList<TimelineEvent>& events, const QString& keyStart) {
  for (const TimelineEvent& e : events)
    if (e.key.startsWith(keyStart)) return &e;
  return nullptr;
}

// Leaves the language flag and both access guards at their defaults; tests set them where they
// matter.
TimelineContext englishContext() {
  TimelineContext c;
  c.patientId = QStringLiteral("p1");
  return c;
}

TEST(TimelineEvents, CompletedWorkGroupsByToothConditionDayAndAuthor) {
  TimelineState s;
  // Three groups come out of this list: a, b, c and f together, then d by its author and e by its
  // day. The planned record g is no completed work and joins none.
  s.chartRecords = {work("a", "o", 1),
                    work("b", "M", 2),
                    work("c", "O", 3),
                    work("d", "D", 4, QStringLiteral("u2")),                          // another member
                    work("e", "L", 60 * 24 + 1),                                      // another day
                    work("f", "O", 5, QStringLiteral("u1"), QStringLiteral("done")),  // "done" counts
                    work("g", "WHOLE", 6, QStringLiteral("u1"), QStringLiteral("PLANNED"))};
  // Completed like the others, but a missing tooth is a condition and not work done. Counted, it
  // would make a fourth group.
  ClinicalRecord missing = work("h", "WHOLE", 7);
  missing.conditionCode = QStringLiteral("MISSING");
  s.chartRecords.append(missing);
  const auto groups = groupCompletedWork(s.chartRecords);
  ASSERT_EQ(groups.size(), 3);
  EXPECT_EQ(groups[0].records.size(), 4);
  // The surfaces recorded are o, M, O and O. Letters that differ only in case count once in the
  // spelling met first, and M comes before o although o was recorded earlier.
  EXPECT_EQ(groups[0].surfaces(), (QStringList{"M", "o"}));
  EXPECT_FALSE(groups[0].whole());

  const auto events = timelineEvents(s, englishContext());
  // The key carries the id of the group's first record, while the time below comes from its last
  // one, f at minute 5.
  const TimelineEvent* row = find(events, "chart:a");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->subtitle, "Tooth 16 · Mesial, Occlusal · Completed");
  EXPECT_EQ(row->at, kTimelineDay.add(std::chrono::minutes(5)));  // the latest of the group

  // One WHOLE record makes the group whole, even beside a record of a single surface.
  CompletedWork mixed{{work("x", "WHOLE", 1), work("y", "M", 2)}};
  EXPECT_TRUE(mixed.whole());
}

TEST(TimelineEvents, TextsOfEachSource) {
  TimelineState s;
  Radiograph pa, bw;
  pa.id = QStringLiteral("r1");
  pa.type = RadiographType::periapical;
  pa.captureDate = kTimelineDay;
  bw.id = QStringLiteral("r2");
  bw.type = RadiographType::bitewing;
  bw.captureDate = kTimelineDay.add(std::chrono::minutes(10));
  // Findings on one film are enough to mark the whole day's row as AI analyzed.
  bw.aiFindings = QStringLiteral("[{\"finding\":\"caries\"}]");
  // The later film is listed first on purpose: the row must name the films by capture time,
  // periapical at 9:00 before bitewing at 9:10.
  s.radiographs = {bw, pa};
  Prescription rx;
  rx.id = QStringLiteral("rx1");
  // Medications that cannot be parsed count as none, so the row still appears and reads "0
  // medications".
  rx.medicationsJson = QStringLiteral("not json");
  // A doctor's name of blanks counts as no name, so the byline falls back to the member who
  // created the prescription, looked up in membersByUser.
  rx.doctorName = QStringLiteral("  ");
  rx.createdBy = QStringLiteral("u1");
  s.prescriptions = {rx};
  ClinicMember member;
  member.userId = QStringLiteral("u1");
  member.displayName = QStringLiteral("Sara");
  s.membersByUser.insert(member.userId, member);
  LedgerEntry charge{.id = QStringLiteral("c1"),
                     .patientId = QStringLiteral("p1"),
                     .type = QStringLiteral("Charge"),
                     .amount = 120_money,
                     .date = kTimelineDay,
                     .description = QStringLiteral("Filling")};
  LedgerEntry reversal = charge;
  // The reversal is tied to its charge by its id, "rev-" followed by the charge's id, with the
  // amount negated. The charge is the row that gets muted and titled as reversed; the reversal
  // itself stays plain.
  reversal.id = QStringLiteral("rev-c1");
  reversal.amount = -120_money;
  // The type is an ordinary Payment; of the fields set here, the id beginning with "pr-" is what
  // tells a request from money received.
  LedgerEntry request{.id = QStringLiteral("pr-9"),
                      .patientId = QStringLiteral("p1"),
                      .type = QStringLiteral("Payment"),
                      .amount = 50_money,
                      .date = kTimelineDay};
  s.ledger = {charge, reversal, request};
  PatientDocument avatar, scan;
  avatar.id = QStringLiteral("d0");
  // A document with this title is the patient's picture and gets no row.
  avatar.title = QStringLiteral("__avatar__");
  scan.id = QStringLiteral("d1");
  scan.fileName = QStringLiteral("referral.pdf");
  s.documents = {avatar, scan};
  PathologyCase consult;
  consult.id = QStringLiteral("pc1");
  consult.resultText = QString(200, u'x');
  s.pathologyCases = {consult};
  Appointment cancelled;
  cancelled.id = QStringLiteral("ap1");
  cancelled.visitStatus = QStringLiteral("scheduled");
  // The visit status still says scheduled, so the row has to take the cancellation from the
  // booking status.
  cancelled.status = QStringLiteral("cancelled");
  cancelled.startTime = kTimelineDay;
  s.appointments = {cancelled};

  TimelineContext c = englishContext();
  // Closing the schedule takes the tap from the visit's row but leaves the row listed, unlike the
  // ledger further down, which disappears.
  c.may = [](const QString& path) { return path != QStringLiteral("/schedule"); };
  const auto events = timelineEvents(s, c);

  const TimelineEvent* day = find(events, "radiographs:");
  ASSERT_TRUE(day);
  EXPECT_EQ(day->title, "2 radiographs");
  EXPECT_EQ(day->subtitle, "Periapical · Bitewing · AI analyzed");
  EXPECT_EQ(day->at, bw.captureDate);
  // A film filed over another person's name in its file says whose.
  TimelineState stranger = s;
  // Index 1 is the periapical film, as the list was filled with bw first. The change is made on a
  // copy, so the checks that follow still use the unmarked films in s.
  stranger.radiographs[1].namedInFile =
      FilmNamedPerson{QStringLiteral("Dave Stranger"), QStringLiteral("X-88002"), std::nullopt}.encode();
  const auto strangerEvents = timelineEvents(stranger, c);
  const TimelineEvent* marked = find(strangerEvents, "radiographs:");
  ASSERT_TRUE(marked);
  // The name and the ID are wrapped in the invisible marks U+2068 and U+2069, which keep their
  // text direction apart from the sentence. They are removed here to compare the plain words.
  EXPECT_EQ(QString(marked->subtitle).remove(QChar(0x2068)).remove(QChar(0x2069)),
            "Periapical · Bitewing · AI analyzed · Its file named Dave Stranger (ID X-88002).");

  const TimelineEvent* script = find(events, "rx:");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->title, "Prescription · Signed");
  EXPECT_EQ(script->subtitle, "0 medications");
  EXPECT_EQ(script->byline, QString::fromUtf16(u"Authored by \u2068Sara\u2069"));

  // The prefix cannot match the reversal by mistake, because that key goes on with "rev-" right
  // after the colon.
  const TimelineEvent* reversed = find(events, "ledger:c1");
  ASSERT_TRUE(reversed);
  EXPECT_TRUE(reversed->muted);
  EXPECT_TRUE(reversed->title.endsWith(QStringLiteral("Reversed")));
  ASSERT_TRUE(find(events, "ledger:rev-c1"));
  EXPECT_FALSE(find(events, "ledger:rev-c1")->muted);
  EXPECT_TRUE(find(events, "ledger:pr-9")->title.startsWith(QStringLiteral("Payment request")));

  EXPECT_FALSE(find(events, "document:d0"));
  EXPECT_EQ(find(events, "document:d1")->subtitle, "referral.pdf");

  const QString clipped = find(events, "pathology:")->subtitle;
  // 200 characters are cut to the first 90, and the ellipsis is added after them.
  EXPECT_EQ(clipped, QString(90, u'x') + QString::fromUtf16(u"…"));

  const TimelineEvent* visit = find(events, "appointment:");
  ASSERT_TRUE(visit);
  EXPECT_TRUE(visit->muted);
  EXPECT_EQ(visit->visitStatus, QStringLiteral("cancelled"));
  EXPECT_FALSE(visit->tap);  // the schedule is closed to this member

  // A screen closed to the member hides its source altogether.
  c.may = [](const QString& path) { return !path.endsWith(QStringLiteral("/ledger")); };
  EXPECT_FALSE(find(timelineEvents(s, c), "ledger:"));

  // Films the member may see before this build has their page: listed, not opened.
  c.permits = [](const QString&) { return true; };
  // The two guards now disagree: permits allows the films, may does not open their page. The row
  // then stays without a tap, and it goes only when permits refuses the path too.
  c.may = [](const QString& path) { return !path.endsWith(QStringLiteral("/radiology")); };
  // Kept in a variable because films points into it.
  const QList<TimelineEvent> listed = timelineEvents(s, c);
  const TimelineEvent* films = find(listed, "radiographs:");
  ASSERT_TRUE(films);
  EXPECT_FALSE(films->tap);
  c.permits = [](const QString& path) { return !path.endsWith(QStringLiteral("/radiology")); };
  EXPECT_FALSE(find(timelineEvents(s, c), "radiographs:"));
}

// A visit reads its status through the visit status visuals: the visit
// status, else the booking status, normalised; a cancelled or no-show visit
// takes that status's own icon and colour.
TEST(TimelineEvents, VisitRowsTakeTheStatusVisuals) {
  // An empty offStatus stands for a visit that takes place as usual, whose row is neither muted
  // nor given a status of its own.
  struct Case {
    const char* visitStatus;
    const char* bookingStatus;
    bool persian;
    QString label;  // the title's end
    std::optional<QString> offStatus;
  };
  // The first two rows show either status calling the visit off: "No-Show" becomes no_show over a
  // scheduled booking, and a booking of "Canceled", with one l, becomes cancelled over a scheduled
  // visit. With both empty the visit reads as scheduled.
  const Case cases[] = {
      {"No-Show", "Scheduled", false, QStringLiteral("Visit · No-show"), QStringLiteral("no_show")},
      {"scheduled", "Canceled", false, QStringLiteral("Visit · Cancelled"), QStringLiteral("cancelled")},
      {"seated", "Seated", false, QStringLiteral("Visit · In chair"), std::nullopt},
      {"checked-out", "Checked Out", false, QStringLiteral("Visit · Checked out"), std::nullopt},
      {"", "", false, QStringLiteral("Visit · Scheduled"), std::nullopt},
      {"cancelled", "Cancelled", true, VisitStatusVisuals::label(true, QStringLiteral("cancelled")),
       QStringLiteral("cancelled")},
  };
  for (const Case& k : cases) {
    TimelineState s;
    Appointment visit;
    visit.id = QStringLiteral("ap1");
    visit.visitStatus = QString::fromLatin1(k.visitStatus);
    visit.status = QString::fromLatin1(k.bookingStatus);
    visit.startTime = kTimelineDay;
    s.appointments = {visit};
    TimelineContext c = englishContext();
    c.fa = k.persian;
    const QList<TimelineEvent> events = timelineEvents(s, c);
    const TimelineEvent* row = find(events, "appointment:");
    ASSERT_TRUE(row) << k.visitStatus;
    EXPECT_TRUE(row->title.endsWith(k.label)) << row->title.toStdString();
    if (k.persian) EXPECT_TRUE(row->title.startsWith(QStringLiteral("ویزیت"))) << row->title.toStdString();
    EXPECT_EQ(row->visitStatus, k.offStatus) << k.visitStatus;
    // A row is muted exactly when it carries a status that calls the visit off.
    EXPECT_EQ(row->muted, k.offStatus.has_value()) << k.visitStatus;
  }
}

// A visit's row names its chair as the clinic typed it, in the screen's digits;
// a chair named with the app's word and its number, with the screen's word.
TEST(TimelineEvents, AVisitsChairReadsInTheScreensDigits) {
  ClinicSettings chairs;
  chairs.operatories = {QStringLiteral("Chair 1"), QStringLiteral("یونیت ۲")};
  // The configuration is shared by the whole process, so the guard below clears it on leaving the
  // test, also when an ASSERT returns early. Otherwise these chairs would reach later tests.
  ClinicConfig::instance().apply(chairs);
  struct Cleared {
    ~Cleared() { ClinicConfig::instance().clear(); }
  } cleared;
  // Both the word and the digit follow the screen: the chair typed in Persian reads "Chair 2" in
  // English, and "Chair 1" turns Persian the other way.
  const struct {
    const char* chair;
    bool fa;
    QString shown;
  } cases[] = {
      {"Chair 1", true, QStringLiteral("یونیت ۱")},
      {"Chair 1", false, QStringLiteral("Chair 1")},
      {"یونیت ۲", false, QStringLiteral("Chair 2")},
  };
  for (const auto& k : cases) {
    TimelineState s;
    Appointment visit;
    visit.id = QStringLiteral("ap1");
    visit.operatoryId = QString::fromUtf8(k.chair);
    visit.startTime = kTimelineDay;
    s.appointments = {visit};
    TimelineContext c = englishContext();
    c.fa = k.fa;
    const QList<TimelineEvent> events = timelineEvents(s, c);
    const TimelineEvent* row = find(events, "appointment:");
    ASSERT_TRUE(row) << k.chair;
    EXPECT_TRUE(row->subtitle.contains(k.shown)) << row->subtitle.toStdString();
  }
}

TEST(TimelineEvents, SplitAtNowPutsTheMomentItselfInHistory) {
  const DateTime now = kTimelineDay;
  // The offsets +2 h, 0, +1 h and -1 h are out of order, so the test also shows that the split
  // sorts.
  const QList<DateTime> items{now.add(std::chrono::hours(2)), now, now.add(std::chrono::hours(1)),
                              now.subtract(std::chrono::hours(1))};
  // The items are times themselves, so the function that gives an item's time returns it
  // unchanged.
  const auto [history, upcoming] = splitAtNow(
      items, [](const DateTime& d) { return d; }, now);
  // Both lists start nearest to now: upcoming ascends from +1 h to +2 h, history descends from now
  // to -1 h.
  EXPECT_EQ(upcoming, (QList<DateTime>{now.add(std::chrono::hours(1)), now.add(std::chrono::hours(2))}));
  EXPECT_EQ(history, (QList<DateTime>{now, now.subtract(std::chrono::hours(1))}));
}

}  // namespace
}  // namespace qiv::test
