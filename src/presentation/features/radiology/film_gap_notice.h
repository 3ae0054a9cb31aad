#pragma once

#include "domain/imaging/film_labels.h"
#include "uikit/icons/app_icon.h"

#include <QString>
#include <optional>

namespace qiv {

// The icon and the sentence shown in place of a film's picture.
struct FilmGapNotice {
  AppIconKind icon = AppIconKind::brokenImage;
  QString sentence;
  friend bool operator==(const FilmGapNotice&, const FilmGapNotice&) = default;
};

// No gap: a picture that cannot be loaded here for another reason.
FilmGapNotice filmGapNotice(bool fa, std::optional<FilmGap> gap, bool isDicom);

}  // namespace qiv
