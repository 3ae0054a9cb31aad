#pragma once

#include "local_backend/standin_http.h"

#include <QHash>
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

 private:
  QHash<QString, StandInResponse> answers_;
  QStringList order_;
};

}  // namespace qiv::local_backend
