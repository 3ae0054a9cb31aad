// The pathology consult's shared words: labels by code, captions, the
// plain-text report in both languages and its impression.

#include "presentation/features/consults/pathology_texts.h"

#include "l10n/app_localizations.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QLocale>

namespace qiv::test {
namespace {

// The language is named outright, so the expected words do not depend on the locale of the machine
// running the tests.
const AppLocalizations& englishTexts() { return lookupAppLocalizations(QLocale(QLocale::English)); }
const AppLocalizations& persianTexts() { return lookupAppLocalizations(QLocale(QLocale::Persian)); }

// Sets report and answer separately, which gives the three situations tested below: a structured
// report, only a plain answer, and neither.
PathologyCase caseWith(std::optional<PathologyReport> report, std::optional<QString> resultText = std::nullopt) {
  PathologyCase c;
  c.id = QStringLiteral("pc1");
  c.patientId = QStringLiteral("p1");
  c.report = std::move(report);
  c.resultText = std::move(resultText);
  return c;
}

TEST(PathologyTexts, LabelsAndCaptions) {
  EXPECT_EQ(pathologyImageTypeLabel(englishTexts(), QStringLiteral("radiographic")), "Radiograph");
  EXPECT_EQ(pathologyImageTypeLabel(persianTexts(), QStringLiteral("CBCT slice")), "برش CBCT");
  // A type without a label is shown as stored, so nothing is lost when a case holds an unfamiliar
  // one.
  EXPECT_EQ(pathologyImageTypeLabel(englishTexts(), QStringLiteral("bitewing")), "bitewing");
  EXPECT_EQ(pathologyImageTypeLabel(englishTexts(), QStringLiteral("clinical photo")), "clinical photo");  // exact
  EXPECT_EQ(pathologyReasonLabel(persianTexts(), QStringLiteral("Routine screening")),
            "غربالگری دوره‌ای");
  EXPECT_EQ(pathologyReasonLabel(englishTexts(), QStringLiteral("Swelling")), "Swelling");
  // A caption of spaces only counts as absent: the label stands alone, without a colon after it.
  PathologyImageInfo image{QStringLiteral("https://x/a.jpg"), QStringLiteral("Clinical photo"), QStringLiteral("   "),
                           0};
  EXPECT_EQ(pathologyImageCaption(englishTexts(), image), "Clinical photo");
  // A real caption is trimmed and follows the label after a colon. Only the label is translated;
  // the user's words stay in their own language.
  image.caption = QStringLiteral(" lower lip ");
  EXPECT_EQ(pathologyImageCaption(persianTexts(), image), "عکس بالینی: lower lip");
}

TEST(PathologyTexts, TheReportAsPlainText) {
  PathologyReport full;
  full.biopsyRecommended = true;
  full.refer = true;
  full.diagnosis = QStringLiteral("Leukoplakia");
  full.confidence = QStringLiteral("likely");
  full.findings = QStringLiteral(" White plaque ");
  // Differs from the diagnosis, so it gets a section of its own, unlike the repeated impression
  // further down.
  full.impression = QStringLiteral("Potentially malignant lesion");
  full.redFlags = {QStringLiteral("Induration")};
  full.differential = {QStringLiteral("Lichen planus"), QStringLiteral("Candidiasis")};
  full.recommendations = QStringLiteral("Incisional biopsy");
  full.limitations = QStringLiteral("Photo only");
  // The full string fixes the layout: both flags share the first line, sections are parted by one
  // blank line, lists take bullets, and nothing follows the last section. " White plaque " loses
  // its outer spaces.
  EXPECT_EQ(pathologyReportText(englishTexts(), caseWith(full), false),
            "Biopsy recommended · Referral recommended\n\n"
            "Most likely diagnosis:\nLeukoplakia · Confidence: likely\n\n"
            "Findings:\nWhite plaque\n\n"
            "Impression:\nPotentially malignant lesion\n\n"
            "Red flags:\n• Induration\n\n"
            "Differential:\n• Lichen planus\n• Candidiasis\n\n"
            "Recommendations:\nIncisional biopsy\n\n"
            "Limitations:\nPhoto only");
  // Gives the bare impression, without its heading or any other section.
  EXPECT_EQ(pathologyImpressionText(englishTexts(), caseWith(full), false), "Potentially malignant lesion");

  // An impression that is the diagnosis adds nothing; it is the impression text too.
  PathologyReport same;
  same.diagnosis = QStringLiteral("Frictional keratosis");
  same.impression = same.diagnosis;
  EXPECT_EQ(pathologyReportText(englishTexts(), caseWith(same), false), "Most likely diagnosis:\nFrictional keratosis");
  // The same repeated impression that the full report leaves out is returned here, so copying the
  // impression never comes up empty for such a case.
  EXPECT_EQ(pathologyImpressionText(englishTexts(), caseWith(same), false), "Frictional keratosis");

  // Persian words and separator; a confidence word in another case.
  PathologyReport persian;
  persian.diagnosis = QStringLiteral("لکوپلاکیا");
  // Trimmed and matched without regard to case, " Possible " becomes the Persian word, joined to
  // the diagnosis by a Persian comma instead of the dot used in English.
  persian.confidence = QStringLiteral(" Possible ");
  EXPECT_EQ(pathologyReportText(persianTexts(), caseWith(persian), true),
            "محتمل‌ترین تشخیص:\nلکوپلاکیا، میزان اطمینان: ممکن");

  // The referral alone opens without a heading.
  PathologyReport referral;
  // With biopsy not set, the flag line holds the referral alone and no separator. Only the start
  // of the text is checked, as the findings follow it.
  referral.refer = true;
  referral.findings = QStringLiteral("Ulcer");
  EXPECT_TRUE(pathologyReportText(englishTexts(), caseWith(referral), false).startsWith("Referral recommended\n\n"));

  // No structured report: the answer as it came, or no result.
  EXPECT_EQ(pathologyReportText(englishTexts(), caseWith(std::nullopt, QStringLiteral("  plain answer ")), false),
            "plain answer");
  EXPECT_EQ(pathologyReportText(englishTexts(), caseWith(std::nullopt), false), "No result.");
  // With neither report nor answer, the impression falls back to the same "no result" message as
  // the full text, here in Persian.
  EXPECT_EQ(pathologyImpressionText(persianTexts(), caseWith(std::nullopt), true), "نتیجه‌ای نیست.");
}

}  // namespace
}  // namespace qiv::test
