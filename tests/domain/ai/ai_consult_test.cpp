// Reading consult records out of model answers, their stored form, and the
// consensus of two passes.

#include "domain/ai/ai_consult.h"

#include "core/utils/json.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// A whole answer that both readers accept. It has no refer or limitations key, so those are not
// needed for completeness. Several cases wrap it, and one cuts off its closing brace to add a
// further key, so the text must end in that brace.
const QString kWhole = QStringLiteral(
    R"({"findings":"white plaque","diagnosis":"leukoplakia","confidence":"possible","differential":["lichen planus"],"redFlags":[],"recommendations":["biopsy"],"biopsyRecommended":true})");

// One answer and the verdicts of two readers: the lenient one, which may return part of a record,
// and the strict one, which wants a complete answer. A reads of true with no diagnosis means that
// a record was found without one.
struct ParseCase {
  const char* name;
  QString answer;
  bool reads;                        // the lenient reading finds a record
  std::optional<QString> diagnosis;  // what it reads as the diagnosis
  bool complete;
};

// Both readers get the same text. To be complete, an answer must be closed and carry arrays for
// the red flags and the recommendations, though these may be empty and may stand under red_flags
// and next_steps. A missing recommendations key, or a plain string under it, still leaves a record
// for the lenient reader.
TEST(AiConsultTest, ReadsRecordsOutOfModelAnswers) {
  // The text stops inside the value of limitations, with no closing quote or brace. The diagnosis
  // before the cut is whole, so the lenient reader keeps it.
  const QString cutInString =
      QStringLiteral(R"({"findings":"ulcer","diagnosis":"traumatic ulcer","limitations":"blurred ph)");
  // Twenty balanced brackets, so the JSON around them is well formed and has the keys a complete
  // answer needs. Depth alone is what gets it refused. The size cap case works the same way: a
  // findings value of kAiAnswerMaxChars letters takes an otherwise complete object past the cap.
  const QString deep = QString(20, u'[') + QString(20, u']');
  const std::vector<ParseCase> cases{
      {"a bare object", kWhole, true, QStringLiteral("leukoplakia"), true},
      {"prose around a json fence", "Here you are:\n```json\n" + kWhole + "\n```\nHope it helps.", true,
       QStringLiteral("leukoplakia"), true},
      {"a fence without the word json", "```\n" + kWhole + "\n```", true, QStringLiteral("leukoplakia"), true},
      {"prose before the object", "Sure! " + kWhole + " Done.", true, QStringLiteral("leukoplakia"), true},
      {"cut off inside a string value", cutInString, true, QStringLiteral("traumatic ulcer"), false},
      {"cut off after the lists", kWhole.chopped(1) + QStringLiteral(R"(,"limitations":"the image is bl)"), true,
       QStringLiteral("leukoplakia"), false},
      {"prose only", QStringLiteral("I cannot help with that."), false, std::nullopt, false},
      {"blank", QStringLiteral("  \n "), false, std::nullopt, false},
      {"flags and confidence only", QStringLiteral(R"({"confidence":"likely","biopsyRecommended":true,"refer":false})"),
       false, std::nullopt, false},
      {"no recommendation key",
       QStringLiteral(R"({"findings":"a","diagnosis":"b","redFlags":["c"],"limitations":"d"})"), true,
       QStringLiteral("b"), false},
      {"recommendations not an array", QStringLiteral(R"({"findings":"a","redFlags":[],"recommendations":"rest"})"),
       true, std::nullopt, false},
      {"empty arrays under the other keys", QStringLiteral(R"({"findings":"erythema","red_flags":[],"next_steps":[]})"),
       true, std::nullopt, true},
      {"not JSON inside braces", QStringLiteral("{findings: ulcer}"), false, std::nullopt, false},
      {"nested too deeply", QStringLiteral(R"({"findings":"a","redFlags":[],"recommendations":[],"x":)") + deep + "}",
       false, std::nullopt, false},
      {"past the size cap",
       QStringLiteral(R"({"diagnosis":"b","redFlags":[],"recommendations":[],"findings":")") +
           QString(kAiAnswerMaxChars, u'a') + "\"}",
       false, std::nullopt, false},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lenient = tryParseAiConsultJson(c.answer);
    EXPECT_EQ(lenient.has_value(), c.reads);
    // The guard avoids reading an empty optional. A wrong verdict was already reported by the line
    // above, which does not stop the loop, so the remaining cases still run.
    if (lenient) EXPECT_EQ(lenient->diagnosis, c.diagnosis);
    EXPECT_EQ(tryParseCompleteAiConsult(c.answer).has_value(), c.complete);
  }
}

