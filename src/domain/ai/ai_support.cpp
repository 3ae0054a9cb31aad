// The small pieces of the AI layer: retry pauses, action ids
// and the availability switches.

#include "domain/ai/ai_action_scope.h"
#include "domain/ai/ai_availability.h"
#include "domain/ai/ai_retry.h"

#include "core/utils/clock.h"

#include <QCoro/QCoroTimer>
#include <QRandomGenerator>

namespace qiv {

AiPause aiTimerPause() {
  return [](std::chrono::milliseconds wait) -> QCoro::Task<> { co_await QCoro::sleepFor(wait); };
}

bool aiRetryable(AiErrorKind kind) { return kind == AiErrorKind::overloaded || kind == AiErrorKind::rateLimited; }

QString AiActionScope::newActionId() {
  // An ordinary generator, made at first use and kept: ids need to differ, not to be secret.
  static QRandomGenerator random(QRandomGenerator::system()->generate());
  return QStringLiteral("act_") + QString::number(Clock::now().microsecondsSinceEpoch(), 36) + u'_' +
         QString::number(random.generate(), 36);
}

namespace {
// Off in this build, every tool and the assistant.
QList<AiTool>& toolsOn() {
  static QList<AiTool> on;
  return on;
}
bool& assistOn() {
  static bool on = false;
  return on;
}
}  // namespace

bool aiToolAvailable(AiTool tool) { return toolsOn().contains(tool); }

bool aiAvailable() {
  for (AiTool tool :
       {AiTool::radiograph, AiTool::scribe, AiTool::summary, AiTool::pathology, AiTool::etiology, AiTool::outreach})
    if (aiToolAvailable(tool)) return true;
  return false;
}

bool assistAvailable() { return assistOn(); }
bool assistOfferable() { return false; }
bool aiCycleOn() { return true; }
bool wrapupAiAvailable() { return aiCycleOn(); }
bool interviewAssistantAllowed() { return aiCycleOn(); }

AiSwitchesOverride::AiSwitchesOverride(QList<AiTool> tools, bool assist)
    : previousTools_(toolsOn()), previousAssist_(assistOn()) {
  toolsOn() = std::move(tools);
  assistOn() = assist;
}

AiSwitchesOverride::~AiSwitchesOverride() {
  toolsOn() = previousTools_;
  assistOn() = previousAssist_;
}

}  // namespace qiv
