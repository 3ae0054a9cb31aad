// The AI layer through the app's own wiring: the hub reached from the rail,
// its clinic-wide tool pushed over it, and the consult generator calling the
// local backend's AI proxy, first with no model service (the demo: AI is not
// set up on this clinic's server), then with a model service of the test's own.

#include "core/di/service_registry.h"
#include "data/ai/ai_proxy_client.h"
#include "domain/ai/ai_analysis.h"
#include "domain/ai/ai_consult.h"
#include "presentation/features/ai/ai_coming_soon.h"
#include "presentation/features/ai/ai_hub_page.h"
#include "presentation/features/navigation/nav_rail.h"
#include "presentation/features/navigation/shell_frame.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/model/fake_model_service.h"
#include "support/qstring_printer.h"
#include "uikit/router/router.h"

#include <gtest/gtest.h>
#include <QAbstractButton>

namespace qiv::test {
namespace {

TEST(AiAppTest, TheHubOpensFromTheRailAndTheProxyAnswersWithAndWithoutAModel) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("dentist")));
  ASSERT_TRUE(app.waitForSplashDone());
  app.setLook(false, false);

  // The hub from the rail.
  auto* rail = app.frame()->rail()->findChild<QAbstractButton*>(QStringLiteral("rail:/ai"));
  ASSERT_TRUE(rail);
  ASSERT_TRUE(app.click(rail));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/ai")));
  AiHubPage* hub = app.pageAs<AiHubPage>();
  ASSERT_TRUE(hub);
  EXPECT_TRUE(hub->comingSoon()->isVisibleTo(hub));
  // No AI tool is switched on: the hub lists only what the dentist may open clinic-wide.
  EXPECT_FALSE(hub->patientSection());
  ASSERT_EQ(hub->shownCardRoutes(), QStringList{QStringLiteral("/reactivation")});
  app.shootEveryLook(QStringLiteral("ai"), QStringLiteral("hub_app"), 1280, 800);
  hub = app.pageAs<AiHubPage>();
  ASSERT_TRUE(hub);
  // Its card is pushed over the hub, and Back comes back to it.
  ASSERT_TRUE(app.click(hub->card(QStringLiteral("/reactivation"))));
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/reactivation")));
  ASSERT_TRUE(app.router().pop());
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/ai")));

  // The demo's backend has no model service: said plainly, and nothing waits.
  ServiceRegistry& registry = app.registry();
  AiAnalysisDatasource& consults = registry.get<AiAnalysisDatasource>();
  PathologyConsultFacts facts;
  facts.reason = QStringLiteral("white patch, two weeks");
  facts.activeFindings = QStringLiteral("36 caries");
  facts.images = {QByteArray("\x89PNG\r\n\x1a\n0000", 12)};
  facts.imageLabels = QStringList{QStringLiteral("buccal mucosa")};
  const std::exception_ptr off = failureOf(consults.analyzePathology(facts));
  EXPECT_EQ(aiErrorKindOf(off), AiErrorKind::serverOff);
  EXPECT_EQ(aiErrorMessage(false, off),
            QStringLiteral("AI is not set up on this clinic's server. Clinical work is unaffected."));
  EXPECT_EQ(
      aiErrorMessage(true, off),
      QStringLiteral(
          "هوش مصنوعی روی سرور این مطب راه‌اندازی نشده است. کار بالینی تحت تأثیر قرار نمی‌گیرد."));
  showAiErrorFeedback(app.page(), off);
  EXPECT_TRUE(AppHarness::sawNotice(
      app.appWindow(), QStringLiteral("AI is not set up on this clinic's server. Clinical work is unaffected.")));

  // With a model service set up on the backend, a consult comes back whole.
  FakeModelService model;
  ASSERT_TRUE(model.start());
  app.backend().setModelService(model.config());
  const Json consult = {{"findings", "a white plaque"}, {"diagnosis", "leukoplakia"},
                        {"confidence", "possible"},     {"differential", Json::array()},
                        {"redFlags", Json::array()},    {"recommendations", Json::array({"biopsy"})},
                        {"biopsyRecommended", true}};
  model.push(FakeModelReply::fenced(consult));
  const QString answer = runTask(consults.analyzePathology(facts));
  const auto read = tryParseCompleteAiConsult(answer);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->diagnosis, QStringLiteral("leukoplakia"));
  ASSERT_EQ(model.requests().size(), 1);
  EXPECT_EQ(model.requests().first().prompt(), pathologyPrompt(facts, false));
  EXPECT_EQ(model.requests().first().imageTypes(), QStringList{QStringLiteral("image/png")});

  // An answer cut at the model's token limit is never taken for a whole one.
  model.push(FakeModelReply::cutAtMaxTokens(consult, 150));
  const std::exception_ptr cut = failureOf(consults.analyzePathology(facts));
  EXPECT_EQ(aiErrorKindOf(cut), AiErrorKind::unknown);
  try {
    std::rethrow_exception(cut);
  } catch (const AiAnalysisException& e) {
    EXPECT_EQ(e.message(), QStringLiteral("The AI answer was cut off. Please try again."));
  }
  // A busy model is worded as such.
  model.push(FakeModelReply::failure(429, QStringLiteral("Resource has been exhausted"),
                                     QStringLiteral("RESOURCE_EXHAUSTED")));
  EXPECT_EQ(aiErrorMessage(false, failureOf(consults.analyzePathology(facts))),
            QStringLiteral("Too many AI requests right now. Try again in a moment."));
  app.backend().clearModelService();
  ASSERT_TRUE(waitForAppWorkBack(registry));
}

}  // namespace
}  // namespace qiv::test
