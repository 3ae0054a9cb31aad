/*
 * Decodes the bytes of a text file by trying the strongest evidence first: byte order marks, then
 * signatures of binary formats, then zero-byte statistics for unmarked UTF-16, then UTF-8, and
 * last one of two single-byte code pages. The first step that matches settles the result, so the
 * order carries meaning: a later test relies on the earlier ones having found nothing. The helpers
 * keep no state between calls.
 */
#include "core/utils/text_decoding.h"

#include <unicode/ucnv.h>
#include <QList>
#include <QStringDecoder>
#include <algorithm>
#include <array>

namespace qiv {
namespace {

using Byte = unsigned char;

Byte at(const QByteArray& bytes, qsizetype i) { return Byte(bytes[i]); }

bool startsWith(const QByteArray& bytes, std::initializer_list<Byte> signature) {
  if (bytes.size() < qsizetype(signature.size())) return false;
  qsizetype i = 0;
  for (Byte b : signature)
    if (at(bytes, i++) != b) return false;
  return true;
}

// The flag keeps a leading U+FEFF in the text. The caller has already cut off a first mark, so
// only a second one could stand here.
std::optional<QString> strictUtf8(QByteArrayView bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

// Malformed sequences become U+FFFD; accepted while there are at least 50
// good non-ASCII characters for each of them.
std::optional<QString> mostlyUtf8(QByteArrayView bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  QString text = decoder.decode(bytes);
  qsizetype bad = 0, good = 0;
  for (char32_t c : text.toUcs4()) {
    if (c == 0xFFFD) ++bad;
    else if (c > 0x7F) ++good;
  }
  // Text without a bad character passes; one bad character needs 50 good ones, two need 100. ASCII
  // does not count as good, so plain English with one stray byte is refused and goes on to the
  // code pages.
  if (good < 50 * bad) return std::nullopt;
  return text;
}

std::optional<QString> utf8Either(QByteArrayView bytes) {
  if (auto text = strictUtf8(bytes)) return text;
  return mostlyUtf8(bytes);
}

// An odd last byte is dropped. Little-endian 0x41 0x00 gives 0x00 << 8 | 0x41, the letter A.
QString utf16(const QByteArray& bytes, qsizetype from, bool littleEndian) {
  QString text;
  text.reserve((bytes.size() - from) / 2);
  for (qsizetype i = from; i + 1 < bytes.size(); i += 2) {
    const Byte a = at(bytes, i), b = at(bytes, i + 1);
    text += QChar(char16_t(littleEndian ? (b << 8 | a) : (a << 8 | b)));
  }
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  return text;
}

enum class ByteOrder { none, little, big };

// Both byte positions are counted over at most the first 4096 bytes, since the high bytes of
// UTF-16 text repeat while the low ones vary. `half` is the number of pairs, which the thresholds
// are measured against.
ByteOrder guessUtf16(const QByteArray& bytes) {
  const qsizetype n = std::min<qsizetype>(bytes.size(), 4096);
  if (n < 4) return ByteOrder::none;
  qsizetype oddZeros = 0, evenZeros = 0, pairs = 0;
  std::array<qsizetype, 256> highOdd{}, highEven{};
  for (qsizetype i = 0; i + 1 < n; i += 2) {
    const Byte first = at(bytes, i), second = at(bytes, i + 1);
    ++pairs;
    if (second == 0) ++oddZeros;
    if (first == 0) ++evenZeros;
    ++highOdd[second];
    ++highEven[first];
  }
  const qsizetype half = n / 2;
  // Takes the counts by value because the partial sort reorders them. True when the three
  // commonest high bytes cover 90% of the pairs.
  auto concentrated = [pairs](std::array<qsizetype, 256> counts) {
    std::partial_sort(counts.begin(), counts.begin() + 3, counts.end(), std::greater<>());
    return (counts[0] + counts[1] + counts[2]) * 10 >= pairs * 9;
  };
  if (oddZeros * 3 >= half && evenZeros * 10 < half) return ByteOrder::little;
  if (evenZeros * 3 >= half && oddZeros * 10 < half) return ByteOrder::big;
  // Persian text has few zeros, from its spaces and ASCII digits. With 100 pairs, 10 of high byte
  // 0x00 and 90 of 0x06, the one-third test fails (30 < 100), but 200 >= 100 and the concentrated
  // high bytes give little-endian.
  if (oddZeros * 20 >= half && evenZeros * 20 < half && concentrated(highOdd)) return ByteOrder::little;
  if (evenZeros * 20 >= half && oddZeros * 20 < half && concentrated(highEven)) return ByteOrder::big;
  return ByteOrder::none;
}

// Arabic-script words are runs of high bytes; Western accented letters stand
// alone among ASCII letters. Nothing when there are too few high bytes.
std::optional<bool> looksArabicScript(const QByteArray& bytes) {
  qsizetype high = 0, paired = 0;
  const qsizetype n = bytes.size();
  for (qsizetype i = 0; i < n; ++i) {
    if (at(bytes, i) < 0x80) continue;
    ++high;
    if ((i > 0 && at(bytes, i - 1) >= 0x80) || (i + 1 < n && at(bytes, i + 1) >= 0x80)) ++paired;
  }
  if (high < 4) return std::nullopt;
  // Exactly half is not enough: 4 high bytes with 2 paired give 4 > 4, so Western.
  return paired * 2 > high;
}

// Single-byte code pages map every byte to one UTF-16 unit.
QString decodeCodePage(const QByteArray& bytes, const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(name, &status);
  if (U_FAILURE(status)) return QString::fromLatin1(bytes);
  QString text(bytes.size(), Qt::Uninitialized);
  // The buffer has one unit per byte and no room for a terminator, which ICU reports as a warning,
  // not as a failure.
  const int32_t written = ucnv_toUChars(converter, reinterpret_cast<UChar*>(text.data()), int32_t(text.size()),
                                        bytes.constData(), int32_t(bytes.size()), &status);
  ucnv_close(converter);
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return QString::fromLatin1(bytes);
  text.truncate(written);
  return text;
}

QString windows1252(const QByteArray& bytes) {
  QString text = decodeCodePage(bytes, "windows-1252");
  // The loop below pairs text and bytes by index, which holds only while their lengths agree.
  if (text.size() != bytes.size()) return text;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const Byte b = at(bytes, i);
    if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) text[i] = QChar(0xFFFD);
  }
  return text;
}

// Windows-1256 has no code for U+06CC, so Persian text saved in it carries U+064A or U+0649
// instead. Without the hint, one letter of `persianOnly` is enough to fold the whole text;
// otherwise Arabic spelling stays as it is.
QString foldPersianLetters(QString text, bool persianHint) {
  static const QString persianOnly = QStringLiteral("پچژگک");
  bool persian = persianHint;
  for (qsizetype i = 0; !persian && i < text.size(); ++i) persian = persianOnly.contains(text[i]);
  if (!persian) return text;
  for (QChar& c : text) {
    if (c == QChar(0x064A) || c == QChar(0x0649)) c = QChar(0x06CC);
    else if (c == QChar(0x0643)) c = QChar(0x06A9);
  }
  return text;
}

TextDecodeResult textOf(QString text, TextEncodingGuess encoding) {
  return {std::move(text), SpreadsheetFileKind::text, encoding};
}

}  // namespace

