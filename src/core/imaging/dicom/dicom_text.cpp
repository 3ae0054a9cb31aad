/*
 * Turns the bytes of a DICOM text value into a QString, or into nothing when the character set or
 * a byte does not fit. decodeDicomText normalises the set's terms and decodes UTF-8, GB18030, GBK
 * and the default repertoire in one go. Other terms give a starting pair of low and high sets,
 * from which decodeExtended walks the bytes and switches sets at escape sequences. Bytes meant for
 * a converter are gathered in Runs, so a pending run must be flushed before anything is appended
 * to the text directly. rawDicomText needs no set and cannot fail.
 */
#include "core/imaging/dicom/dicom_text.h"

#include <QStringDecoder>
#include <QStringList>

namespace qiv {

namespace {

// The ICU converter of each single-byte set, by its ISO-IR number.
const char* singleByteCodec(QStringView number) {
  static const std::pair<const char*, const char*> sets[] = {
      {"100", "ISO-8859-1"}, {"101", "ISO-8859-2"},  {"109", "ISO-8859-3"}, {"110", "ISO-8859-4"},
      {"144", "ISO-8859-5"}, {"127", "ISO-8859-6"},  {"126", "ISO-8859-7"}, {"138", "ISO-8859-8"},
      {"148", "ISO-8859-9"}, {"203", "ISO-8859-15"}, {"166", "TIS-620"}};
  for (const auto& [n, codec] : sets)
    if (number == QLatin1String(n)) return codec;
  return nullptr;
}

// The G1 set an "ESC - F" sequence designates, by its final byte F.
const char* codecOfFinal(char final) {
  switch (final) {
    case 'A': return "ISO-8859-1";
    case 'B': return "ISO-8859-2";
    case 'C': return "ISO-8859-3";
    case 'D': return "ISO-8859-4";
    case 'L': return "ISO-8859-5";
    case 'G': return "ISO-8859-6";
    case 'F': return "ISO-8859-7";
    case 'H': return "ISO-8859-8";
    case 'M': return "ISO-8859-9";
    case 'b': return "ISO-8859-15";
    case 'T': return "TIS-620";
    default: return nullptr;
  }
}

enum class Low { ascii, jis0208, jis0212 };
enum class High { none, single, katakana, ksx1001, gb2312 };

// The sets in force at one point of the text: low answers for bytes under 0x80, high for the rest.
struct Sets {
  Low low = Low::ascii;
  High high = High::none;
  const char* codec = nullptr;  // High::single
};

std::optional<QString> decodeWith(const char* codec, QByteArrayView bytes) {
  QStringDecoder decoder(codec);
  if (!decoder.isValid()) return std::nullopt;
  QString text = decoder.decode(bytes);
  // A U+FFFD in the result counts as failure too, so even input that properly encodes that
  // character is refused.
  if (decoder.hasError() || text.contains(QChar::ReplacementCharacter)) return std::nullopt;
  return text;
}

// The G0 and G1 sets a defined term starts with; nothing for a term the app
// has no decoder for.
std::optional<Sets> setsOfTerm(const QString& term) {
  Sets sets;
  if (term.isEmpty() || term == QLatin1String("ISO_IR 6") || term == QLatin1String("ISO 2022 IR 6")) return sets;
  // The last word is the number, so "ISO_IR 100" and "ISO 2022 IR 100" both give "100" and lead to
  // the same sets.
  const QString number = term.section(u' ', -1);
  if (!term.startsWith(u"ISO_IR ") && !term.startsWith(u"ISO 2022 IR ")) return std::nullopt;
  if (number == QLatin1String("13")) {
    sets.high = High::katakana;
    return sets;
  }
  if (const char* codec = singleByteCodec(number)) {
    sets.high = High::single;
    sets.codec = codec;
    return sets;
  }
  // The multi-byte sets are never in force before their escape sequence.
  if (term.startsWith(u"ISO 2022 IR ") && (number == QLatin1String("87") || number == QLatin1String("159") ||
                                           number == QLatin1String("149") || number == QLatin1String("58")))
    return sets;
  return std::nullopt;
}

// A run of bytes in one set, decoded as a whole.
struct Runs {
  QString text;
  QByteArray run;
  const char* runCodec = nullptr;

