// Dot phrases: the token's canonical form, the clinic's macros laid over the
// built-ins, and expansion with its word boundaries; the SOAP draft.

#include "domain/clinical_notes/dot_phrases.h"
#include "domain/clinical_notes/soap_draft.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// Typed tokens are reduced to one canonical form, clinic macros are merged over the built-in
// phrases by that form, and a phrase map then drives the expansion of note text. The expected
// texts are read from builtInDotPhrases(false) instead of being spelled out, so rewording a
// built-in phrase leaves these tests passing. The SOAP draft test at the end uses no phrases. The
// helper sets a macro's first field to "m-" plus the token, so two macros for one token differ in
// text and day only.
DotPhraseMacro macro(const QString& token, const QString& expansion, int day = 1) {
  return {QStringLiteral("m-") + token, token, expansion, DateTime::utc(2024, 1, day)};
}

// Leading dots collapse into one, a missing dot is added, whitespace goes even inside the token,
// and letters are lowered. A dot further in survives, so "a.b" becomes ".a.b". Input with nothing
// but dots or blanks has no token and gives an empty string.
TEST(DotPhraseToken, NormalFormsOfTypedTokens) {
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral(" .Exam "), QStringLiteral(".exam")},
      {QStringLiteral("..exam"), QStringLiteral(".exam")},
      {QStringLiteral("exam"), QStringLiteral(".exam")},
      {QStringLiteral("post op"), QStringLiteral(".postop")},
      {QStringLiteral(" Post Op "), QStringLiteral(".postop")},
      {QStringLiteral("..Perio Chart"), QStringLiteral(".periochart")},
      {QStringLiteral("a.b"), QStringLiteral(".a.b")},
      {QStringLiteral("."), QString()},
      {QStringLiteral("..."), QString()},
      {QStringLiteral("   "), QString()},
  };
  for (const auto& [raw, token] : cases) EXPECT_EQ(normalizeDotPhraseToken(raw), token) << raw.toStdString();
}

TEST(DotPhraseMerge, ClinicMacrosOverrideInPlaceAndTheOldestWins) {
  const PhraseMap builtIn = builtInDotPhrases(false);
  // The size is asserted first because the merged count below builds on it.
  ASSERT_EQ(builtIn.size(), 5);
  // Newest first, as the store lists them.
  const PhraseMap merged =
      mergeDotPhraseMacros(builtIn, {macro(QStringLiteral(".imp"), QStringLiteral("newer implant"), 3),
                                     macro(QStringLiteral(".imp"), QStringLiteral("older implant"), 2),
                                     macro(QStringLiteral(".EXAM "), QStringLiteral("our exam"), 1),
                                     macro(QStringLiteral(".bw"), QStringLiteral("   ")),
                                     macro(QStringLiteral("..."), QStringLiteral("x"))});
  // Five built-ins plus one new token: the two .imp rows share an entry, .EXAM lands on .exam, the
  // blank .bw text is skipped and "..." has no token.
  ASSERT_EQ(merged.size(), 6);
  // Still being first shows that an override replaces the text where the entry stands and does not
  // move it to the end.
  EXPECT_EQ(merged.entries().first(), qMakePair(QStringLiteral(".exam"), QStringLiteral("our exam")));
  EXPECT_EQ(merged.value(QStringLiteral(".imp")), "older implant");
  EXPECT_EQ(merged.value(QStringLiteral(".bw")), builtIn.value(QStringLiteral(".bw")));  // blank text ignored
}

