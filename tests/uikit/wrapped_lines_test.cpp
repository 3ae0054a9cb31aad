// The line count told from word advances against the laid-out text: where
// it gives a count, the layout agrees, over a sweep of widths.
#include "uikit/components/wrapped_lines.h"
#include "uikit/theme/orvane_fonts.h"

#include <gtest/gtest.h>
#include <QFont>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>

namespace qiv {
namespace {

int laidOutLines(const QString& text, const QFont& font, int width, Qt::LayoutDirection direction) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setTextDirection(direction);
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
      QStringLiteral(
          "پیگیری طرح درمان‌های باقی‌مانده و به‌روزرسانی پرونده ۲۷"),
      QStringLiteral("نوبت \u2068۱۴۰۵/۱۰/۱۲، ۱۰:۳۰\u2069 · پیامک"),
      QStringLiteral("Call back about the plan 12 · یادآوری تماس"),
      QStringLiteral("\u2068مریم احمدی‌نژاد 12\u2069 · Reminder · Dec 26, 2026, 8:17 PM"),
      QStringLiteral("Recall for كريم حسینی  and  Sara Miller, after the cleaning"),
      QStringLiteral("تماس دربارهٔ طرح درمان ۴۹۹۹ · یادآوری · ۲۶ آذر ۱۴۰۵، ساعت ۲۰:۱۷ · پیامک"),
      QStringLiteral("Visit Dec 26, 2026, 8:17 PM · 1,234.50 · 12/26/2026 · 10:30"),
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
  const auto rightToLeft = [](const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Arabic; });
  };
  // Counted and asked, by face and script, at the widths a page gives a
  // text (a tile's is about 250 px); the narrower ones try the wrapping.
  struct Tally {
    int counted = 0, asked = 0;
  };
  Tally tally[3][2];
  const QFont* faces[] = {&persian, &latin, &plain};
  for (int f = 0; f < 3; ++f) {
    const QFont& font = *faces[f];
    WrappedLines lines(font);
    for (const QString& text : texts)
      // Every width: a line that the count set a pixel short shows at one
      // width only.
      for (int width = 24; width <= 420; ++width) {
        Tally& t = tally[f][rightToLeft(text) ? 1 : 0];
        t.asked += width >= 160 ? 1 : 0;
        const std::optional<int> count = lines.count(text, width);
        if (!count) continue;
        t.counted += width >= 160 ? 1 : 0;
        // The page lays a text out in its own direction or the interface's: either way.
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft})
          EXPECT_EQ(*count, laidOutLines(text, font, width, direction))
              << text.toStdString() << " in " << font.family().toStdString() << " at " << width
              << (direction == Qt::RightToLeft ? " right to left" : " left to right");
      }
  }
  // The shipped faces count most texts themselves, Persian ones too (in the
  // Latin face drawn partly from a fallback font, with room for its spaces
  // and digits): a count it always refused would be no help. The machine's
  // own face and its fallbacks differ between machines: only agreement there.
  const auto share = [](const Tally& t) { return double(t.counted) / std::max(1, t.asked); };
  for (int f = 0; f < 2; ++f)
    EXPECT_GT(share(tally[f][0]), 0.6) << "face " << f << ", left to right: " << tally[f][0].counted;
  EXPECT_GT(share(tally[0][1]), 0.5) << "Persian in the Persian face: " << tally[0][1].counted;
  EXPECT_GT(share(tally[1][1]), 0.25) << "Persian in the Latin face: " << tally[1][1].counted;
}

TEST(WrappedLinesTest, TextsWithBreaksOfTheirOwnAreLeftToTheLayout) {
  WrappedLines lines(QFont{});
  for (const QString& text : {QStringLiteral("two\nlines"), QStringLiteral("a\ttab"), QStringLiteral("a\u2028b")})
    EXPECT_FALSE(lines.count(text, 400).has_value()) << text.toStdString();
  EXPECT_EQ(lines.count(QStringLiteral("short"), 400), 1);
}

}  // namespace
}  // namespace qiv
