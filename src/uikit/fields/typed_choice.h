#pragma once

class QComboBox;

namespace qiv {

// A list of choices that narrows to the entries holding what is typed
// ("dan" offers Dana Insurance), anywhere in their names. Text that names no
// entry goes back to the one chosen: the box never holds a choice of its own.
void narrowByTyping(QComboBox* box);

}  // namespace qiv
