#pragma once

#include <QString>

namespace qiv {

// "basic" or "supplementary"; anything else reads as "supplementary".
struct PayerKind {
  static QString normalize(const QString& kind);
};

// "draft", "submitted", "paid" or "denied"; "sent" is an older "submitted",
// anything else reads as "draft".
struct ClaimStatus {
  static QString normalize(const QString& status);
};

}  // namespace qiv
