// The words of a follow-up in both languages: kinds, reasons, items, values,
// close reasons, call outcomes and finished labels.

#include "presentation/features/follow_ups/follow_up_texts.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "data/session/clinic_config.h"
#include "domain/entities/follow_up.h"
#include "support/qstring_printer.h"
#include "uikit/icons/app_icon.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// Builds follow-ups by hand, each with a kind, a status and a Json reason, and compares the text
// functions' answers with fixed strings. The first test runs a table of reasons through
// followUpReason in English and, where given, in Persian; the second checks the shorter labels,
// icons, call outcomes and money value one by one. Every reason is asked for at this fixed moment,
// so "today" and "12 days ago" do not depend on the day the tests run.
const DateTime kNow = DateTime::local(2031, 5, 20, 10, 0);

// The anchor is 18 May, two days before kNow, and no case changes it. A reason without a date of
// its own falls back on it: a recall with an empty reason reads as due on 18 May, and so in the
// past. The note and the close reason stay unset, and tests that need them set them afterwards.
FollowUp followUp(const char* kind, Json reason, const char* status = "open") {
  FollowUp f;
  f.id = QStringLiteral("f1");
  f.kind = QString::fromUtf8(kind);
  f.status = QString::fromUtf8(status);
  f.anchorOn = DateTime::local(2031, 5, 18);
  f.reason = std::move(reason);
  return f;
}
// Expected dates go through AppDate, so these tests pin the sentence around a date and not how the
// date is written.
QString day(int y, int m, int d, bool fa = false) { return AppDate::formatFor(DateTime::local(y, m, d), fa); }
// A null name or an absent tooth leaves its key out of the object. A blank name is still stored,
// which lets the table tell an item without a name from one whose name is only a space.
Json acceptedItem(const char* d, std::optional<int> t) {
  Json i = Json::object();
  if (d) i["d"] = d;
  if (t) i["t"] = *t;
  return i;
}

// Rows are filled by position, so the order of these fields must match the table below. The name
// is only printed when a row fails.
struct ReasonCase {
  const char* name;
  FollowUp followUp;
  QString english;
  QString persian;  // empty: not checked
};

