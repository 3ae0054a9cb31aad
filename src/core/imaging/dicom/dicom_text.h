#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace qiv {

// A text value (trailing NULs and spaces already cut) as the characters it
// holds under the file's Specific Character Set (0008,0005): the single-byte
// sets, ISO 2022 code extensions (escape sequences switching between ASCII,
// the ISO 8859 halves, JIS X 0201/0208/0212, KS X 1001 and GB 2312, back to
// the first set at each "^", "=", "\" and control character), UTF-8
// (ISO_IR 192), GB18030 and GBK. Nothing for a set or an escape sequence the
// app has no decoder for, and for bytes the set cannot hold.
std::optional<QString> decodeDicomText(QByteArrayView bytes, const QString& specificCharacterSet);

// The bytes as they are, for text whose set could not be decoded: ASCII kept,
// every other byte written as \xHH.
QString rawDicomText(QByteArrayView bytes);

}  // namespace qiv
