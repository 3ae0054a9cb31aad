// The line count told from word advances against the laid-out text: where
// it gives a count, the layout agrees, over a sweep of widths.
#include "uikit/components/wrapped_lines.h"
#include "uikit/theme/orvane_fonts.h"

#include <gtest/gtest.h>
#include <QFont>
#include <QTextLayout>
#include <QTextOption>

namespace qiv {
namespace {

int laidOutLines(const QString& text, const QFont& font, int width) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  int lines = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    ++lines;
  }
  layout.endLayout();
  return lines;
}

TEST(WrappedLinesTest, WhereItCountsTheLayoutAgreesAtEveryWidth) {
  const QString texts[] = {
      QStringLiteral("Call back about the plan 1234"),
      QStringLiteral("Recall visit for Sara Ahmadi, six months after her cleaning"),
      QStringLiteral("\u2068Sara Ahmadi\u2069 · Reminder · Dec 26, 2026, 8:17 PM"),
      QStringLiteral("یادآوری نوبت بعدی برای مریم احمدی‌نژاد ۱۴۰۳"),
      QStringLiteral("\u2068علی کریمی 948\u2069 · یادآوری · ۱۲ دی، ۱۰:۳۰"),
      QStringLiteral("follow-up check-in after the extraction/implant visit"),
      QStringLiteral("Supercalifragilisticexpialidocious crown order"),
      QStringLiteral("a  b   c"),
      QStringLiteral(" leading and trailing "),
      QStringLiteral("one"),
      QString(),
  };
  // The faces the app ships (Vazirmatn holds both scripts; the Latin face
  // leaves Persian to a fallback font) and whatever face the machine gives
  // by default: the count must agree in any face.
  OrvaneFonts::ensureLoaded();
  QFont persian(OrvaneFonts::resolvedFamily(QStringLiteral("Vazirmatn")), 13);
  persian.setBold(true);
  QFont latin(OrvaneFonts::resolvedFamily(QStringLiteral("SchibstedGrotesk")), 9);
  QFont plain;
  plain.setPointSize(13);
  int counted = 0, cases = 0;
  for (const QFont& font : {persian, latin, plain}) {
    WrappedLines lines(font);
    for (const QString& text : texts)
      for (int width = 24; width <= 420; width += 3) {
        ++cases;
        const std::optional<int> count = lines.count(text, width);
        if (!count) continue;
        ++counted;
        EXPECT_EQ(*count, laidOutLines(text, font, width)) << text.toStdString() << " at " << width;
      }
  }
  // It counts the left-to-right texts itself; a count it always refused would be no help.
  EXPECT_GT(counted * 2, cases) << counted << " of " << cases;
}

TEST(WrappedLinesTest, TextsWithBreaksOfTheirOwnAreLeftToTheLayout) {
  WrappedLines lines(QFont{});
  for (const QString& text : {QStringLiteral("two\nlines"), QStringLiteral("a\ttab"), QStringLiteral("a\u2028b")})
    EXPECT_FALSE(lines.count(text, 400).has_value()) << text.toStdString();
  EXPECT_EQ(lines.count(QStringLiteral("short"), 400), 1);
}

}  // namespace
}  // namespace qiv
