/*
 * Follows a book of follow-up checks from JSON text through lookup and wording to the list of
 * suggestions. Most tests share one book that mixes good entries with malformed ones, and each
 * parses its own copy. The rule throughout is that a bad entry costs only itself, while a bad head
 * or checks field costs the whole book.
 */
#include "domain/interview/next_checks.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// The odd entries are intentional and the tests count on them. The group sizes matter as well:
// "surgery" has seven checks, "filling" adds one new one, and "rx" would bring a ninth, one over
// the limit of eight.
const char* kBook = R"({
  "id": "next_checks", "version": 3, "status": "signed", "signedBy": "Dr. A",
  "scales": {"pain": [{"id": "none", "fa": "هیچ", "en": "None"}, 7, {"id": "bad", "en": "Bad", "fa": 1}],
             "empty": 5},
  "checks": [
    {"id": "pain_after", "scale": "pain", "tooth": true, "label": {"fa": "درد", "en": "Pain"},
     "ask": {"fa": "آیا {where} درد دارد؟", "en": "Does {where} still hurt?"}, "hint": "0-10"},
    {"id": "bleeding", "scale": "pain", "tooth": "true", "ask": {"en": "Any bleeding near {where}?"}},
    {"id": "rx_ok", "scale": "pain", "ask": "not an object"},
    {"id": "", "scale": "pain"},
    {"id": "lost", "scale": "nowhere"},
    "not a check",
    {"id": "c4", "scale": "pain"}, {"id": "c5", "scale": "pain"}, {"id": "c6", "scale": "pain"},
    {"id": "c7", "scale": "pain"}, {"id": "c8", "scale": "pain"}, {"id": "c9", "scale": "pain"}
  ],
  "groups": {"filling": ["pain_after", "bleeding", "unknown"], "surgery": ["pain_after", "c4", "c5", "c6", "c7",
             "c8", "c9"], "odd": 3},
  "rx": ["rx_ok", "pain_after"],
  "where": {"fa": "دهانتان", "en": "your mouth"},
  "more": {"en": "Tell us more"}
})";

// The result is dereferenced without a check, so kBook must remain a text that parses.
NextChecksBook book() { return *NextChecksBook::tryParse(QString::fromUtf8(kBook)); }

TEST(NextChecksBookParse, WhatIsReadAndWhatIsSkipped) {
  const NextChecksBook b = book();
  EXPECT_EQ(b.file.version, 3);
  EXPECT_EQ(b.file.status, CatalogStatus::signedOff);
  std::vector<QString> ids;
  for (const auto& c : b.checks) ids.push_back(c.id);
  // Nine of the twelve entries remain, in file order. Dropped are the one with an empty id, the
  // one whose scale does not exist, and the plain string.
  EXPECT_EQ(ids, (std::vector<QString>{"pain_after", "bleeding", "rx_ok", "c4", "c5", "c6", "c7", "c8", "c9"}));
  EXPECT_TRUE(b.check("pain_after")->tooth);
  EXPECT_FALSE(b.check("bleeding")->tooth);  // "true" as text is no yes
  // Its "ask" is a string instead of an object, which empties the wording but keeps the check.
  EXPECT_EQ(b.check("rx_ok")->askEn, u"");
  EXPECT_EQ(b.check("pain_after")->hint, u"0-10");
  EXPECT_EQ(b.check("nope"), nullptr);
  // The stray 7 is gone. The option "bad" stays, with empty Persian text because its value there
  // is a number.
  EXPECT_EQ(b.scales.at("pain").size(), 2u);
  EXPECT_EQ(b.scales.at("pain")[1], (NextCheckOption{"bad", "", "Bad"}));
  // A scale or group that is not a list stays under its name as an empty entry, so at() still
  // finds it.
  EXPECT_TRUE(b.scales.at("empty").empty());
  EXPECT_TRUE(b.groups.at("odd").empty());
  EXPECT_EQ(b.rx, (std::vector<QString>{"rx_ok", "pain_after"}));
  EXPECT_EQ(b.moreEn, u"Tell us more");
  EXPECT_EQ(b.moreFa, u"");
}

TEST(NextChecksBookParse, NoBookForAnotherFileOrABrokenOne) {
  struct Case {
    const char* name;
    std::optional<QString> text;
    bool book;
    size_t checks;
  };
  // Compare the rows for checks: an object instead of a list rejects the book, whereas a check
  // with an unknown scale is only left out and the book still loads with none. The id alone is
  // enough for a valid book.
  const Case cases[] = {
      {"no file", std::nullopt, false, 0},
      {"broken JSON", QString("{"), false, 0},
      {"a list", QString("[]"), false, 0},
      {"another book", QString(R"({"id":"since_last"})"), false, 0},
      {"checks that are no list", QString(R"({"id":"next_checks","checks":{}})"), false, 0},
      {"a head value of the wrong kind", QString(R"({"id":"next_checks","version":"3"})"), false, 0},
      {"no scales: no checks", QString(R"({"id":"next_checks","checks":[{"id":"a","scale":"s"}]})"), true, 0},
      {"just the id", QString(R"({"id":"next_checks"})"), true, 0},
  };
  for (const Case& c : cases) {
    const auto parsed = NextChecksBook::tryParse(c.text);
    // Stops the test on a mismatch, before the number of checks is compared.
    ASSERT_EQ(parsed.has_value(), c.book) << c.name;
    if (parsed) EXPECT_EQ(parsed->checks.size(), c.checks) << c.name;
  }
}

