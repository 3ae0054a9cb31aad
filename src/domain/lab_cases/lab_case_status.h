#pragma once

#include <QString>

namespace qiv {

// Lab case statuses as stored: "Sent", "Received", "Seated" and the older
// "Completed" (read, never written; shown as "Seated").
struct LabCaseStatus {
  static QString normalize(const QString& status);
  static bool isOut(const QString& status) { return normalize(status) == u"Sent"; }
  static bool isBack(const QString& status) { return normalize(status) == u"Received"; }
  static bool isDone(const QString& status);
  // The status offered for choice: "Completed" is given as "Seated".
  static QString choiceOf(const QString& status);
};

}  // namespace qiv
