#include "core/utils/held_text.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// A box follows what is stored while nothing was typed in it since it last
// showed the stored text; what is typed is never replaced unseen.
TEST(HeldTextTest, TheBoxShowsTheStoredTextUntilTypedIn) {
  struct Step {
    const char* shown;
    const char* stored;
    std::optional<const char*> put;  // none: the box is left as it is
  };
  const Step steps[] = {
      {"", "", std::nullopt},                                                // nothing either side
      {"", "Discussed swelling", "Discussed swelling"},                      // opened again: the stored note
      {"Discussed swelling; ED", "Discussed swelling", std::nullopt},        // typing on, not yet saved
      {"Discussed swelling; ED", "Discussed swelling; ED", std::nullopt},    // saved
      {"Discussed swelling; ED", "Changed elsewhere", "Changed elsewhere"},  // nothing typed since
      {"Changed elsewhere!", "Older", std::nullopt},                         // typed over it: kept
  };
  HeldText held;
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.shown) + " / " + s.stored);
    const std::optional<QString> put = held.follow(QString::fromUtf8(s.shown), QString::fromUtf8(s.stored));
    EXPECT_EQ(put, s.put ? std::optional(QString::fromUtf8(*s.put)) : std::nullopt);
  }
}

}  // namespace
}  // namespace qiv
