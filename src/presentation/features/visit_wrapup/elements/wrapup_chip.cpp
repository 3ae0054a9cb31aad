/*
 * Maps a wrap-up state to the text, colour, icon and state of its chip, in the language chosen by
 * fa.
 */
#include "presentation/features/visit_wrapup/elements/wrapup_chip.h"

#include "core/utils/text_helpers.h"
#include "uikit/theme/orvane_colors.h"

namespace qiv {

WrapupChipLook wrapupChipLook(WrapupChipState state, bool fa, const OrvaneColors& c) {
  switch (state) {
    case WrapupChipState::signed_:
      return {pick(fa, "Wrap-up", u"جمع‌بندی"), c.upInk, state, AppIconKind::checkCircle};
    case WrapupChipState::draft: return {pick(fa, "Not signed", u"امضا نشده"), c.warnDeep, state, AppIconKind::edit};
    case WrapupChipState::missing:
      return {pick(fa, "No wrap-up", u"جمع‌بندی ندارد"), c.warnDeep, state, AppIconKind::schedule};
    // Leaves the switch for the final return, which also serves unlisted values; signed_ shares
    // its text but not its colour or icon.
    case WrapupChipState::start: break;
  }
  return {pick(fa, "Wrap-up", u"جمع‌بندی"), c.brand, WrapupChipState::start, AppIconKind::add};
}

}  // namespace qiv
