#pragma once

#include "core/utils/code_enum.h"

#include <QString>
#include <optional>

namespace qiv {

// Latin digits 0-9 become the Persian digits U+06F0-U+06F9; everything else,
// Arabic-Indic and Persian digits included, stays.
QString faDigits(QStringView text);

// Persian and Arabic-Indic digits become the Latin digit of the same value.
QString latinDigits(QStringView text);
// The same; a text with no such digit comes back as it is, without a copy.
QString latinDigits(const QString& text);

// latinDigits of the text, with every character other than 0-9 removed.
QString digitsOnly(QStringView text);
QString digitsOnly(const std::optional<QString>& text);
inline QString digitsOnly(const QString& text) { return digitsOnly(QStringView(text)); }

// The invisible marks that copy and paste bring along: U+061C, U+200B-U+200F,
// U+202A-U+202E, U+2066-U+2069, U+FEFF.
bool isInvisibleMark(char16_t c);
QString withoutInvisibleMarks(QStringView text);
// The same; a text without marks comes back as it is, without a copy.
QString withoutInvisibleMarks(const QString& text);

enum class PhoneProblem { invalid, vozeMobileLength };

template <>
struct EnumCodes<PhoneProblem> {
  using E = PhoneProblem;
  static constexpr std::string_view type = "PhoneProblem";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(invalid, "invalid"),
                                             QIV_CODE(vozeMobileLength, "voze_mobile_length")};
  static constexpr E fallback = E::invalid;
};

// The stored form of a phone number: invisible marks removed, Latin digits,
// trimmed; nothing when that leaves nothing. Plus signs, blanks, dashes and
// brackets stay.
std::optional<QString> storedPhone(const std::optional<QString>& text);

// Nothing when the number is acceptable (an empty text included).
std::optional<PhoneProblem> phoneProblem(QStringView text);

// The key under which phone numbers are compared: digits only, with an
// Iranian number written with "+98" or "0098" turned into its national form
// with a leading "0".
QString phoneKey(QStringView text);
QString phoneKey(const std::optional<QString>& text);
inline QString phoneKey(const QString& text) { return phoneKey(QStringView(text)); }

}  // namespace qiv