// Besides the wording, the rows fix which fact wins when a reason holds several. A waiting status
// beats a missed visit, and a missed visit beats both treatment under way and a recall's due date.
// A row that carries two facts is there for that order, so dropping one of them empties the check.
TEST(FollowUpTexts, ReasonsSayWhyEachFollowUpExists) {
  const QString tooth = ClinicConfig::instance().tooth(16, false);
  // Only the first item is named and the others are counted: three items give "Filling", its tooth
  // and "2 more". The last one has no tooth, which must not keep it from being counted.
  const Json three =
      Json::array({acceptedItem("Filling", 16), acceptedItem("Crown", 11), acceptedItem("Scaling", std::nullopt)});
  // Days are counted back from kNow: 8 May is 20 - 8 = 12 days ago, and 19 June, still ahead,
  // reads as today and not as a negative count.
  const std::vector<ReasonCase> cases{
      {"one item, no dates", followUp("treatment", {{"items", Json::array({acceptedItem("Filling", 16)})}}),
       "Filling " + tooth + " accepted, not booked yet", ""},
      {"three items", followUp("treatment", {{"items", three}}),
       "Filling " + tooth + " and 2 more accepted, not booked yet",
       // The Latin name isolated: the tooth's number reads after it, not inside its run.
       "\u2068Filling\u2069 " + ClinicConfig::instance().tooth(16, true) +
           " و ۲ مورد دیگر پذیرفته شده و هنوز نوبت ندارد"},
      {"tooth only", followUp("treatment", {{"items", Json::array({acceptedItem(nullptr, 16)})}}),
       tooth + " accepted, not booked yet", ""},
      {"first item empty",
       followUp("treatment", {{"items", Json::array({acceptedItem(" ", std::nullopt), acceptedItem("Crown", 11)})}}),
       "Accepted treatment accepted, not booked yet",
       "درمان پذیرفته‌شده پذیرفته شده و هنوز نوبت ندارد"},
      {"accepted today", followUp("treatment", {{"acceptedOn", "2031-05-20"}}),
       "Accepted treatment accepted today, not booked yet",
       "درمان پذیرفته‌شده امروز پذیرفته شد و هنوز نوبت ندارد"},
      {"accepted yesterday", followUp("treatment", {{"acceptedOn", "2031-05-19"}}),
       "Accepted treatment accepted yesterday, not booked yet", ""},
      {"accepted ahead counts as today", followUp("treatment", {{"acceptedOn", "2031-06-19"}}),
       "Accepted treatment accepted today, not booked yet", ""},
      {"accepted 12 days ago", followUp("treatment", {{"acceptedOn", "2031-05-08"}}),
       "Accepted treatment accepted 12 days ago, not booked yet",
       "درمان پذیرفته‌شده ۱۲ روز پیش پذیرفته شد و هنوز نوبت ندارد"},
      {"waiting wins over a miss", followUp("treatment", {{"missedOn", "2031-05-02"}}, "waiting"),
       "Accepted treatment: next visit booked",
       "درمان پذیرفته‌شده: نوبت بعدی گرفته شده"},
      {"treatment missed", followUp("treatment", {{"missedOn", "2031-05-02"}, {"inProgress", true}}),
       "Missed the visit on " + day(2031, 5, 2), "به نوبت " + day(2031, 5, 2, true) + " نیامد"},
      {"under way", followUp("treatment", {{"inProgress", true}}),
       "Treatment under way (Accepted treatment); the next visit isn't booked", ""},
      {"recall on the anchor, past", followUp("recall", Json::object()), "Check-up was due on " + day(2031, 5, 18),
       "موعد مراجعه " + day(2031, 5, 18, true) + " بود"},
      {"recall due today", followUp("recall", {{"dueOn", "2031-05-20"}}), "Check-up due on " + day(2031, 5, 20),
       "موعد مراجعه: " + day(2031, 5, 20, true)},
      {"recall booked", followUp("recall", {{"dueOn", "2031-05-20"}}, "waiting"),
       "Check-up due on " + day(2031, 5, 20) + "; a visit is booked", ""},
      {"recall missed", followUp("recall", {{"dueOn", "2031-05-20"}, {"missedOn", "2031-05-10"}}),
       "Missed the visit on " + day(2031, 5, 10), ""},
      {"missed", followUp("missed", {{"missedOn", "2031-05-10"}}), "Missed the visit on " + day(2031, 5, 10), ""},
      {"cancelled", followUp("missed", {{"cancelled", true}}), "The visit on " + day(2031, 5, 18) + " was cancelled",
       "نوبت " + day(2031, 5, 18, true) + " لغو شد"},
      {"post-op with items",
       followUp("post_op",
                {{"items", Json::array({acceptedItem("Extraction", std::nullopt)})}, {"visitOn", "2031-05-17"}}),
       "Ask how they are after Extraction on " + day(2031, 5, 17), ""},
      {"post-op without", followUp("post_op", Json::object()),
       "Ask how they are after the visit on " + day(2031, 5, 18),
       "حالشان را بعد از ویزیت " + day(2031, 5, 18, true) + " بپرسید"},
      {"unclosed one", followUp("visits_unclosed", {{"day", "2031-05-19"}, {"count", 1}}),
       "1 visit on " + day(2031, 5, 19) + " was never closed", ""},
      {"unclosed without a count", followUp("visits_unclosed", {{"day", "2031-05-19"}}),
       "0 visits on " + day(2031, 5, 19) + " were never closed", ""},
      {"unclosed three", followUp("visits_unclosed", {{"day", "2031-05-19"}, {"count", 3}}),
       "3 visits on " + day(2031, 5, 19) + " were never closed",
       "۳ نوبتِ " + day(2031, 5, 19, true) + " هنوز بسته نشده‌اند"},
      {"manual without a note", followUp("manual", Json::object()), "To do", "کار پیگیری"},
      {"unknown kind", followUp("lab_chase", Json::object()), "To do", "کار پیگیری"},
  };
  // The checks do not stop at the first failure, so one run lists every row whose wording is off.
  for (const ReasonCase& c : cases) {
    EXPECT_EQ(followUpReason(false, c.followUp, kNow), c.english) << c.name;
    if (!c.persian.isEmpty()) EXPECT_EQ(followUpReason(true, c.followUp, kNow), c.persian) << c.name;
  }
  // A note replaces the generic "To do" and comes back as typed, even when Persian is asked for.
  FollowUp noted = followUp("manual", Json::object());
  noted.note = QStringLiteral("Ask about the night guard");
  EXPECT_EQ(followUpReason(true, noted, kNow), noted.note);
}

