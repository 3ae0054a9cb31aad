/*
 * Follows prescription warnings that were acknowledged at signing, from stored JSON to printed
 * sentences. Reading skips malformed parts, merging removes entries that say the same thing, and
 * wording turns the rest into English or Persian lines followed by the reasons. The wording
 * function takes two text maps, one applied to drug names and one wrapped around inserted pieces,
 * and the tests swap these to see where each is used.
 */
#include "domain/prescriptions/rx_acknowledgements.h"

#include "core/utils/app_date.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// Leaves text unchanged, for tests in which the name map or the wrap should have no visible
// effect.
const RxTextMap kSame = [](const QString& text) { return text; };
// A visible wrap, so that the tests see which pieces are wrapped.
const RxTextMap kBracket = [](const QString& text) { return u'[' + text + u']'; };

// Values follow the member order of RxAcknowledgement, so a reordered struct needs the same change
// here. The last two, who signed and when the patient told of it, start empty; a test that needs
// the time sets it afterwards.
RxAcknowledgement ack(const char* name, const char* kind, const char* with = "", const char* code = "",
                      std::optional<double> value = std::nullopt, std::optional<double> limit = std::nullopt,
                      const char* reason = "") {
  return {QString::fromUtf8(name),
          QString::fromUtf8(kind),
          QString::fromUtf8(with),
          QString::fromUtf8(code),
          value,
          limit,
          QString::fromUtf8(reason),
          QString(),
          std::nullopt};
}

TEST(RxAcknowledgementsTest, ReadBackForgivingly) {
  const QString json = QStringLiteral(R"([
    {"name": " Ibuprofen ", "ack": [
      {"kind": "dose", "with": "ibuprofen", "code": "overDailyMax", "value": "12.5", "limit": 3200, "by": "u1"},
      {"with": "no kind"},
      {"kind": "", "with": "empty kind"},
      {"kind": "dose", "with": "ibuprofen", "code": "overDailyMax", "value": "12.5", "limit": 3200, "by": "u1"},
      {"kind": "allergy", "with": "aspirin", "code": "crossReactive", "value": "abc", "told": "2026-03-04T10:00:00Z"},
      {"kind": "patient", "code": 7, "told": "not a date"},
      "not an object"
    ]},
    {"name": "Warfarin", "ack": "not a list"},
    42,
    {"name": "Warfarin", "ack": [{"kind": "interaction", "with": "Ibuprofen", "code": "bleeding", "reason": " Needed "}]}
  ])");
  const QList<RxAcknowledgement> read = readRxAcknowledgements(json);
  // Four entries survive: one dose, one allergy, one patient and one interaction. The entries with
  // a missing or empty kind, the exact repeat of the dose, the plain string, the "ack" that is no
  // list and the bare 42 are each skipped without losing their neighbours.
  ASSERT_EQ(read.size(), 4);
  EXPECT_EQ(read[0].name, QStringLiteral("Ibuprofen"));
  EXPECT_EQ(read[0].value, 12.5);  // a number written as text
  EXPECT_EQ(read[0].limit, 3200);
  EXPECT_EQ(read[0].by, QStringLiteral("u1"));
  EXPECT_EQ(read[1].kind, QStringLiteral("allergy"));
  // A value that is not a number is dropped, but the entry itself stays.
  EXPECT_EQ(read[1].value, std::nullopt);
  ASSERT_TRUE(read[1].told.has_value());
  // The stored UTC time comes back as local time, so the moment is compared and not the clock
  // reading.
  EXPECT_TRUE(read[1].told->isAtSameMomentAs(DateTime::utc(2026, 3, 4, 10)));
  EXPECT_FALSE(read[1].told->isUtc());
  // A code written as a number is read as its text.
  EXPECT_EQ(read[2].code, QStringLiteral("7"));
  EXPECT_EQ(read[2].told, std::nullopt);
  // The reason keeps its outer spaces when read, unlike the name " Ibuprofen " above; they are
  // trimmed only when the reason is printed.
  EXPECT_EQ(read[3].reason, QStringLiteral(" Needed "));

  // The object with an "ack" key is valid JSON, but the top level has to be a list.
  for (const char* bad : {"", "   ", "not json", "{\"ack\": []}", "[]"})
    EXPECT_TRUE(readRxAcknowledgements(QString::fromUtf8(bad)).isEmpty()) << bad;
}

