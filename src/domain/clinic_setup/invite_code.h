#pragma once

#include <QString>

namespace qiv {

// An invite code is 8 symbols of an alphabet without look-alikes, written
// "QIV-XXXX-XXXX". People read codes aloud and type them with Persian
// digits, in lower case, with or without the dashes and the prefix, so every
// reader goes through the same normalised core.
QString inviteCodeCore(const QString& text);
bool isWellFormedInviteCode(const QString& text);
// "QIV-ABCD-EFGH" for a code whose core has 8 symbols; otherwise the text trimmed.
QString formatInviteCode(const QString& text);

}  // namespace qiv