  bool flush() {
    if (run.isEmpty()) return true;
    const auto decoded = decodeWith(runCodec, run);
    run.clear();
    if (!decoded) return false;
    text += *decoded;
    return true;
  }
  bool add(const char* codec, QByteArrayView bytes) {
    // Codec names are compared as pointers, not as text. Two pointers to equal names would only
    // end the run early, which changes nothing between whole characters.
    if (codec != runCodec && !flush()) return false;
    runCodec = codec;
    run.append(bytes);
    return true;
  }
};

std::optional<QString> decodeExtended(QByteArrayView bytes, const Sets& initial) {
  Sets sets = initial;
  Runs out;
  const qsizetype n = bytes.size();
  const auto at = [&](qsizetype i) { return uchar(bytes[i]); };
  for (qsizetype i = 0; i < n;) {
    const uchar b = at(i);
    if (b == 0x1B) {
      if (!out.flush()) return std::nullopt;
      const QByteArrayView rest = bytes.sliced(i + 1);
      const auto starts = [&](const char* s) { return rest.startsWith(QByteArrayView(s)); };
      if (starts("(B") || starts("(J")) {
        sets.low = Low::ascii;
        // The step counts the escape byte itself: "ESC ( B" is 3 bytes, "ESC $ ( D" is 4. The set
        // of the other half stays as it was.
        i += 3;
      } else if (starts("$B") || starts("$@")) {
        sets.low = Low::jis0208;
        i += 3;
      } else if (starts("$(D")) {
        sets.low = Low::jis0212;
        i += 4;
      } else if (starts(")I")) {
        sets.high = High::katakana;
        i += 3;
      } else if (starts("$)C")) {
        sets.high = High::ksx1001;
        i += 4;
      } else if (starts("$)A")) {
        sets.high = High::gb2312;
        i += 4;
      } else if (rest.size() >= 2 && rest[0] == '-' && codecOfFinal(rest[1])) {
        sets.high = High::single;
        sets.codec = codecOfFinal(rest[1]);
        i += 3;
      } else {
        return std::nullopt;
      }
      continue;
    }
    if (b < 0x80) {
      // Space, DEL and control characters stay single bytes even while a two-byte set is in force.
      const bool twoByte = sets.low != Low::ascii && b >= 0x21 && b <= 0x7E;
      if (twoByte) {
        if (i + 1 >= n || at(i + 1) < 0x21 || at(i + 1) > 0x7E) return std::nullopt;
        // JIS X 0208 and 0212 read as EUC-JP: the high bit set, 0212 behind 0x8F.
        char euc[3] = {char(0x8F), char(b | 0x80), char(at(i + 1) | 0x80)};
        // With JIS X 0208 in force, 0x30 0x21 becomes 0xB0 0xA1 and the leading 0x8F is left out.
        if (!out.add("EUC-JP", sets.low == Low::jis0212 ? QByteArrayView(euc, 3) : QByteArrayView(euc + 1, 2)))
          return std::nullopt;
        i += 2;
        continue;
      }
      // The pending run stands before this character, so it has to reach the text first.
      if (!out.flush()) return std::nullopt;
      out.text += QChar(b);
      // Each component, value and line starts again in the first sets.
      if (b == '^' || b == '=' || b == '\\' || b == '\r' || b == '\n' || b == '\t' || b == '\f') sets = initial;
      ++i;
      continue;
    }
    switch (sets.high) {
      case High::none: return std::nullopt;
      case High::single:
        if (!out.add(sets.codec, bytes.sliced(i, 1))) return std::nullopt;
        ++i;
        break;
      case High::katakana:
        if (b < 0xA1 || b > 0xDF || !out.flush()) return std::nullopt;
        // Half-width katakana have the same order in Unicode as in the set: 0xB1 gives 0xFF61 +
        // 0x10 = U+FF71.
        out.text += QChar(char16_t(0xFF61 + (b - 0xA1)));
        ++i;
        break;
      case High::ksx1001:
      case High::gb2312:
        // A pair cut off by the end of the value is refused. The check on the second byte also
        // keeps out GB18030's four-byte forms, whose second byte is a digit; the lead byte is left
        // to the converter.
        if (i + 1 >= n || at(i + 1) < 0xA1) return std::nullopt;
        if (!out.add(sets.high == High::ksx1001 ? "EUC-KR" : "GB18030", bytes.sliced(i, 2))) return std::nullopt;
        i += 2;
        break;
    }
  }
  if (!out.flush()) return std::nullopt;
  return out.text;
}

}  // namespace

std::optional<QString> decodeDicomText(QByteArrayView bytes, const QString& specificCharacterSet) {
  QStringList terms = specificCharacterSet.split(u'\\');
  for (QString& term : terms) term = term.trimmed().toUpper();
  // Splitting gives at least one entry, even for an empty string, so first() is valid here.
  const QString& first = terms.first();
  const bool extended =
      std::any_of(terms.begin(), terms.end(), [](const QString& t) { return t.startsWith(u"ISO 2022"); });
  // One "ISO 2022" term anywhere rules out the shortcuts: an empty first term followed by "ISO
  // 2022 IR 87" starts in ASCII with no high set, so a byte from 0x80 up fails until an escape
  // designates one.
  if (!extended) {
    if (first == QLatin1String("ISO_IR 192")) return decodeWith("UTF-8", bytes);
    if (first == QLatin1String("GB18030") || first == QLatin1String("GBK"))
      return decodeWith(first.toLatin1().constData(), bytes);
    // The default repertoire: bytes outside ASCII read as Latin-1, as writers
    // that leave the set out mean them.
    if (first.isEmpty() || first == QLatin1String("ISO_IR 6")) return QString::fromLatin1(bytes);
  }
  const auto initial = setsOfTerm(first);
  if (!initial) return std::nullopt;
  // Every further term must be one the escapes can reach.
  for (qsizetype i = 1; i < terms.size(); ++i)
    if (!setsOfTerm(terms[i])) return std::nullopt;
  return decodeExtended(bytes, *initial);
}

QString rawDicomText(QByteArrayView bytes) {
  QString text;
  for (const char c : bytes) {
    const auto b = uchar(c);
    if (b >= 0x20 && b < 0x7F) {
      text += QChar(b);
    } else {
      // A line feed becomes \x0A. toUpper() raises the x along with the hex digits, so the prefix
      // is put back in lower case.
      text += QStringLiteral("\\x%1")
                  .arg(b, 2, 16, QChar(u'0'))
                  .toUpper()
                  .replace(QLatin1String("\\X"), QLatin1String("\\x"));
    }
  }
  return text;
}

}  // namespace qiv
