#pragma once

#include <QString>

namespace qiv {

// A file or folder path set inside a sentence: isolated and always laid out
// left to right, so that its folders keep their order whatever script their
// names are in (a first-strong isolate, as isolatedText makes, turns a path
// whose first folder has a Persian name right to left). Empty text for a
// path that is empty without its bidi controls.
QString isolatedPath(QStringView path);

}  // namespace qiv
