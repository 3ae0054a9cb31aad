#include "presentation/features/visit_wrapup/elements/wrapup_event_line.h"

#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QBoxLayout>

namespace qiv {

WrapupEventLine::WrapupEventLine(VisitEvent event, bool readOnly, bool dropped, QWidget* parent)
    : QWidget(parent), event_(std::move(event)), dropped_(dropped) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 3, 0, 3);
  row->setSpacing(8);
  row->addWidget(new ThemedIcon(AppIconKind::inventory, 18, &OrvaneColors::inkMuted, this), 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  row->addLayout(column, 1);
  text_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::ink, this);
  text_->setWordWrap(true);
  text_->setStrikeOut(dropped_);
  column->addWidget(text_);
  source_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, this);
  column->addWidget(source_);
  if (!readOnly) {
    const QString key = event_.id;
    button_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this, key] {
      if (dropped_) Q_EMIT restored(key);
      else Q_EMIT dismissed(key);
    });
    button_->setParent(this);
    column->addWidget(button_, 0, Qt::AlignTrailing);
  }
  watchTheme(this, [this] { retranslate(); });
}

void WrapupEventLine::retranslate() {
  const bool fa = OrvaneThemeX::of(this)->persian();
  // The event keeps Latin digits and commas (the stage packets quote it); a
  // Persian screen writes its tooth numbers and their lists in Persian, and
  // reads the line from the right though it starts with a drug's or a film's
  // Latin name (a right-to-left mark sets the paragraph's direction).
  text_->setText(fa ? u'\u200F' + faDigits(event_.text).replace(QStringLiteral(", "), QStringLiteral("، "))
                    : event_.text);
  source_->setText(pick(fa, "from the record", u"از پرونده"));
  if (button_)
    button_->setText(dropped_ ? pick(fa, "Restore", u"برگردان")
                              : pick(fa, "Not part of this visit", u"ربطی به این ویزیت ندارد"));
}

}  // namespace qiv
