#pragma once

#include "domain/auth/auth_flow_exception.h"

#include <exception>

namespace qiv {

// Every failure an account operation can meet, as one AuthFlowException.
AuthFlowException authFailureOf(const std::exception_ptr& error);
AuthFlowException authFailureOf(const std::exception& error);

// The server never answered: no connection, a failed name look-up, a busy
// gateway, an aborted or timed-out request.
bool onboardingNoAnswer(const std::exception& error);
// No connection at all (not a time-out).
bool onboardingNoConnection(const std::exception& error);

}  // namespace qiv