TEST(RxAcknowledgementsTest, EntriesThatSayTheSameThingMerge) {
  // Thirteen entries reduce to eight. The first of each group is kept and order is preserved. An
  // interaction merges in either direction and ignoring case, "unchecked" merges whatever the
  // drug, and a dose merges across lines only when it names an ingredient. A different code always
  // keeps entries apart.
  const QList<RxAcknowledgement> all{
      ack("Ibuprofen", "interaction", "Warfarin", "bleeding"),
      ack("warfarin", "interaction", "IBUPROFEN", "bleeding"),  // the same pair seen from the other line
      ack("Warfarin", "interaction", "Ibuprofen", "toxicity"),  // another reason
      ack("A", "unchecked"),
      ack("B", "unchecked"),
      ack("C", "unchecked"),
      ack("A", "dose", "", "perKg", 10),
      ack("B", "dose", "", "perKg", 10),  // no ingredient: only the same line merges
      ack("A", "dose", "", "perKg", 10),
      ack("A", "dose", "ibuprofen", "overDailyMax", 4000),
      ack("B", "dose", "ibuprofen", "overDailyMax", 4000),  // one ingredient over two lines
      ack("A", "allergy", "penicillin", "allergy"),
      ack("A", "allergy", "penicillin", "crossReactive"),
  };
  const QList<RxAcknowledgement> kept = distinctRxAcknowledgements(all);
  QStringList seen;
  // The name shows which of several merged entries survived, which kind and code alone would not.
  for (const RxAcknowledgement& a : kept) seen << a.name + u'/' + a.kind + u'/' + a.code;
  EXPECT_EQ(seen, (QStringList{"Ibuprofen/interaction/bleeding", "Warfarin/interaction/toxicity", "A/unchecked/",
                               "A/dose/perKg", "B/dose/perKg", "A/dose/overDailyMax", "A/allergy/allergy",
                               "A/allergy/crossReactive"}));
}

