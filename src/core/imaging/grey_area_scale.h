#pragma once

#include <QImage>
#include <QSize>
#include <optional>

namespace qiv {

// A grey film (R = G = B, opaque, as nearly every radiograph is) averaged
// over the area each screen pixel covers, on its one plane: what Qt's smooth
// scale gives, at a fraction of its cost over four channels. None for a
// picture in colour or with any transparency, or one that would grow.
std::optional<QImage> greyAreaScaled(const QImage& picture, QSize pixels);

}  // namespace qiv
