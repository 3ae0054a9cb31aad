#pragma once

// A text box that shows what its holder holds: the stored text is put in the
// box while the box still shows the last stored text it was given (nothing
// typed since), so a box opened again shows the stored text, typing goes on
// from it, and half-typed text survives a new state.

#include <QString>
#include <optional>

namespace qiv {

class HeldText {
 public:
  // The text the box is to show now, given what it shows and what is
  // stored; none: leave the box as it is.
  std::optional<QString> follow(const QString& shown, const QString& stored) {
    if (shown == stored) {
      last_ = stored;
      return std::nullopt;
    }
    if (shown != last_) return std::nullopt;
    last_ = stored;
    return stored;
  }

 private:
  QString last_;
};

}  // namespace qiv
