#pragma once

#include "core/utils/date_time.h"

#include <QString>
#include <optional>

namespace qiv {

// The person a film's file named when it was filed into a patient it did not
// name, as the film keeps it (`Radiograph::namedInFile`): the name and id as
// the sender wrote them, and the birth date when it gave one.
struct FilmNamedPerson {
  std::optional<QString> name;
  std::optional<QString> id;
  std::optional<DateTime> birthDate;

  QString encode() const;
  // The film's mark: "Its file named Dave Stranger (ID X-88002)." in the
  // language asked, the name and id as written.
  QString markText(bool persian) const;
  // None for blank, damaged or empty text.
  static std::optional<FilmNamedPerson> decode(const std::optional<QString>& text);
  friend bool operator==(const FilmNamedPerson&, const FilmNamedPerson&) = default;
};

}  // namespace qiv
