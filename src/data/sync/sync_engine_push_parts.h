#pragma once

#include "core/errors/app_exception.h"
#include "core/utils/date_time.h"

#include <exception>
#include <optional>

// What the push's files share: the push of a batch and of one row alone.
namespace qiv::push_parts {

// A queued upsert whose payload is no JSON object: it can never be sent.
class PayloadNotAnObject : public AppException {
 public:
  PayloadNotAnObject() : AppException(QStringLiteral("FormatException: the queued payload is not a JSON object")) {}
};

// The exception `error` holds, or an "unknown error" kept in `holder`.
const std::exception& asException(const std::exception_ptr& error, std::optional<AppException>& holder);
// The sync clock's time, always later than `last`, which it becomes.
DateTime nextPushStamp(std::optional<DateTime>& last);

}  // namespace qiv::push_parts
