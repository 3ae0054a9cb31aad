#pragma once

#include "domain/charting/tooth_numbering.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

// Tooth lists are the free texts with which films are tagged ("11, 12" from
// the tagging dialog, "18,17,16" from a mount slot, anything a user types).

// One token as an FDI tooth number: trimmed, Persian and Arabic-Indic digits
// made Latin, every "#" removed, upper-cased, then read as an FDI number or
// looked up among the Universal labels ("1"-"32", "A"-"T"); nothing when it
// names no tooth.
std::optional<int> toothTokenToFdi(const QString& token, ToothNumberingSystem system = ToothNumberingSystem::fdi);

// The distinct FDI numbers of the text in first-seen order. Pieces are split
// at runs of commas, semicolons (Latin or Arabic) and white space; pieces
// that name no tooth are skipped. There are no ranges ("11-13" is invalid).
// The result is always FDI, whatever system the text is written in.
QList<int> parseToothList(const std::optional<QString>& text, ToothNumberingSystem system = ToothNumberingSystem::fdi);

// The list as it is stored, FDI numbers joined with ", "; nothing when it
// names no tooth.
std::optional<QString> normalizeToothList(const std::optional<QString>& text,
                                          ToothNumberingSystem system = ToothNumberingSystem::fdi);
// The pieces that name no tooth, trimmed, in order, repeats included: the
// tagging dialog shows them and saves nothing while any remain.
QStringList invalidToothTokens(const std::optional<QString>& text,
                               ToothNumberingSystem system = ToothNumberingSystem::fdi);

}  // namespace qiv
