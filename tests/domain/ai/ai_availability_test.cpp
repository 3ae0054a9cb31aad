// The switches as delivered, and a test's override of them.

#include "domain/ai/ai_availability.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

TEST(AiAvailabilityTest, DeliveredWithTheToolsOffAndTheCycleOn) {
  for (AiTool tool :
       {AiTool::radiograph, AiTool::scribe, AiTool::summary, AiTool::pathology, AiTool::etiology, AiTool::outreach})
    EXPECT_FALSE(aiToolAvailable(tool));
  EXPECT_FALSE(aiAvailable());
  EXPECT_FALSE(assistAvailable());
  EXPECT_FALSE(assistOfferable());
  // The wrap-up's AI stages run although no hub tool is offered.
  EXPECT_TRUE(aiCycleOn());
  EXPECT_TRUE(wrapupAiAvailable());
  EXPECT_TRUE(interviewAssistantAllowed());
}

TEST(AiAvailabilityTest, AnOverrideTurnsToolsOnForItsLife) {
  {
    AiSwitchesOverride on({AiTool::pathology}, true);
    EXPECT_TRUE(aiToolAvailable(AiTool::pathology));
    EXPECT_FALSE(aiToolAvailable(AiTool::scribe));
    EXPECT_TRUE(aiAvailable());
    EXPECT_TRUE(assistAvailable());
  }
  EXPECT_FALSE(aiAvailable());
  EXPECT_FALSE(assistAvailable());
}

}  // namespace
}  // namespace qiv::test
