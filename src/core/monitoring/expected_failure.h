#pragma once

#include "core/errors/app_exception.h"

#include <exception>
#include <optional>

namespace qiv {

// Decides, once for the whole program, whether a failure is part of normal
// work (and of which kind) or a defect worth reporting (nothing).
std::optional<ExpectedFailure> expectedFailureOf(const std::exception& error);
std::optional<ExpectedFailure> expectedFailureOf(const std::exception_ptr& error);

// HTTP statuses of an overloaded or unreachable server.
bool isBusyStatus(int status);

}  // namespace qiv