TextDecodeResult decodeSpreadsheetText(const QByteArray& bytes, bool persianHint) {
  if (startsWith(bytes, {0xEF, 0xBB, 0xBF})) {
    auto text = utf8Either(QByteArrayView(bytes).sliced(3));
    if (!text) return {std::nullopt, SpreadsheetFileKind::notText, std::nullopt};
    return textOf(*text, TextEncodingGuess::utf8);
  }
  if (startsWith(bytes, {0xFF, 0xFE})) return textOf(utf16(bytes, 2, true), TextEncodingGuess::utf16le);
  if (startsWith(bytes, {0xFE, 0xFF})) return textOf(utf16(bytes, 2, false), TextEncodingGuess::utf16be);

  if (startsWith(bytes, {0x50, 0x4B, 0x03, 0x04}) || startsWith(bytes, {0xD0, 0xCF, 0x11, 0xE0}))
    return {std::nullopt, SpreadsheetFileKind::excelWorkbook, std::nullopt};
  for (auto signature : {std::initializer_list<Byte>{0x25, 0x50, 0x44, 0x46},
                         {0x89, 0x50, 0x4E, 0x47},
                         {0xFF, 0xD8, 0xFF},
                         {0x47, 0x49, 0x46, 0x38},
                         {0x52, 0x61, 0x72, 0x21},
                         {0x1F, 0x8B}})
    if (startsWith(bytes, signature)) return {std::nullopt, SpreadsheetFileKind::notText, std::nullopt};

  // Must come before the zero-byte test below, which would turn UTF-16 text away as not text.
  switch (guessUtf16(bytes)) {
    case ByteOrder::little: return textOf(utf16(bytes, 0, true), TextEncodingGuess::utf16le);
    case ByteOrder::big: return textOf(utf16(bytes, 0, false), TextEncodingGuess::utf16be);
    case ByteOrder::none: break;
  }
  if (bytes.contains('\0')) return {std::nullopt, SpreadsheetFileKind::notText, std::nullopt};

  // Plain ASCII and empty input end here as UTF-8.
  if (auto text = utf8Either(bytes)) return textOf(*text, TextEncodingGuess::utf8);

  // Four or more high bytes let the bytes decide, even against the hint; with fewer, the hint
  // does.
  const auto arabic = looksArabicScript(bytes);
  if (arabic.value_or(persianHint))
    return textOf(foldPersianLetters(decodeCodePage(bytes, "windows-1256"), persianHint),
                  TextEncodingGuess::windows1256);
  return textOf(windows1252(bytes), TextEncodingGuess::windows1252);
}

}  // namespace qiv
