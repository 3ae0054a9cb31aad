#pragma once

#include "core/utils/date_time.h"

#include <QString>
#include <functional>

namespace qiv {

// The wording of an appointment reminder e-mail.
struct ReminderCopy {
  QString subject;
  std::function<QString(const DateTime& start)> bodyFor;
};

}  // namespace qiv