TEST(DotPhraseExpand, TokensStandingAloneExpandAndGluedOnesStay) {
  const PhraseMap phrases = builtInDotPhrases(false);
  const QString exam = phrases.value(QStringLiteral(".exam"));
  // A letter, digit or dot just before the token blocks it, and so does a letter or digit just
  // after. A dot after it does not, so a sentence may end in ".exam.". The Persian cases show that
  // letters outside ASCII count as letters too.
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral(".bw and .pano"),
       phrases.value(QStringLiteral(".bw")) + " and " + phrases.value(QStringLiteral(".pano"))},
      {QStringLiteral(".exam,"), exam + ","},
      {QStringLiteral("(.exam)"), "(" + exam + ")"},
      {QStringLiteral(".exam."), exam + "."},
      {QStringLiteral(".EXAM"), exam},
      {QStringLiteral("note.exam"), QStringLiteral("note.exam")},
      {QStringLiteral("1.exam"), QStringLiteral("1.exam")},
      {QStringLiteral("..exam"), QStringLiteral("..exam")},
      {QStringLiteral(".exam2"), QStringLiteral(".exam2")},
      {QStringLiteral(".examine"), QStringLiteral(".examine")},
      {QString::fromUtf16(u"بیمار.exam"), QString::fromUtf16(u"بیمار.exam")},
      {QString::fromUtf16(u".examی"), QString::fromUtf16(u".examی")},
      {QString(), QString()},
  };
  for (const auto& [text, expanded] : cases)
    EXPECT_EQ(DotPhrases::expand(text, phrases), expanded) << text.toStdString();
}

TEST(DotPhraseExpand, LongestTokenWinsAndExpansionsAreNotRescanned) {
  PhraseMap phrases;
  phrases.set(QStringLiteral(".post"), QStringLiteral("SHORT"));
  // This text holds two tokens that are in the map. A second pass over the output would turn it
  // into "LONG with SHORT and bitewings".
  phrases.set(QStringLiteral(".postop"), QStringLiteral("LONG with .post and .bw"));
  phrases.set(QStringLiteral(".bw"), QStringLiteral("bitewings"));
  EXPECT_EQ(DotPhrases::expand(QStringLiteral(".postop; .post"), phrases), "LONG with .post and .bw; SHORT");
  EXPECT_EQ(DotPhrases::expand(QStringLiteral("nothing here"), PhraseMap()), "nothing here");
}

TEST(SoapDraft, TheWorkedExampleAndItsEmptyAndPersianForms) {
  // The fields are filled by position and several are plain string lists, so reordering them in
  // the struct could still compile and show up only as text under the wrong heading.
  SoapPrefill context{QStringLiteral(" Pain on chewing "),
                      {QStringLiteral("A"), QStringLiteral("B")},
                      {QStringLiteral("C")},
                      {QStringLiteral("D")},
                      {}};
  const SoapDraft draft = buildSoapDraft(context, SoapPrefillLabels::of(false));
  EXPECT_EQ(draft.subjective, "Pain on chewing");
  EXPECT_EQ(draft.objective, "Existing findings:\n- A\n- B\n\nMedical alerts:\n- C");
  // The same findings list feeds both the objective and the assessment, as bullets there and as
  // one comma-joined line here.
  EXPECT_EQ(draft.assessment, "Active findings: A, B");
  EXPECT_EQ(draft.plan, "Planned treatment:\n- D");
  EXPECT_FALSE(draft.isEmpty());

  // The complaint is trimmed before it is judged, so blanks alone leave the whole draft empty.
  EXPECT_TRUE(
      buildSoapDraft(SoapPrefill{.chiefComplaint = QStringLiteral("  ")}, SoapPrefillLabels::of(false)).isEmpty());

  SoapPrefill findingsOnly;
  findingsOnly.currentFindings = {QStringLiteral("A"), QStringLiteral("B")};
  const SoapDraft fa = buildSoapDraft(findingsOnly, SoapPrefillLabels::of(true));
  // The Persian labels bring their own list separator, "،" in place of the Latin comma.
  EXPECT_EQ(fa.assessment, QString::fromUtf16(u"یافته‌های فعال: A، B"));
  EXPECT_TRUE(fa.plan.isEmpty());
  EXPECT_TRUE(fa.subjective.isEmpty());
}

}  // namespace
}  // namespace qiv::test
