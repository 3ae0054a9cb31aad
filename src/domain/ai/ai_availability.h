#pragma once

// Which AI paths the app offers, decided here once so that no screen decides
// it itself. The values are fixed in the app as delivered; a switched-off
// path is built in full, and its tests switch it on with AiSwitchesOverride.

#include <QList>

namespace qiv {

enum class AiTool { radiograph, scribe, summary, pathology, etiology, outreach };

// Whether the tool is offered (the AI hub shows only those that are).
bool aiToolAvailable(AiTool tool);
// Whether any tool is offered.
bool aiAvailable();
// The dental assistant of the visit record, recording in the dictation bar,
// the next-step suggestions of the interview report.
bool assistAvailable();
// Whether the interview settings offer the dental assistant.
bool assistOfferable();
// The clinic-wide switch of the wrap-up's AI stages and the interview assistant.
bool aiCycleOn();
bool wrapupAiAvailable();
bool interviewAssistantAllowed();

// For tests of a switched-off path: the listed tools (and the assistant when
// asked) are on while the object lives.
class AiSwitchesOverride {
 public:
  explicit AiSwitchesOverride(QList<AiTool> tools, bool assist = false);
  ~AiSwitchesOverride();
  AiSwitchesOverride(const AiSwitchesOverride&) = delete;
  AiSwitchesOverride& operator=(const AiSwitchesOverride&) = delete;

 private:
  QList<AiTool> previousTools_;
  bool previousAssist_;
};

}  // namespace qiv
