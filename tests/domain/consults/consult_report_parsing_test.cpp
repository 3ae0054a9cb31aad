// A consult's stored answer read section by section: the consult JSON first,
// then the "##" sections by name (bullets, numbers, "None identified"),
// the fallbacks of each kind, and the headline lists show.

#include "domain/consults/consult_report_parsing.h"

#include "domain/entities/consult_case.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// Stored answers, as markdown or as JSON, go through the pathology and the etiology parser, and
// the results are compared field by field. The two parsers read the same input differently:
// pathology returns a report for any of the non-blank texts tried here, while etiology returns
// none when it finds nothing it can use. The headline test works on a case instead, where a parsed
// report comes before the raw answer text.
TEST(ConsultReportParsing, MarkdownSectionsFillThePathologyReport) {
  EXPECT_FALSE(parsePathologyReport(QStringLiteral("  \n ")));
  // Line endings are mixed on purpose of coverage: "\r\n" and "\n" must both end a heading and a
  // body line.
  const QString answer = QStringLiteral(
      "Preamble nobody reads.\r\n"
      "## Findings\r\nA radiolucency at the apex of 36.\r\n"
      "## Differential diagnosis\n- Periapical granuloma\n* Radicular cyst\n\n1. Keratocyst\n-\n"
      "### Impression and diagnosis\nChronic apical periodontitis.\n"
      "## Red flags\n- None identified\n- None identified.\n- Swelling\n"
      "## Next steps\n1. Cold test\n2) Bitewing\n"
      "## Empty\n\n"
      "## Limitations\nOne view only.\n"
      "## Findings\nReplaced later.");
  const std::optional<PathologyReport> r = parsePathologyReport(answer);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->findings, QStringLiteral("Replaced later.")) << "a repeated name takes the later body";
  // The blank line before "1. Keratocyst" adds no item, unlike the bare "-" after it.
  EXPECT_EQ(r->differential, (QStringList{"Periapical granuloma", "Radicular cyst", "1. Keratocyst", QString()}))
      << "numbers stay in a pathology list, a bare marker is an empty item";
  // "Differential diagnosis" comes earlier and also ends in "diagnosis", yet its bullets must not
  // land in this field.
  EXPECT_EQ(r->diagnosis, QStringLiteral("Chronic apical periodontitis.")) << "the third hash is in its name";
  EXPECT_EQ(r->impression, r->diagnosis) << "no impression section: the diagnosis";
  // The placeholder is matched exactly: of three bullets "None identified" is dropped, while the
  // one with a full stop stays.
  EXPECT_EQ(r->redFlags, (QStringList{"None identified.", "Swelling"}));
  // Pathology keeps this section as one text, numbers included. Etiology splits the same lines
  // into a list, as the next test shows.
  EXPECT_EQ(r->recommendations, QStringLiteral("1. Cold test\n2) Bitewing"));
  EXPECT_EQ(r->limitations, QStringLiteral("One view only."));
  EXPECT_FALSE(r->confidence);
  EXPECT_FALSE(r->biopsyRecommended);

  const std::optional<PathologyReport> plain = parsePathologyReport(QStringLiteral("Just some words."));
  ASSERT_TRUE(plain) << "an empty report, not none";
  EXPECT_FALSE(plain->hasStructuredContent());
  EXPECT_FALSE(parseEtiologyReport(QStringLiteral("Just some words.")));
}

TEST(ConsultReportParsing, EtiologyListsLoseTheirNumbersAndNeedSomethingToSay) {
  const std::optional<EtiologyReport> r = parseEtiologyReport(QStringLiteral(
      "## Most likely cause\nCracked tooth.\n## Urgency\n- None identified\n## Next steps\n1. Cold test\n2) Bitewing\n"
      "## Findings\nIgnored for etiology."));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->likelyCause, QStringLiteral("Cracked tooth."));
  EXPECT_TRUE(r->redFlags.isEmpty());
  EXPECT_EQ(r->nextSteps, (QStringList{"Cold test", "Bitewing"}));
  // The markdown section is present but not read for etiology, which is why findings alone give no
  // report at the end of this test.
  EXPECT_FALSE(r->findings);
  EXPECT_FALSE(parseEtiologyReport(QStringLiteral("## Findings\nOnly findings.")));
}

