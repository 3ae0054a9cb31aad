// The AI hub: which tool cards it shows by the switches and the member's
// rights, in table order under their sections, and how it looks.

#include "presentation/features/ai/ai_hub_page.h"
#include "presentation/features/ai/ai_coming_soon.h"

#include "support/painted_text.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <cmath>
#include <map>

namespace qiv::test {
namespace {

// Builds the AI hub with a chosen set of routes the member may open, then reads back which cards
// and sections came up, their words and their pictures. hub() turns the list of routes into the
// page's permission check, and an AiSwitchesOverride made before it turns the patient tools on; a
// patient tool's card needs both. Two tests leave the hub aside and check the coming-soon page and
// panel alone. The five routes here are the tools'; the consult histories aren't among them, so a
// test that wants those adds them.
const QStringList kAllRoutes{"/ai/pick/radiograph", "/ai/pick/scribe", "/ai/pick/pathology", "/ai/pick/etiology",
                             "/reactivation"};

// The list is copied into the callback, which can then outlive this call. The page is shown and
// its events settled before it is handed over, because isVisible() is true only for a widget whose
// parents are shown too.
std::unique_ptr<AiHubPage> hub(QStringList allowed) {
  AiHubDeps deps;
  deps.allowsLocation = [allowed](const QString& route) { return allowed.contains(route); };
  auto page = std::make_unique<AiHubPage>(std::move(deps));
  page->resize(1280, 800);
  page->show();
  settleEvents();
  return page;
}

// The coming-soon pages' paragraph never leaves one word alone on its last
// line, at any width the page gives it, in either language.
TEST(AiHubPageTest, TheComingSoonLineEndsWithMoreThanOneWord) {
  for (const bool fa : {false, true}) {
    applyLook(nullptr, fa, false);
    AiComingSoonPage page(QStringLiteral("Pathology detection"), QStringLiteral("تشخیص پاتولوژی"));
    page.setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
    page.show();
    auto* line = page.findChild<QLabel*>(QStringLiteral("aiComingSoonLine"));
    ASSERT_TRUE(line);
    int wrapped = 0;
    // Steps of 3 px from 360 give 234 widths, the last 1059, so the line is met with its breaks in
    // many places.
    for (int width = 360; width <= 1060; width += 3) {
      page.resize(width, 800);
      // The layout has to give the label its new width before the label is painted and its size
      // read.
      settleEvents();
      const QList<PaintedRun> runs = paintedRuns([&](QPainter& p) { line->render(&p); }, line->size());
      ASSERT_FALSE(runs.isEmpty());
      std::map<int, QString> lines;
      // Runs painted at the same rounded height make one line: heights of 19.9 and 20.2 both fall
      // under 20. The map keeps the heights in rising order, so its last entry is the bottom line.
      // The added space keeps the words of neighbouring runs apart.
      for (const PaintedRun& r : runs) lines[int(std::lround(r.at.y()))] += r.text + u' ';
      if (lines.size() > 1) ++wrapped;
      // A no-break space parts words here as well, so two words held together by one count as two
      // and satisfy the check.
      const QStringList lastWords =
          lines.rbegin()->second.split(QRegularExpression(QStringLiteral("[\\s\\x{00A0}]+")), Qt::SkipEmptyParts);
      EXPECT_GE(lastWords.size(), 2) << (fa ? "fa " : "en ") << width << " px: the last line is "
                                     << lines.rbegin()->second.toStdString();
    }
    EXPECT_GT(wrapped, 0) << "no width wrapped the line: the case shows nothing";
    page.resize(560, 400);
    settleEvents();
    const QString dir = testBuildDir() + QStringLiteral("/shots/ai");
    QDir().mkpath(dir);
    savePicture(page.grab(),
                dir + (fa ? QStringLiteral("/coming_soon_fa.png") : QStringLiteral("/coming_soon_en.png")));
  }
  // The loop ends on Persian, so English and the light theme are put back.
  applyLook(nullptr, false, false);
}

// Every tool route is allowed here, so the four patient tools are missing because of their
// switches alone, and patientSection() gives null instead of an empty section.
TEST(AiHubPageTest, AsDeliveredOnlyTheClinicWideToolShows) {
  auto page = hub(kAllRoutes);
  EXPECT_EQ(page->visibleToolRoutes(), QStringList{"/reactivation"});
  EXPECT_EQ(page->shownCardRoutes(), QStringList{"/reactivation"});
  EXPECT_FALSE(page->patientSection());
  ASSERT_TRUE(page->clinicSection());
  EXPECT_TRUE(page->comingSoon()->isVisible());
  EXPECT_EQ(page->introText(),
            QStringLiteral("Everything the app can do with AI, in one place. Pick a tool to start."));
  EXPECT_EQ(page->windowTitle(), QStringLiteral("AI tools"));

  // A member who may not open the reactivation list sees the line and the panel only.
  auto bare = hub({"/ai/pick/radiograph"});
  // The right to open the radiograph route brings no card while its switch is off, and without the
  // reactivation card the clinic section is gone too.
  EXPECT_TRUE(bare->shownCardRoutes().isEmpty());
  EXPECT_FALSE(bare->patientSection());
  EXPECT_FALSE(bare->clinicSection());
  EXPECT_TRUE(bare->comingSoon()->isVisible());
}

TEST(AiHubPageTest, SwitchedOnToolsShowInTableOrderWhereTheMemberMayGo) {
  // Etiology is switched on first, yet its card comes after radiograph and pathology, so the order
  // isn't that of the switches.
  AiSwitchesOverride on({AiTool::etiology, AiTool::radiograph, AiTool::scribe, AiTool::pathology});
  auto page = hub({"/ai/pick/radiograph", "/ai/pick/pathology", "/ai/pick/etiology", "/reactivation"});
  EXPECT_EQ(page->shownCardRoutes(),
            (QStringList{"/ai/pick/radiograph", "/ai/pick/pathology", "/ai/pick/etiology", "/reactivation"}));
  ASSERT_TRUE(page->patientSection());
  ASSERT_TRUE(page->card(QStringLiteral("/ai/pick/pathology")));
  EXPECT_TRUE(page->patientSection()->isAncestorOf(page->card(QStringLiteral("/ai/pick/pathology"))));
  EXPECT_TRUE(page->clinicSection()->isAncestorOf(page->card(QStringLiteral("/reactivation"))));
  // Scribe is switched on as well, so only the missing right keeps its card away; card() gives
  // null for it.
  EXPECT_FALSE(page->card(QStringLiteral("/ai/pick/scribe")));
  // The patient tools say they choose a patient first; the clinic-wide one opens.
  const auto endTip = [&](const char* route) {
    return page->card(QString::fromLatin1(route))->findChild<QWidget*>(QStringLiteral("aiToolEnd"))->toolTip();
  };
  EXPECT_EQ(endTip("/ai/pick/radiograph"), QStringLiteral("Choose patient"));
  EXPECT_EQ(endTip("/reactivation"), QStringLiteral("Open"));
}

// The consult histories stand under the tools, whatever the switches say,
// for a member who may open them; each card pushes its history.
TEST(AiHubPageTest, TheConsultHistoriesShowWhereTheMemberMayGo) {
  // No history route is in kAllRoutes, so the whole section is missing, not just its cards.
  EXPECT_FALSE(hub(kAllRoutes)->consultSection());
  auto page = hub(kAllRoutes + QStringList{"/pathology/history", "/etiology/history"});
  ASSERT_TRUE(page->consultSection());
  EXPECT_EQ(page->shownConsultRoutes(), (QStringList{"/pathology/history", "/etiology/history"}));
  EXPECT_EQ(page->shownCardRoutes(), QStringList{"/reactivation"}) << "the tools' list is unchanged";
  // card() finds a history's card as well as a tool's, though shownCardRoutes() lists the tools
  // only.
  EXPECT_TRUE(page->consultSection()->isAncestorOf(page->card(QStringLiteral("/etiology/history"))));
  // One right brings one card; the section doesn't need both histories, nor a tool beside them.
  EXPECT_EQ(hub({"/etiology/history"})->shownConsultRoutes(), QStringList{"/etiology/history"});
}

TEST(AiHubPageTest, ComingSoonWordsInBothLanguages) {
  EXPECT_EQ(aiSoonLabel(false, QStringLiteral("Analyze")), QStringLiteral("Analyze (coming soon)"));
  EXPECT_EQ(aiSoonLabel(true, QStringLiteral("تحلیل")), QStringLiteral("تحلیل (به‌زودی)"));
  AiComingSoonPanel panel;
  EXPECT_EQ(panel.titleText(), QStringLiteral("AI tools are coming soon"));
  applyLook(&panel, true, false);
  QEvent change(QEvent::LocaleChange);
  // sendEvent() delivers before it returns, so the event may live on the stack and the title can
  // be read on the next line. The panel was made with its English title and has to change it in
  // place.
  QCoreApplication::sendEvent(&panel, &change);
  EXPECT_EQ(panel.titleText(), QStringLiteral("ابزارهای هوش مصنوعی به‌زودی"));
  applyLook(nullptr, false, false);
}

TEST(AiHubPageTest, LooksInEveryLanguageAndTheme) {
  auto page = hub(kAllRoutes);
  const auto look = [&](bool fa, bool dark) { applyLook(page.get(), fa, dark); };
  // The last argument gives, by language, words the hub shows in this state: the coming-soon
  // title, the clinic section and its one card.
  shootAndCheckEveryLook(QStringLiteral("ai"), QStringLiteral("hub"), page.get(), look, [](bool fa) {
    return fa ? QStringList{QStringLiteral("ابزارهای هوش مصنوعی به‌زودی"),
                            QStringLiteral("سطح مطب"), QStringLiteral("بازگرداندن بیمار")}
              : QStringList{QStringLiteral("AI tools are coming soon"), QStringLiteral("Clinic-wide"),
                            QStringLiteral("Reactivation")};
  });
  // Turned on only after the first page was shot, so those pictures show the hub as delivered. The
  // second page is made afterwards and has the patient tools too.
  AiSwitchesOverride on({AiTool::radiograph, AiTool::scribe, AiTool::pathology, AiTool::etiology});
  auto full = hub(kAllRoutes);
  shootAndCheckEveryLook(
      QStringLiteral("ai"), QStringLiteral("hub_tools_on"), full.get(),
      [&](bool fa, bool dark) { applyLook(full.get(), fa, dark); },
      [](bool fa) {
        // These words belong to the patient tools, which the first page doesn't show, so the two
        // sets of pictures are checked for different things.
        return fa ? QStringList{QStringLiteral("روی یک بیمار کار می‌کند"),
                                QStringLiteral("تحلیل رادیوگرافی"), QStringLiteral("علت‌شناسی")}
                  : QStringList{QStringLiteral("Works on a patient"), QStringLiteral("Radiograph analysis"),
                                QStringLiteral("Etiology")};
      });
}

}  // namespace
}  // namespace qiv::test