TEST(RxAcknowledgementsTest, PrintedWordsInEnglish) {
  RxAcknowledgement told = ack("Amoxicillin", "allergy", " penicillin ", "allergy");
  told.told = DateTime::utc(2026, 3, 4, 10);
  // Copied after the time is set, so both cases carry the same date.
  RxAcknowledgement toldCross = told;
  toldCross.code = QStringLiteral("crossReactive");
  // Built with the app's own formatter, so the expected text does not depend on the machine's time
  // zone. It stands outside the brackets because the date is not passed through the wrap.
  const QString mark = QStringLiteral(" (patient said, ") + AppDate::formatAtFor(*told.told, false) + u')';
  struct Case {
    RxAcknowledgement a;
    QString line;
  };
  // Unknown codes fall back to a general sentence for their kind, and an unknown kind prints just
  // the drug and any detail. A dose line names the ingredient when the catalog knows it, so
  // Tylenol prints as Acetaminophen, while "willow" falls back to the line's own name. Days lose
  // their fraction without rounding: 7.9 prints as 7 and 5.5 as 5. A missing value means an
  // endless course for overMaxDays, but only "check the dose" for overDailyMax.
  const QList<Case> cases{
      {ack("Amoxicillin", "allergy", "penicillin", "allergy"), "[Amoxicillin] despite recorded allergy: [penicillin]"},
      {ack("Amoxicillin", "allergy", "penicillin", "crossReactive"),
       "[Amoxicillin] — possible cross-reaction with recorded allergy: [penicillin]"},
      {told, "[Amoxicillin] despite allergy: [penicillin]" + mark},
      {toldCross, "[Amoxicillin] — possible cross-reaction with allergy: [penicillin]" + mark},
      {ack("Ibuprofen", "interaction", "Warfarin", "bleeding"), "[Ibuprofen] + [Warfarin] — increased bleeding risk"},
      {ack("Ibuprofen", "interaction", "Warfarin", "grapefruit"), "[Ibuprofen] + [Warfarin] — may interact"},
      {ack("Ibuprofen", "duplicate", "Naproxen", "duplicate"), "[Ibuprofen] + [Naproxen] — two drugs of the same kind"},
      {ack("Ibuprofen", "duplicate", "Ibuprofen", "sameDrug"), "[Ibuprofen] + [Ibuprofen] — the same drug twice"},
      {ack("Tylenol", "dose", "acetaminophen", "overDailyMax", 4500, 4000),
       "[Acetaminophen] — 4,500 mg a day, above the 4,000 mg daily maximum"},
      {ack("Ketorolac", "dose", "ketorolac", "overMaxDays", std::nullopt, 5),
       "[Ketorolac] — the course has no end; the limit is 5 days"},
      {ack("Ketorolac", "dose", "ketorolac", "overMaxDays", 7.9, 5.5),
       "[Ketorolac] — 7 days, longer than the 5-day limit"},
      {ack("Tylenol", "dose", "acetaminophen", "overDailyMax", std::nullopt, 4000), "[Acetaminophen] — check the dose"},
      {ack("Herbal mix", "dose", "willow", "overDailyMax", 10, 5),
       "[Herbal mix] — 10 mg a day, above the 5 mg daily maximum"},
      {ack("Amoxicillin syrup", "dose", "", "doseMissing"),
       "[Amoxicillin syrup] — a concentration with no amount per dose"},
      {ack("Amoxicillin", "dose", "", "perKg"), "[Amoxicillin] — a per-kg dose with no amount written"},
      {ack("Tramadol", "patient", "", "epilepsyTramadol"),
       "[Tramadol] — tramadol lowers the seizure threshold (epilepsy)"},
      {ack("Tramadol", "patient", "", "somethingNew"), "[Tramadol] — check against this patient's record"},
      {ack("Ibuprofen", "unchecked"), "Signed without an allergy check (records unavailable)"},
      {ack("Ibuprofen", "futureKind", "  "), "[Ibuprofen]"},
      {ack("Ibuprofen", "futureKind", " ulcer "), "[Ibuprofen] — [ulcer]"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rxAcknowledgementWords({c.a}, kSame, false, kBracket), QStringList{c.line}) << c.line.toStdString();
}

TEST(RxAcknowledgementsTest, NamesPassThroughTheCallerAndReasonsComeLastOnce) {
  // The two "unchecked" entries give one sentence, and the reason shared by three entries prints
  // once, because it is trimmed before comparing: " Short course " equals "Short course".
  const QList<RxAcknowledgement> acks{
      ack("Ibuprofen", "interaction", "Warfarin", "bleeding", std::nullopt, std::nullopt, " Short course "),
      ack("Ibuprofen", "unchecked", "", "", std::nullopt, std::nullopt, "Short course"),
      ack("Warfarin", "unchecked", "", "", std::nullopt, std::nullopt, "Short course"),
      ack("Ibuprofen", "patient", "", "asthmaNsaid", std::nullopt, std::nullopt, "Asked the GP"),
  };
  // Upper case makes the map's reach visible: drug names change, while sentences and reasons do
  // not.
  const RxTextMap upper = [](const QString& name) { return name.trimmed().toUpper(); };
  EXPECT_EQ(rxAcknowledgementWords(acks, upper, false, kSame),
            (QStringList{"IBUPROFEN + WARFARIN — increased bleeding risk",
                         "Signed without an allergy check (records unavailable)", "IBUPROFEN — an NSAID with asthma",
                         "Reason: Short course", "Reason: Asked the GP"}));
  // With no acknowledgements there is no output at all, not even a reason line.
  EXPECT_TRUE(rxAcknowledgementWords({}, upper, false, kSame).isEmpty());
}

TEST(RxAcknowledgementsTest, PrintedWordsInPersian) {
  const QList<RxAcknowledgement> acks{
      ack("Amoxicillin", "allergy", "penicillin", "allergy", std::nullopt, std::nullopt, "ضروری"),
      ack("Tylenol", "dose", "acetaminophen", "overDailyMax", 4500, 4000),
      ack("Ibuprofen", "duplicate", "Naproxen", "duplicate"),
      ack("Ibuprofen", "unchecked"),
  };
  // Line names stay in Latin letters because kSame leaves them alone, but the ingredient is looked
  // up and printed in Persian. Digits and the thousands separator become Persian as well, and the
  // reason is wrapped like other inserted text.
  EXPECT_EQ(
      rxAcknowledgementWords(acks, kSame, true, kBracket),
      (QStringList{
          "[Amoxicillin] با وجود حساسیت ثبت‌شده: [penicillin]",
          "[استامینوفن] — روزانه ۴٬۵۰۰ میلی‌گرم، بیش از حداکثر روزانهٔ ۴٬۰۰۰ میلی‌گرم",
          "[Ibuprofen] + [Naproxen] — دو داروی هم‌گروه",
          "بدون بررسی حساسیت امضا شد (سوابق در دسترس نبود)", "دلیل: [ضروری]"}));
}

}  // namespace
}  // namespace qiv
