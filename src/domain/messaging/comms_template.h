#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "domain/entities/reminder.h"

#include <QString>
#include <optional>

namespace qiv {

// The template every patient message carries: {"kind", "message" trimmed,
// "patientName" trimmed when not blank, "startTime" as a UTC instant when
// given}, in that order. The SMS function composes the clinic's set message
// from it.
Json reminderEmailTemplate(ReminderType kind, const QString& message, const QString& patientName,
                           const std::optional<DateTime>& startTime = std::nullopt);

}  // namespace qiv