// The array is valid JSON and holds plausible diagnoses, but there is no object with keys to read,
// so both readers return nothing.
TEST(AiConsultTest, TopLevelArrayOfValuesReadsNothing) {
  EXPECT_FALSE(tryParseAiConsultJson(QStringLiteral(R"(["leukoplakia", "lichen planus"])")));
  EXPECT_FALSE(tryParseCompleteAiConsult(QStringLiteral(R"(["leukoplakia", "lichen planus"])")));
}

// A field can stand under more than one key. The keys are tried in turn, and a value that cannot
// be used passes the search on to the next key.
TEST(AiConsultTest, FieldsFallThroughTheirKeys) {
  // The blank diagnosis gives way to likelyCause, which is trimmed. The differential is a string
  // and not an array, so differentialDiagnosis is read: its blank and its null are dropped and the
  // number 3 becomes "3". "maybe" is no yes or no, so referral decides; the number 1 is passed
  // over too, so biopsy_recommended decides.
  const auto d = tryParseAiConsultJson(QStringLiteral(
      R"({"diagnosis":"  ","likelyCause":" cracked tooth ","differential":"pulpitis","differentialDiagnosis":["a"," ",null,3],)"
      R"("redFlags":[],"red_flags":["ignored"],"refer":"maybe","referral":"Yes ","biopsyRecommended":1,"biopsy_recommended":"NO"})"));
  // The checks below read through the optional, so the test has to stop here if nothing was
  // parsed.
  ASSERT_TRUE(d);
  EXPECT_EQ(d->diagnosis, QStringLiteral("cracked tooth"));
  EXPECT_EQ(d->differential, (QStringList{"a", "3"}));
  EXPECT_TRUE(d->redFlags.isEmpty());  // an empty array stops there
  EXPECT_EQ(d->refer, true);
  // Comparing with false tells a "NO" that was read from a flag that was not found, which would be
  // nullopt.
  EXPECT_EQ(d->biopsyRecommended, false);
  // The rule shown for redFlags holds for the differential too: an empty array is an answer, so
  // the "y" under the second key is not taken. Only an unusable value, such as the string above,
  // passes the search on.
  const auto stops =
      tryParseAiConsultJson(QStringLiteral(R"({"findings":"x","differential":[],"differentialDiagnosis":["y"]})"));
  ASSERT_TRUE(stops);
  EXPECT_TRUE(stops->differential.isEmpty());
  // Yes and no are matched after trimming and without regard to case: " yes" here, "Yes " and "NO"
  // above.
  const auto number = tryParseAiConsultJson(QStringLiteral(R"({"findings":"x","refer":1,"referral":" yes"})"));
  ASSERT_TRUE(number);
  EXPECT_EQ(number->refer, true);
}

// Optional fields that are unset are left out of the stored text, while the three lists are
// written even when empty. The stored form is compared as text, so a change of key order fails
// here.
TEST(AiConsultTest, EncodesInKeyOrderWithListsAlwaysWritten) {
  EXPECT_EQ(encodeAiConsult({}), QStringLiteral(R"({"differential":[],"redFlags":[],"recommendations":[]})"));
  AiConsultData d;
  // The fields are set in another order than the one expected below, so the order of the keys has
  // to come from the encoder.
  d.limitations = QStringLiteral("blurred");
  // A flag set to false is written, while biopsyRecommended, which stays unset, is absent from the
  // text. That keeps "no" apart from "not said".
  d.refer = false;
  d.findings = QStringLiteral("ulcer");
  d.recommendations = {QStringLiteral("review in 2 weeks")};
  EXPECT_EQ(
      encodeAiConsult(d),
      QStringLiteral(
          R"({"findings":"ulcer","differential":[],"redFlags":[],"recommendations":["review in 2 weeks"],"refer":false,"limitations":"blurred"})"));
  // The stored form goes back through the same lenient reader as the model's answers and must give
  // an equal record, unset fields and empty lists included.
  EXPECT_EQ(tryParseAiConsultJson(encodeAiConsult(d)), d);
}

