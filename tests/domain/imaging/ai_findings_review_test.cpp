// The review rules of a film's AI findings: which start ticked, which the
// chart has settled, the surface and note a finding is charted with.

#include "domain/imaging/ai_findings_review.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// The tooth is always 36, and confidence and severity are absent unless given, so a test names
// only what its rule depends on.
AiFinding aiFinding(const char* condition, const char* surface, int votes, int passes,
                    std::optional<double> confidence = std::nullopt, std::optional<QString> severity = std::nullopt) {
  AiFinding f;
  f.tooth = 36;
  f.condition = QString::fromLatin1(condition);
  f.surface = QString::fromLatin1(surface);
  f.votes = votes;
  f.passes = passes;
  f.confidence = confidence;
  f.severity = severity;
  return f;
}

TEST(AiFindingsReview, FindingsSeenByFewerThanHalfThePassesStartUnticked) {
  // With three passes two votes are needed, with four also two, and with five three. Zero votes
  // means that none were counted, so such a finding starts ticked.
  const struct {
    int votes, passes;
    bool ticked;
  } cases[] = {{1, 3, false}, {2, 3, true},  {0, 3, true} /* no votes counted */,
               {2, 0, true},  {1, 1, true},  {1, 4, false},
               {2, 4, true},  {2, 5, false}, {3, 5, true}};
  QList<AiFinding> findings;
  QList<bool> expected;
  for (const auto& c : cases) {
    findings << aiFinding("CARIES", "O", c.votes, c.passes);
    expected << c.ticked;
  }
  EXPECT_EQ(aiFindingsPreselection(findings), expected);
  // The quorum is half the passes rounded up, but at least one, so a finding without a pass count
  // still has a threshold.
  EXPECT_EQ(aiReadQuorum(0), 1);
  EXPECT_EQ(aiReadQuorum(3), 2);
}

TEST(AiFindingsReview, OnlyWhatTheChartHoldsOrTreatedAfterTheFilmIsSettled) {
  // Without a chart check nothing is known to be settled, so the finding stays open for a
  // decision.
  EXPECT_FALSE(aiStandingSettled(std::nullopt));
  for (auto [standing, settled] : {std::pair{AiChartStanding::fresh, false},
                                   {AiChartStanding::charted, true},
                                   {AiChartStanding::treatedAfterFilm, true},
                                   {AiChartStanding::removedAfterFilm, true},
                                   {AiChartStanding::removedBeforeFilm, false}})
    EXPECT_EQ(aiStandingSettled(AiChartCheck{standing, std::nullopt}), settled) << int(standing);
}

TEST(AiFindingsReview, SurfacesAndNotes) {
  // The given surface M is replaced, because this condition is charted on the whole tooth; an
  // empty surface ends up the same way.
  EXPECT_EQ(aiChartSurface(aiFinding("PERIAPICAL", "M", 0, 0)), "WHOLE");
  EXPECT_EQ(aiChartSurface(aiFinding("CARIES", "", 0, 0)), "WHOLE");
  EXPECT_EQ(aiChartSurface(aiFinding("caries", "M", 0, 0)), "M");  // the catalogue's lookup is exact
  EXPECT_EQ(aiChartSurface(aiFinding("CARIES", "D", 0, 0)), "D");

  // Half an hour before midnight in UTC: a conversion to a zone further east could turn the date
  // in the note into 13 May.
  const DateTime film = DateTime::utc(2024, 5, 12, 23, 30);
  EXPECT_EQ(aiChartNote(aiFinding("CARIES", "O", 2, 3, 0.874, QStringLiteral("moderate")), QStringLiteral("r42"), film),
            "AI · film 2024-05-12 · film id r42 · 2/3 reads · 87% · moderate");
  // An empty film id, missing reads, confidence or severity leave out their part together with its
  // separator. The percentage is rounded, so 0.874 gives 87 and 0.875 gives 88.
  EXPECT_EQ(aiChartNote(aiFinding("CARIES", "O", 1, 1, 0.875), QString(), film),
            "AI · film 2024-05-12 · 1/1 reads · 88%");
  EXPECT_EQ(aiChartNote(aiFinding("CROWN", "", 0, 0), QString(), film), "AI · film 2024-05-12");

  const ClinicalRecord row =
      aiChartRecord(aiFinding("caries", "M", 1, 3), QStringLiteral("p1"), QStringLiteral("WATCH"),
                    QStringLiteral("r42"), film, DateTime::utc(2024, 6, 1, 9, 0));
  EXPECT_EQ(row.conditionCode, "caries");
  EXPECT_EQ(row.surfaceId, "M");
  EXPECT_EQ(row.status, "WATCH");
  // The finding dates from the film, not from the later time of charting passed as the last
  // argument.
  EXPECT_EQ(row.establishedAt, film);
  EXPECT_EQ(row.toothNumber, 36);
  EXPECT_FALSE(row.createdBy);
  // The length of a hyphenated UUID without braces; it has nothing to do with tooth 36.
  EXPECT_EQ(row.id.size(), 36);
}

}  // namespace
}  // namespace qiv::test
