#pragma once

#include <QString>
#include <chrono>

namespace qiv {

// Puts a secret (recovery codes, an invite code, a temporary password) on
// the clipboard, marked so that clipboard managers and the system's
// clipboard history skip it, and clears it after `lifetime` when the
// clipboard still holds it.
void copySecretToClipboard(const QString& text, std::chrono::milliseconds lifetime = std::chrono::seconds(60));

}  // namespace qiv
