#pragma once

#include "local_backend/standin_http.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace qiv::local_backend {

// The first answers of server function calls that named a request id (their
// "Idempotency-Key"), by caller, function and id. A client sends a request
// again over a new connection when the first closed without an answer; that
// same request is answered with the first answer and its work is not done a
// second time. The oldest are let go past a bound; in memory only, as a
// resend comes within seconds.
class OnceAnswers {
 public:
  // `serve`'s answer, or the first answer of the same caller, function and
  // id. A call without an id, or with one longer than any client makes, is
  // served as it comes. An answer of 500 and above may have done nothing:
  // it is not kept, and the same id may try again.
  StandInResponse answer(const QString& caller, const QString& function, const QByteArray& requestId,
                         const std::function<StandInResponse()>& serve);
  // The same for a call answered later (a model's): `serve` starts the work
  // and hands its answer to the reply it is given. A call of the same id
  // that comes while the first still runs waits for its answer, and the work
  // is started once.
  using Reply = std::function<void(StandInResponse)>;
  void answerLater(const QString& caller, const QString& function, const QByteArray& requestId, Reply reply,
                   const std::function<void(Reply)>& serve);

 private:
  // The slot of a call, none for one without a usable id.
  static std::optional<QString> slotOf(const QString& caller, const QString& function, const QByteArray& requestId);
  void keep(const QString& slot, const StandInResponse& served);

  QHash<QString, StandInResponse> answers_;
  QStringList order_;
  // Replies waiting for a call of their id that still runs.
  QHash<QString, QList<Reply>> running_;
};

}  // namespace qiv::local_backend
