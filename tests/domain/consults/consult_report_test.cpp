// The patient-facing report of a film's findings: what needs attention and
// what is existing work, each explained in the report's language; codes in
// any case; the catalogue's label or the code for what has no explanation;
// most severe first, then by tooth; and the one-sentence summary.

#include "domain/consults/consult_report.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// Findings go into buildConsultReport, which splits them into attention and existing work, looks
// up the wording for each code, orders both lists and adds a summary of their counts. The summary
// sentence and the severity ranks are also checked on their own, in the later tests. The helper
// takes the condition as Latin-1 text, so codes passed to it must stay within that set; a severity
// or label left out is absent, which is not the same as empty.
ConsultFindingInput finding(int tooth, const char* condition, std::optional<QString> severity = std::nullopt,
                            std::optional<QString> label = std::nullopt) {
  return {tooth, QString::fromLatin1(condition), std::move(severity), std::move(label)};
}

// Reducing the lines to tooth numbers lets one comparison check both which findings are in a list
// and their order.
QList<int> teeth(const QList<ConsultLine>& lines) {
  QList<int> out;
  for (const ConsultLine& l : lines) out << l.tooth;
  return out;
}

TEST(ConsultReport, FindingsAreExplainedAndSortedIntoAttentionAndExistingWork) {
  // Nine findings go in, deliberately out of order, and come out as five and four. Tooth 16 has
  // rank 3, teeth 11 and 36 have rank 1, and teeth 14 and 46 have rank 0. "critical" is not a
  // known severity, so tooth 14 sorts behind the mild ones, next to a finding with no severity.
  const ConsultReport report = buildConsultReport(
      false, {finding(36, "caries", QStringLiteral("mild")), finding(46, "PERIAPICAL"),
              finding(16, "FRACTURE", QStringLiteral("Severe")), finding(11, "BONE_LOSS", QStringLiteral("mild")),
              finding(47, "SEALANT"), finding(21, "VENEER", QStringLiteral("severe")),
              finding(14, "EXTRACT", QStringLiteral("critical")),
              finding(12, "ATTRITION", std::nullopt, QStringLiteral("Attrition")), finding(22, "odd_code")});
  // Severe, then the mild ones by tooth, then a severity not known and none, by tooth.
  EXPECT_EQ(teeth(report.attention), (QList<int>{16, 11, 36, 14, 46}));
  // Existing work by tooth, whatever its severity.
  EXPECT_EQ(teeth(report.existing), (QList<int>{12, 21, 22, 47}));

  // Index 2 is tooth 36, given as "caries" in lower case; the line carries the code in capitals,
  // while severity keeps its spelling.
  const ConsultLine& caries = report.attention[2];
  EXPECT_EQ(caries.code, u"CARIES");
  EXPECT_EQ(caries.title, u"Tooth decay (cavity)");
  EXPECT_EQ(caries.meaning, u"A cavity is an area of the tooth that has begun to break down from decay.");
  EXPECT_EQ(caries.nextStep,
            u"Treated early with a filling the tooth can usually be saved; left alone it tends to grow deeper.");
  EXPECT_EQ(caries.severity, QStringLiteral("mild"));
  EXPECT_EQ(report.attention[0].severity, QStringLiteral("Severe")) << "kept as given";
  EXPECT_EQ(report.existing[0].title, u"Attrition") << "the label without an explanation";
  EXPECT_TRUE(report.existing[0].meaning.isEmpty());
  EXPECT_TRUE(report.existing[0].nextStep.isEmpty());
  EXPECT_EQ(report.existing[1].title, u"Existing crown") << "a veneer";
  // The title falls back in steps: the explanation, then the label, then the code itself in
  // capitals.
  EXPECT_EQ(report.existing[2].title, u"ODD_CODE") << "neither explanation nor label";
  EXPECT_EQ(report.existing[3].title, u"Existing filling") << "a sealant";
  EXPECT_EQ(report.summary, u"On your image we found 5 areas to discuss and noted 4 existing items.");

  // RCT counts as existing work, so this pair fills one line in each list and checks the Persian
  // wording of both.
  const ConsultReport fa = buildConsultReport(true, {finding(36, "CARIES"), finding(47, "RCT")});
  EXPECT_EQ(fa.attention[0].title, QString::fromUtf16(u"پوسیدگی دندان"));
  EXPECT_EQ(fa.existing[0].title, QString::fromUtf16(u"عصب‌کشی قبلی"));
  EXPECT_EQ(fa.existing[0].meaning, QString::fromUtf16(u"این دندان قبلاً عصب‌کشی شده است."));
}

