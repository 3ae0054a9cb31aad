/*
 * Lays out a centred row holding two notes, two buttons and a spinner, all created once and then
 * only shown or hidden. The owner supplies the wording through setTexts() and picks what is
 * visible through showState(); both buttons run the same callback.
 */
#include "uikit/lists/older_rows_footer.h"

#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>

namespace qiv {

OlderRowsFooter::OlderRowsFooter(const std::function<void()>& loadOlder, std::optional<AppIconKind> olderIcon,
                                 QWidget* parent)
    : QWidget(parent) {
  // The layout is installed on this widget, so the children added below get it as their parent and
  // are deleted with it.
  auto* foot = new QHBoxLayout(this);
  foot->setContentsMargins(16, 10, 16, 16);
  none_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  failed_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::danger);
  retry_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), loadOlder);
  older_ = new SecondaryButton(QString(), loadOlder, olderIcon);
  spinner_ = new Spinner(22);
  foot->addStretch(1);
  foot->addWidget(none_);
  foot->addWidget(failed_);
  foot->addWidget(retry_);
  foot->addWidget(older_);
  foot->addWidget(spinner_);
  foot->addStretch(1);
}

// Defined here because turning a ThemedLabel into a QLabel needs its full type, which the header
// only forward-declares.
QLabel* OlderRowsFooter::noneNote() const { return none_; }

void OlderRowsFooter::setTexts(const QString& older, const QString& none, const QString& failed, const QString& retry) {
  older_->setText(older);
  none_->setText(none);
  failed_->setText(failed);
  retry_->setText(retry);
}

// A failure outranks the other flags; with `more` and `reading` both true and no failure, only the
// spinner shows.
void OlderRowsFooter::showState(bool more, bool reading, bool failed, bool sayNone) {
  failed_->setVisible(failed);
  retry_->setVisible(failed);
  none_->setVisible(!failed && !more && sayNone);
  older_->setVisible(!failed && more && !reading);
  spinner_->setVisible(!failed && more && reading);
}

}  // namespace qiv