// Texts equal after trimming and without regard to case match at once; otherwise shared words
// decide. "oral lichen planus" and "lichen planus, reticular" share two of three words, which is
// enough. With one-letter words counted, "a b c" and "a b d" would share two of three as well. A
// missing text matches nothing, not even another missing one.
TEST(AiConsultTest, SameClinicalEntityMatchesShortTexts) {
  const struct {
    std::optional<QString> a, b;
    bool same;
  } cases[] = {
      {QStringLiteral(" Lichen Planus "), QStringLiteral("lichen planus"), true},
      {QStringLiteral("oral lichen planus"), QStringLiteral("lichen planus, reticular"), true},  // 2 of 3
      {QStringLiteral("oral lichen planus"), QStringLiteral("planus, reticular form"), false},   // 1 of 3
      {QStringLiteral("a b c"), QStringLiteral("a b d"), false},  // one-letter words never count
      {std::nullopt, std::nullopt, false},
      {QStringLiteral("ulcer"), std::nullopt, false},
      {QStringLiteral("پوسیدگی عمیق دندان"), QStringLiteral("پوسیدگی عمیق"), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sameClinicalEntity(c.a, c.b), c.same)
        << c.a.value_or("-").toStdString() << " / " << c.b.value_or("-").toStdString();
}

// Builds one pass's record with the other fields unset, so a merge result can come only from these
// three. An argument of {} for the diagnosis or the confidence means nullopt, not an empty string.
AiConsultData pass(std::optional<QString> diagnosis, std::optional<QString> confidence, QStringList differential = {}) {
  AiConsultData d;
  d.diagnosis = std::move(diagnosis);
  d.confidence = std::move(confidence);
  d.differential = std::move(differential);
  return d;
}

// The order of the arguments matters: the first pass supplies the wording, and the second confirms
// it, lowers its confidence or adds to it. Each merge assigns m anew, so nothing carries over
// between the blocks.
TEST(AiConsultTest, MergesTwoPassesByConsensus) {
  // The same entity: the first's text, the lower confidence.
  AiConsultData m = mergeConsultConsensus(pass(QStringLiteral("Leukoplakia"), QStringLiteral("likely")),
                                          pass(QStringLiteral("leukoplakia "), QStringLiteral("possible")));
  EXPECT_EQ(m.diagnosis, QStringLiteral("Leukoplakia"));
  EXPECT_EQ(m.confidence, QStringLiteral("possible"));
  // The agreed diagnosis must not come back as an alternative to itself.
  EXPECT_TRUE(m.differential.isEmpty());
  // Different ones: the first kept, uncertain, the second an alternative unless one is there already.
  m = mergeConsultConsensus(pass(QStringLiteral("leukoplakia"), QStringLiteral("likely"), {"candidiasis"}),
                            pass(QStringLiteral("frictional keratosis"), QStringLiteral("likely")));
  // Both passes said "likely", so the lower of the two would still be "likely". The disagreement
  // is what brings it down to "uncertain".
  EXPECT_EQ(m.confidence, QStringLiteral("uncertain"));
  EXPECT_EQ(m.differential, (QStringList{"candidiasis", "frictional keratosis"}));
  m = mergeConsultConsensus(pass(QStringLiteral("leukoplakia"), {}, {"frictional keratosis"}),
                            pass(QStringLiteral("Frictional keratosis"), {}));
  // The two texts differ only in the case of one letter, so the second diagnosis is not added
  // again and the first list's wording stays.
  EXPECT_EQ(m.differential, (QStringList{"frictional keratosis"}));
  // No first diagnosis: the second's, uncertain, and in the differential too.
  m = mergeConsultConsensus(pass(std::nullopt, QStringLiteral("likely")),
                            pass(QStringLiteral("mucocele"), QStringLiteral("likely")));
  EXPECT_EQ(m.diagnosis, QStringLiteral("mucocele"));
  EXPECT_EQ(m.confidence, QStringLiteral("uncertain"));
  EXPECT_EQ(m.differential, (QStringList{"mucocele"}));
  // A later marked item replaces its unmarked equal; the reverse keeps the mark.
  m = mergeConsultConsensus(pass({}, {}, {"erythroplakia"}), pass({}, {}, {"erythroplakia (potentially malignant)"}));
  EXPECT_EQ(m.differential, (QStringList{"erythroplakia (potentially malignant)"}));
  m = mergeConsultConsensus(pass({}, {}, {"erythroplakia (potentially malignant)"}), pass({}, {}, {"erythroplakia"}));
  EXPECT_EQ(m.differential, (QStringList{"erythroplakia (potentially malignant)"}));
}

// The fields are set on one side or on both to show which side wins: a yes from either pass for
// the flags, the first pass for the texts, with the second filling what the first left unset.
TEST(AiConsultTest, MergesFlagsAndTexts) {
  AiConsultData a, b;
  a.refer = false;
  b.refer = true;
  b.biopsyRecommended = false;
  a.findings = QStringLiteral("first");
  b.findings = QStringLiteral("second");
  b.limitations = QStringLiteral("only second");
  a.recommendations = {QStringLiteral("biopsy of the lesion")};
  // "Biopsy of lesion" shares its three words with "biopsy of the lesion", so it counts as a
  // repeat and the first wording stays. The referral has no equal and is appended.
  b.recommendations = {QStringLiteral("Biopsy of lesion"), QStringLiteral("refer to oral surgeon")};
  const AiConsultData m = mergeConsultConsensus(a, b);
  EXPECT_EQ(m.refer, true);
  EXPECT_EQ(m.biopsyRecommended, false);
  EXPECT_EQ(m.findings, QStringLiteral("first"));
  EXPECT_EQ(m.limitations, QStringLiteral("only second"));
  EXPECT_EQ(m.recommendations, (QStringList{"biopsy of the lesion", "refer to oral surgeon"}));
  // With both sides unset the flag stays unset and does not turn into false.
  EXPECT_EQ(mergeConsultConsensus({}, {}).refer, std::nullopt);
}

TEST(AiConsultTest, InstructionsNameEveryFieldInOrder) {
  for (const QString& text : {pathologyInstructionFa(), etiologyInstructionFa()}) {
    const QStringList lines = text.split(u'\n');
    // The lines are read by index below, up to 4 + 8 = 12, so a text with fewer lines has to stop
    // the test here.
    ASSERT_EQ(lines.size(), 14);
    EXPECT_EQ(
        lines[2],
        QStringLiteral("Respond ONLY with a single JSON object (no prose, no markdown fences) with these fields:"));
    EXPECT_TRUE(lines[3].startsWith(u"Any chart lines given above"));
    // The fields stand in the order in which the encoder writes them. A new field in the
    // instructions needs an entry here, a larger loop bound and a new line count.
    const char* keys[] = {"findings",        "diagnosis",         "confidence", "differential", "redFlags",
                          "recommendations", "biopsyRecommended", "refer",      "limitations"};
    for (int i = 0; i < 9; ++i)
      EXPECT_TRUE(lines[4 + i].startsWith(u'"' + QString::fromLatin1(keys[i]) + "\": ")) << lines[4 + i].toStdString();
    EXPECT_FALSE(text.contains(QChar(0x064A)));  // Persian yeh, never the Arabic one
  }
  EXPECT_TRUE(pathologyInstructionFa().contains(u"(potentially malignant)"));
}

}  // namespace
}  // namespace qiv::test
