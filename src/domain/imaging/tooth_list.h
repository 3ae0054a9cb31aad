#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// Tooth lists are the free texts with which films are tagged ("11, 12" from
// the tagging dialog, "18,17,16" from a mount slot, anything a user types).

// One token as an FDI tooth number: trimmed, Persian and Arabic-Indic digits
// made Latin, every "#" removed; nothing when it names no tooth.
std::optional<int> toothTokenToFdi(const QString& token);

// The distinct FDI numbers of the text in first-seen order. Pieces are split
// at runs of commas, semicolons (Latin or Arabic) and white space; pieces
// that name no tooth are skipped. There are no ranges ("11-13" is invalid).
QList<int> parseToothList(const std::optional<QString>& text);

}  // namespace qiv
