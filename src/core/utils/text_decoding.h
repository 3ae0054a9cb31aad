#pragma once

#include "core/utils/code_enum.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace qiv {

enum class TextEncodingGuess { utf8, utf16le, utf16be, windows1256, windows1252 };
enum class SpreadsheetFileKind { text, excelWorkbook, notText };

template <>
struct EnumCodes<TextEncodingGuess> {
  using E = TextEncodingGuess;
  static constexpr std::string_view type = "TextEncodingGuess";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(utf8, "utf8"), QIV_CODE(utf16le, "utf16le"),
                                             QIV_CODE(utf16be, "utf16be"), QIV_CODE(windows1256, "windows1256"),
                                             QIV_CODE(windows1252, "windows1252")};
  static constexpr E fallback = E::utf8;
};
template <>
struct EnumCodes<SpreadsheetFileKind> {
  using E = SpreadsheetFileKind;
  static constexpr std::string_view type = "SpreadsheetFileKind";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(text, "text"), QIV_CODE(excelWorkbook, "excel_workbook"),
                                             QIV_CODE(notText, "not_text")};
  static constexpr E fallback = E::text;
};

struct TextDecodeResult {
  std::optional<QString> text;
  SpreadsheetFileKind kind = SpreadsheetFileKind::notText;
  std::optional<TextEncodingGuess> encoding;

  friend bool operator==(const TextDecodeResult&, const TextDecodeResult&) = default;
};

// The text of a spreadsheet saved as text by any of the programs clinics use:
// UTF-8 with or without byte order mark, UTF-16 with or without one, or the
// Windows code pages for Arabic-script (1256) or Western (1252) text. Tells a
// workbook or a file that is no text at all apart. `persianHint` says that the
// caller expects Persian text: it decides single-byte files too poor in
// non-ASCII bytes to judge, and always folds Arabic letter forms to Persian.
TextDecodeResult decodeSpreadsheetText(const QByteArray& bytes, bool persianHint);

}  // namespace qiv