TEST(FollowUpTexts, KindsReasonsOutcomesAndValues) {
  EXPECT_EQ(followUpKindLabel(false, "post_op"), "After-treatment check");
  EXPECT_EQ(followUpKindLabel(true, "visits_unclosed"), "نوبت‌های بسته‌نشده");
  // A kind the code does not know gets a general label and the checklist icon, never an empty
  // text.
  EXPECT_EQ(followUpKindLabel(false, "lab_chase"), "To do");
  EXPECT_EQ(followUpKindIcon("lab_chase"), AppIconKind::checklist);
  EXPECT_EQ(followUpKindIcon("post_op"), AppIconKind::healthSafety);

  // No reason at all and the automatic code share one wording, so a closed follow-up has a label
  // in both cases.
  EXPECT_EQ(closeReasonLabel(false, std::nullopt), "No longer applies");
  EXPECT_EQ(closeReasonLabel(false, QStringLiteral("auto_source_gone")), "No longer applies");
  EXPECT_EQ(closeReasonLabel(true, QStringLiteral("cant_reach")), "دستمان به بیمار نمی‌رسد");
  EXPECT_EQ(pickableCloseReasons().size(), 6);

  // Codes match by exact case; any other spelling gives no outcome and not a near guess.
  EXPECT_EQ(tryFromCode<CallOutcome>(QStringLiteral("no_answer")), CallOutcome::noAnswer);
  EXPECT_EQ(tryFromCode<CallOutcome>(QStringLiteral("No_Answer")), std::nullopt);
  EXPECT_EQ(callOutcomeLabel(true, CallOutcome::problem), "مشکل دارد");
  EXPECT_EQ(callOutcomesFor("post_op").front(), CallOutcome::fine);
  EXPECT_EQ(callOutcomesFor("manual").size(), 5);
  // Here an unknown kind does not borrow from manual: it reads "To do" as manual does, but gets
  // none of manual's five outcomes.
  EXPECT_TRUE(callOutcomesFor("visits_unclosed").isEmpty());
  EXPECT_TRUE(callOutcomesFor("lab_chase").isEmpty());

  // The close reason follows the "Closed" prefix; the expired and done follow-ups below carry no
  // reason and show their status alone.
  FollowUp closed = followUp("recall", Json::object(), "closed");
  closed.closedReason = QStringLiteral("moved_away");
  EXPECT_EQ(followUpFinishedLabel(false, closed), "Closed: Moved away");
  EXPECT_EQ(followUpFinishedLabel(true, followUp("recall", Json::object(), "expired")), "مهلتش گذشت");
  EXPECT_EQ(followUpFinishedLabel(false, followUp("recall", Json::object(), "done")), "Done");

  const FollowUp worth = followUp("treatment", {{"value", 250.5}});
  // The value must exist before the next line reads through it, so a missing one ends the test
  // here.
  ASSERT_TRUE(followUpValue(false, worth, true));
  EXPECT_TRUE(followUpValue(false, worth, true)->startsWith("Worth "));
  // The same follow-up gives nothing once the last argument is false. A value of zero and a value
  // on a recall give nothing either, even with it true.
  EXPECT_FALSE(followUpValue(false, worth, false));
  EXPECT_FALSE(followUpValue(false, followUp("treatment", {{"value", 0}}), true));
  EXPECT_FALSE(followUpValue(false, followUp("recall", {{"value", 100}}), true));
}

}  // namespace
}  // namespace qiv::test
