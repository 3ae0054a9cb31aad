#pragma once

// The report a patient may see at the end of an interview: what the engine
// answers with its last reply, and what the interview record keeps (the
// server writes it). Read the same way in both places, forgivingly.

#include "core/utils/json.h"

#include <QString>
#include <optional>
#include <vector>

namespace qiv {

struct PatientReport {
  std::optional<QString> urgentToday;
  std::vector<QString> prep;
  std::vector<QString> advice;
  std::vector<QString> questions;
  std::optional<QString> calm;

  bool isEmpty() const;
  // Texts are taken as they are (other values in their text form); list
  // entries whose trimmed text is empty are dropped, the others kept
  // untrimmed; anything but an object reads as the empty report.
  static PatientReport fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const PatientReport&) const = default;
};

}  // namespace qiv