TEST(NextChecksBookWords, RegionsPlacesQuestionsAndOptions) {
  struct Region {
    int tooth;
    const char* en;
    const char* fa;
  };
  // The first digit gives the quadrant: 1 upper right, 2 upper left, 3 lower left, 4 lower right,
  // with 5 to 8 repeating these for milk teeth. The second counts outwards from the midline; 3 is
  // still front and 5 already back. So 83 is lower right, front.
  const Region regions[] = {
      {11, "upper right front tooth", "دندان بالا سمت راست (جلو)"},
      {26, "upper left back tooth", "دندان بالا سمت چپ (عقب)"},
      {33, "lower left front tooth", "دندان پایین سمت چپ (جلو)"},
      {47, "lower right back tooth", "دندان پایین سمت راست (عقب)"},
      {55, "upper right back tooth", "دندان بالا سمت راست (عقب)"},
      {83, "lower right front tooth", "دندان پایین سمت راست (جلو)"},
  };
  for (const Region& r : regions) {
    EXPECT_EQ(NextChecksBook::toothRegion(r.tooth, false), QString::fromUtf8(r.en)) << r.tooth;
    EXPECT_EQ(NextChecksBook::toothRegion(r.tooth, true), QString::fromUtf8(r.fa)) << r.tooth;
  }
  const NextChecksBook b = book();
  EXPECT_EQ(b.where({11, 12}, false), u"your upper right front tooth");  // one region, once
  // Regions are joined with "and", with "your" said once. Without teeth, the book's own phrase is
  // used instead.
  EXPECT_EQ(b.where({12, 36}, false), u"your upper right front tooth and lower left back tooth");
  EXPECT_EQ(b.where({12, 36}, true), u"دندان بالا سمت راست (جلو) و دندان پایین سمت چپ (عقب)");
  EXPECT_EQ(b.where({}, false), u"your mouth");
  EXPECT_EQ(b.where({}, true), u"دهانتان");
  EXPECT_EQ(b.question(*b.check("pain_after"), false, {46}), u"Does your lower right back tooth still hurt?");
  EXPECT_EQ(b.question(*b.check("pain_after"), true, {}), u"آیا دهانتان درد دارد؟");
  // A check not about teeth ignores them.
  EXPECT_EQ(b.question(*b.check("bleeding"), false, {46}), u"Any bleeding near your mouth?");
  // The option "bad" has no Persian text and keeps an empty label; the English one does not step
  // in.
  EXPECT_EQ(b.options(*b.check("pain_after"), true),
            (std::vector<InterviewOption>{{"none", "هیچ", false}, {"bad", "", false}}));
  NextCheck unknown;
  unknown.scale = "nowhere";
  EXPECT_TRUE(b.options(unknown, false).empty());
}

TEST(NextChecksBookSuggestions, EachCheckOnceWithItsTeethAndAtMostEight) {
  const NextChecksBook b = book();
  // The two fillings merge into one pain_after with their teeth sorted: 36, 14 and 11 become 11,
  // 14, 36. "crown" has no group and adds nothing. The checks from "rx" come last, and pain_after
  // is not repeated there.
  const auto picks = b.suggestedChecks(true, {}, {{"filling", {36, 14}}, {"filling", {11}}, {"crown", {22}}});
  ASSERT_EQ(picks.size(), 3u);
  EXPECT_EQ(picks[0].check.id, u"pain_after");
  EXPECT_EQ(picks[0].teeth, (std::vector<int>{11, 14, 36}));
  EXPECT_EQ(picks[1].check.id, u"bleeding");
  EXPECT_TRUE(picks[1].teeth.empty());  // not about teeth
  EXPECT_EQ(picks[2].check.id, u"rx_ok");

  // Already asked at the visit: never suggested.
  const auto asked = b.suggestedChecks(true, {"pain_after"}, {{"filling", {36}}});
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].check.id, u"bleeding");
  EXPECT_EQ(asked[1].check.id, u"rx_ok");

  // Surgery gives seven checks and filling adds bleeding as the eighth, so rx_ok no longer fits.
  // pain_after still collects the teeth of both treatments, 48 and 36.
  const auto many = b.suggestedChecks(true, {}, {{"surgery", {48}}, {"filling", {36}}});
  ASSERT_EQ(many.size(), 8u);
  EXPECT_EQ(many[0].teeth, (std::vector<int>{36, 48}));
  EXPECT_EQ(many[7].check.id, u"bleeding");
  // With no treatments and the first argument false, no source is left, so the list is empty.
  EXPECT_TRUE(b.suggestedChecks(false, {}, {}).empty());
}

}  // namespace
}  // namespace qiv
