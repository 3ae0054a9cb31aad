/*
 * A bar button that opens one guide through a callback. Both constructors end in the first, which
 * also sets the tooltip; a change of language sets it again.
 */
#include "presentation/features/help/help_guide_button.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "presentation/features/navigation/shell_seams.h"

#include <QEvent>

namespace qiv {

HelpGuideButton::HelpGuideButton(HelpGuideId guide, Opener open, QWidget* parent)
    : IconButton(
          AppIconKind::helpOutline,
          [this, open = std::move(open)] {
            // guide_ is read at the press, since it is initialised only after the base class. An
            // empty opener makes the press do nothing.
            if (open) open(this, helpGuideSlug(guide_));
          },
          QString(), parent),
      guide_(guide) {
  setObjectName(QStringLiteral("help.on.") + helpGuideSlug(guide));
  retext();
}

// The guides are held by reference, so they must outlive the button.
HelpGuideButton::HelpGuideButton(HelpGuideId guide, HelpGuides& guides, QWidget* parent)
    : HelpGuideButton(
          guide, [&guides](QWidget* from, const QString& slug) { guides.open(from, slug); }, parent) {}

void HelpGuideButton::retext() { setTip(pick(AppDate::isFa(this), u"Help with this page", u"راهنمای این صفحه")); }

void HelpGuideButton::changeEvent(QEvent* event) {
  IconButton::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) retext();
}

}  // namespace qiv