TEST(ConsultReport, TheSummarySaysTheCountsInEitherLanguage) {
  struct Case {
    int attention, existing;
    const char16_t* en;
    const char16_t* fa;
  };
  // The sentence takes one of four shapes: nothing found, both counts, existing work only, or
  // attention only. Counts of one and of more are mixed because English changes "area" and "item"
  // with the number. The Persian noun stays the same, but its numbers use Persian digits, so 12
  // must appear as ۱۲.
  const Case cases[] = {
      {0, 0, u"No notable findings were detected on this image.",
       u"در این تصویر مورد قابل‌توجهی یافت نشد."},
      {1, 2, u"On your image we found 1 area to discuss and noted 2 existing items.",
       u"در تصویر شما ۱ مورد برای بررسی و ۲ مورد موجود مشاهده شد."},
      {3, 1, u"On your image we found 3 areas to discuss and noted 1 existing item.",
       u"در تصویر شما ۳ مورد برای بررسی و ۱ مورد موجود مشاهده شد."},
      {0, 1, u"On your image we noted 1 existing item; nothing new needs attention.",
       u"در تصویر شما ۱ مورد موجود مشاهده شد؛ مورد تازه‌ای برای نگرانی نیست."},
      {0, 12, u"On your image we noted 12 existing items; nothing new needs attention.",
       u"در تصویر شما ۱۲ مورد موجود مشاهده شد؛ مورد تازه‌ای برای نگرانی نیست."},
      {1, 0, u"On your image we found 1 area to discuss.", u"در تصویر شما ۱ مورد برای بررسی مشاهده شد."},
      {2, 0, u"On your image we found 2 areas to discuss.", u"در تصویر شما ۲ مورد برای بررسی مشاهده شد."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(consultSummary(c.attention, c.existing, false), QString::fromUtf16(c.en)) << c.attention << c.existing;
    EXPECT_EQ(consultSummary(c.attention, c.existing, true), QString::fromUtf16(c.fa)) << c.attention << c.existing;
  }
  // A film without findings still gets a report: two empty lists and the same sentence as the
  // counts 0 and 0.
  const ConsultReport none = buildConsultReport(false, {});
  EXPECT_TRUE(none.attention.isEmpty());
  EXPECT_TRUE(none.existing.isEmpty());
  EXPECT_EQ(none.summary, u"No notable findings were detected on this image.");
}

// A higher rank is more severe and comes earlier in the attention list. Case is ignored but blanks
// are not trimmed, so " mild" is unknown. Unknown and absent severities share rank 0, which leaves
// the tooth number to order them.
TEST(ConsultReport, SeverityRanks) {
  EXPECT_EQ(consultSeverityRank(QStringLiteral("SEVERE")), 3);
  EXPECT_EQ(consultSeverityRank(QStringLiteral("Moderate")), 2);
  EXPECT_EQ(consultSeverityRank(QStringLiteral("mild")), 1);
  EXPECT_EQ(consultSeverityRank(QStringLiteral("critical")), 0);
  EXPECT_EQ(consultSeverityRank(QStringLiteral(" mild")), 0) << "compared as given, in lower case";
  EXPECT_EQ(consultSeverityRank(std::nullopt), 0);
}

}  // namespace
}  // namespace qiv::test
