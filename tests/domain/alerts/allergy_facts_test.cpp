// Each allergy as one fact with its reaction: the patient's own wording
// stands for the narrower pieces the safety reading cut it into, the rest of
// an answer that names no allergy stays out, and a reaction after a spaced
// dash reads after an em dash.

#include "domain/alerts/safety_facts.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

TEST(AllergyFacts, TheWordingOfTheAnswerStandsForThePiecesItSays) {
  struct Case {
    const char* name;
    QStringList own;
    QStringList found;
    QStringList facts;
  };
  const Case cases[] = {
      {"a reaction cut at \"and\"",
       {QStringLiteral("Penicillin - hives and swelling")},
       {QStringLiteral("Penicillin - hives"), QStringLiteral("swelling")},
       {QStringLiteral("Penicillin — hives and swelling")}},
      {"a Persian reaction cut at \"و\"",
       {QString::fromUtf16(u"پنی‌سیلین - کهیر و تورم")},
       {QString::fromUtf16(u"پنی‌سیلین - کهیر"), QString::fromUtf16(u"تورم")},
       {QString::fromUtf16(u"پنی‌سیلین — کهیر و تورم")}},
      {"two allergies of one answer",
       {QStringLiteral("Penicillin – rash; latex")},
       {QStringLiteral("Penicillin – rash"), QStringLiteral("latex")},
       {QStringLiteral("Penicillin — rash"), QStringLiteral("latex")}},
      {"a medicine in the answer is no allergy",
       {QStringLiteral("Penicillin, takes warfarin daily")},
       {QStringLiteral("Penicillin")},
       {QStringLiteral("Penicillin")}},
      {"no wording of the patient's",
       {},
       {QStringLiteral("Penicillin allergy")},
       {QStringLiteral("Penicillin allergy")}},
      {"blank and repeated pieces",
       {QStringLiteral("  ")},
       {QStringLiteral("Aspirin"), QStringLiteral(" "), QStringLiteral("aspirin")},
       {QStringLiteral("Aspirin")}},
      {"a hyphen inside a word stays", {}, {QStringLiteral("Co-amoxiclav")}, {QStringLiteral("Co-amoxiclav")}},
      {"nothing found", {QStringLiteral("None")}, {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(safety::allergyFacts(c.own, c.found), c.facts) << c.name;
}

}  // namespace
}  // namespace qiv