TEST(ConsultReportParsing, AConsultJsonMapsFieldByField) {
  // One fenced JSON feeds both parsers, so the fence must be stripped before reading. It has no
  // impression key, and the diagnosis fills that field for pathology and the likely cause for
  // etiology.
  const QString json = QStringLiteral(
      "```json\n{\"findings\":\"Mixed lesion\",\"diagnosis\":\"Cemento-osseous dysplasia\",\"confidence\":\"possible\","
      "\"differential\":[\"Ossifying fibroma\"],\"redFlags\":[],\"recommendations\":[\"CBCT\",\"Review in 6 months\"],"
      "\"biopsyRecommended\":false,\"refer\":true,\"limitations\":\"2D only\"}\n```");
  const std::optional<PathologyReport> p = parsePathologyReport(json);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->impression, QStringLiteral("Cemento-osseous dysplasia"));
  // The array becomes one text with a line per entry here, and stays a list in the etiology report
  // below.
  EXPECT_EQ(p->recommendations, QStringLiteral("CBCT\nReview in 6 months"));
  EXPECT_EQ(p->biopsyRecommended, false);
  EXPECT_EQ(p->refer, true);
  EXPECT_EQ(p->confidence, QStringLiteral("possible"));
  const std::optional<EtiologyReport> e = parseEtiologyReport(json);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->likelyCause, QStringLiteral("Cemento-osseous dysplasia"));
  EXPECT_EQ(e->nextSteps, (QStringList{"CBCT", "Review in 6 months"}));
  // Without recommendations, none; an etiology consult of findings alone is kept.
  const std::optional<PathologyReport> bare =
      parsePathologyReport(QStringLiteral("{\"findings\":\"Only this\",\"recommendations\":[]}"));
  ASSERT_TRUE(bare);
  // An empty array leaves the field unset, not set to an empty text.
  EXPECT_FALSE(bare->recommendations);
  const std::optional<EtiologyReport> findingsOnly =
      parseEtiologyReport(QStringLiteral("{\"findings\":\"Only this\"}"));
  ASSERT_TRUE(findingsOnly);
  // A report can exist and still have no structured content, so having one does not answer both
  // questions.
  EXPECT_FALSE(findingsOnly->hasStructuredContent());
}

TEST(ConsultReportParsing, TheHeadlineIsTheDiagnosisOrThePlainAnswer) {
  // One case object is changed step by step, so each expectation depends on the assignments above
  // it.
  PathologyCase c;
  EXPECT_TRUE(pathologyHeadline(c).isEmpty());
  c.report = PathologyReport{};
  c.report->findings = QStringLiteral(" A lesion ");
  c.report->impression = QStringLiteral("   ");
  // The impression is only blanks and is passed over; the findings come next and are trimmed.
  EXPECT_EQ(pathologyHeadline(c), u"A lesion");
  c.report->diagnosis = QStringLiteral("Granuloma");
  EXPECT_EQ(pathologyHeadline(c), u"Granuloma");
  // With the report gone the headline falls back to the answer text, but only where that text is
  // not itself a consult in JSON.
  c.report.reset();
  c.resultText = QStringLiteral("```json\n{\"findings\":\"x\"}\n```");
  EXPECT_TRUE(pathologyHeadline(c).isEmpty()) << "a fenced block";
  c.resultText = QStringLiteral("{\"diagnosis\":\"y\"}");
  EXPECT_TRUE(pathologyHeadline(c).isEmpty());
  c.resultText = QStringLiteral("Answer: {\"diagnosis\":\"y\"}");
  EXPECT_TRUE(pathologyHeadline(c).isEmpty()) << "a consult read from inside the text";
  c.resultText = QStringLiteral("  Two lines\nof plain text ");
  // Trimming touches the ends only, so the inner line break stays.
  EXPECT_EQ(pathologyHeadline(c), u"Two lines\nof plain text");
}

}  // namespace
}  // namespace qiv
