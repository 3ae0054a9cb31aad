#pragma once

// Everything one user action starts (three parallel reading passes of one
// film, say) carries one action id, the job's name and the pass number. The
// values travel as an explicit context handed down to the work, so that
// timers and callbacks started there see them too.

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace qiv {

struct AiActionContext {
  QString actionId;
  QString job;  // "radiograph", "pathology", ...
  QString effort = QStringLiteral("standard");
  std::optional<int> pass;  // counted from 0
  friend bool operator==(const AiActionContext&, const AiActionContext&) = default;
};

class AiActionScope {
 public:
  // "act_", the clock's microseconds since the epoch in base 36, "_", a
  // random 32-bit number in base 36.
  static QString newActionId();

  // The action of the work running in `current`, none outside any action.
  static std::optional<QString> currentAction(const std::optional<AiActionContext>& current) {
    return current ? std::optional<QString>(current->actionId) : std::nullopt;
  }

  // Runs `body` as one user action. Inside another action it keeps the outer
  // action's id, job and effort.
  template <typename T>
  static QCoro::Task<T> run(std::optional<AiActionContext> current, QString job,
                            std::function<QCoro::Task<T>(AiActionContext)> body) {
    AiActionContext context =
        current ? *current : AiActionContext{newActionId(), std::move(job), QStringLiteral("standard"), std::nullopt};
    co_return co_await body(std::move(context));
  }

  // Runs `body` with the pass number in the action's context.
  template <typename T>
  static QCoro::Task<T> pass(AiActionContext action, int pass, std::function<QCoro::Task<T>(AiActionContext)> body) {
    action.pass = pass;
    co_return co_await body(std::move(action));
  }
};

// Where AI services would record each model exchange (its time in
// milliseconds and the answer, or a text naming the failure). Recording is
// switched off: it records nothing and never fails.
struct AiTranscript {
  static void log(qint64 elapsedMs, const QString& answerOrFailure) {
    Q_UNUSED(elapsedMs);
    Q_UNUSED(answerOrFailure);
  }
};

}  // namespace qiv
