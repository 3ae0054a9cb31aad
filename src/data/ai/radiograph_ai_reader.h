#pragma once

// Reading a film with the clinic's model, through the AI proxy under the
// member's session: the same instruction and the film in three passes at
// once, each within 60 seconds (retries of a busy or rate-limited service
// included), merged by vote into one finding per tooth and condition.

#include "domain/ai/ai_action_scope.h"
#include "domain/ai/ai_retry.h"
#include "domain/imaging/radiograph_ai.h"

#include <chrono>
#include <memory>

namespace qiv {

class AiProxyClient;
class SyncTimers;

class ProxyRadiographAiService final : public RadiographAiService {
 public:
  static constexpr int kPasses = 3;
  static constexpr std::chrono::seconds kPassLimit{60};
  static constexpr double kTemperature = 0.2;
  static inline const QString kModel = QStringLiteral("gemini-3.5-flash");

  // The pass limit runs on `timers`; `pause` waits between retries (Qt's
  // timer when none), so tests move through both at once.
  ProxyRadiographAiService(AiProxyClient& proxy, std::shared_ptr<SyncTimers> timers, AiPause pause = {});

  // The clinic's server decides whether a model is set up: asked, it answers
  // "ai_off" when none is, and the reading says so.
  bool isAvailable() const override { return true; }
  QCoro::Task<QList<AiFinding>> analyze(QByteArray imageBytes, QString context,
                                        std::optional<QString> language) override;

  // The instruction every pass sends, and the prompt with the film's context
  // and the language of the notes.
  static const QString& instruction();
  static QString promptFor(const QString& context, const std::optional<QString>& language);
  // The findings of one answer; throws AiAnalysisException (unknown, "The AI
  // reply could not be read.") when it holds no findings array. Items of a
  // tooth or condition outside the chart's lists are left out.
  static QList<AiFinding> parseFindings(const QString& reply);
  // The passes' findings merged by vote: caries stands on one vote, any other
  // finding on half the passes asked for, rounded up.
  static QList<AiFinding> mergeConsensus(const QList<QList<AiFinding>>& passes, int passCount);
  // Half the passes, rounded up; 1 below one pass.
  static int quorum(int passCount);

 private:
  QCoro::Task<QList<AiFinding>> readPasses(QByteArray imageBytes, QString prompt, AiActionContext action);
  QCoro::Task<QList<AiFinding>> analyzeOnce(QByteArray imageBytes, QString prompt, AiActionContext scope);

  AiProxyClient& proxy_;
  std::shared_ptr<SyncTimers> timers_;
  AiPause pause_;
};

}  // namespace qiv
