#pragma once

#include <QString>
#include <QStringList>

namespace qiv {

// "basic" or "supplementary"; anything else reads as "supplementary".
struct PayerKind {
  static QString normalize(const QString& kind);
};

// "draft", "submitted", "paid" or "denied"; "sent" is an older "submitted",
// anything else reads as "draft".
struct ClaimStatus {
  static QString normalize(const QString& status);
  // Only drafts are editable.
  static bool isEditable(const QString& status) { return normalize(status) == u"draft"; }
  // The codes a claim may move to from its status.
  static QStringList movesFrom(const QString& status);
  static bool canReopen(const QString& status) { return normalize(status) != u"draft"; }
  // Back to draft is a reopening; any other move must be listed.
  static bool canMove(const QString& from, const QString& to);
};

}  // namespace qiv
