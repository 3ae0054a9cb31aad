#pragma once

#include <QString>

namespace qiv {

// The entity tests write their texts, Persian ones too, as UTF-8 literals.
inline QString q(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace qiv
