#pragma once

#include <QString>
#include <QStringView>

namespace qiv {

// 32-bit FNV-1a over a text's UTF-16 units, one step per unit (a unit above
// 0xFF is one step, not two bytes), so equal texts hash alike on every device.
quint32 fnv1a32(QStringView text);
// The hash as eight lower-case hex digits, leading zeros kept.
QString fnv1a32Hex(QStringView text);

}  // namespace qiv
