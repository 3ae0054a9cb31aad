#pragma once

#include "core/utils/json.h"
#include "domain/team/member_admin_exception.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>

namespace qiv {

class AbortSignal;
class SyncTimers;

// The time limits of one team call: the request is aborted at `abortAfter`,
// and the call fails by `limit` even when the request ignores the abort.
struct TeamCallLimits {
  std::chrono::milliseconds abortAfter{20000};
  std::chrono::milliseconds limit{22000};
  // None: Qt's timers.
  std::shared_ptr<SyncTimers> timers;
};

// Runs one backend call of the team area: `body` passes the abort signal to
// its request. Answers the body's result, or throws the MemberAdminException
// of its failure ("timeout" for the abort and the limit).
QCoro::Task<Json> runTeamCall(std::function<QCoro::Task<Json>(QPointer<AbortSignal> abort)> body,
                              TeamCallLimits limits = {});

// The MemberAdminException for any failure of a team call.
MemberAdminException teamAdminErrorOf(const std::exception_ptr& error);

}  // namespace qiv
