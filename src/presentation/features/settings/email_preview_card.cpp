/*
 * Shows the clinic's own e-mail words as a patient would read them. EmailPreviewCard reads the
 * reminder texts from the settings editor and hands them to ReminderEmailPreview, once at the
 * start and again on each change signal. The preview turns them into lines and builds one label
 * per line inside its box. The rounded background is painted by the preview itself, behind that
 * box.
 */
#include "presentation/features/settings/email_preview_card.h"

#include "l10n/app_localizations.h"
#include "presentation/features/settings/clinic_settings_editor.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/text_direction.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QPainter>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kPlaceholderEn = QStringLiteral("…the reminder itself…");
const QString kPlaceholderFa = QStringLiteral("…متن خود یادآوری…");

}  // namespace

QString emailPreviewSampleName(bool fa) { return fa ? QStringLiteral("سارا احمدی") : QStringLiteral("Sarah Miller"); }

// The placeholder is added whatever the texts hold, so the list is never empty. With the greeting
// "Hi {name}," no footer note and the sign-off "Thanks", the English lines are "Hi Sarah Miller,",
// the placeholder and "Thanks".
QStringList emailPreviewLines(const ReminderEmailCopy& copy, bool fa) {
  QStringList lines;
  if (!copy.greeting.isEmpty()) {
    // QString::replace() changes the string it is called on, so it works on a copy and the stored
    // text keeps its "{name}".
    QString greeting = copy.greeting;
    lines << greeting.replace(QStringLiteral("{name}"), emailPreviewSampleName(fa));
  }
  lines << (fa ? kPlaceholderFa : kPlaceholderEn);
  if (!copy.footerNote.isEmpty()) lines << copy.footerNote;
  if (!copy.signOff.isEmpty()) lines << copy.signOff;
  return lines;
}

ReminderEmailPreview::ReminderEmailPreview(bool fa, QWidget* parent) : QWidget(parent), fa_(fa) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  box_ = new QWidget(this);
  box_->setObjectName(QStringLiteral("emailPreview:box"));
  new QVBoxLayout(box_);
  box_->layout()->setContentsMargins(16, 14, 16, 10);
  box_->layout()->setSpacing(0);
  column->addWidget(box_);
  auto* note = new ThemedLabel(
      fa ? QStringLiteral(
               "فقط نوشتهٔ شما. سربرگ مطب، دکمه‌های تأیید و پاورقی خودشان دور آن "
               "اضافه می‌شوند.")
         : QStringLiteral("Your words only. The clinic letterhead, the confirm buttons and the "
                          "footer are added around them."),
      &OrvaneText::small, &OrvaneColors::inkMuted, this);
  note->setWordWrap(true);
  column->addWidget(note);
  watchTheme(this, [this] { update(); });
  // Starts with empty texts, which leaves the placeholder as the one line until real texts arrive.
  setCopy({});
}

void ReminderEmailPreview::setCopy(const ReminderEmailCopy& copy) {
  // Equal texts keep their labels. The test for existing lines lets the constructor's first call
  // through, where the empty copy equals the initial one but nothing is built yet.
  if (copy == copy_ && !lines_.isEmpty()) return;
  copy_ = copy;
  // Deleting a label also takes it out of the box's layout, so the new lines start from an empty
  // column.
  qDeleteAll(lines_);
  lines_.clear();
  const QStringList texts = emailPreviewLines(copy, fa_);
  // The placeholder follows the greeting, when there is one.
  const qsizetype placeholderAt = copy.greeting.isEmpty() ? 0 : 1;
  for (qsizetype i = 0; i < texts.size(); ++i) {
    const QString& text = texts[i];
    const bool isPlaceholder = i == placeholderAt;
    auto* line =
        new ThemedLabel(text, &OrvaneText::body, isPlaceholder ? &OrvaneColors::inkMuted : &OrvaneColors::ink, box_);
    if (isPlaceholder) {
      // In markup, so the italics survive the theme setting the label's font anew.
      line->setTextFormat(Qt::RichText);
      line->setText(QStringLiteral("<i>") + text.toHtmlEscaped() + QStringLiteral("</i>"));
      line->setObjectName(QStringLiteral("emailPreview:placeholder"));
    }
    line->setWordWrap(true);
    // A text without a direction of its own takes that of the page's language. The leading
    // alignment below follows this, so a Persian line sits at the right even on an English page.
    line->setLayoutDirection(ownTextDirection(text).value_or(fa_ ? Qt::RightToLeft : Qt::LeftToRight));
    line->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    line->setContentsMargins(0, 0, 0, 4);
    box_->layout()->addWidget(line);
    lines_ << line;
  }
}

void ReminderEmailPreview::paintEvent(QPaintEvent*) {
  // The colours are read at each paint, which is why a theme change needs no more than update().
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(c.line, 1));
  p.setBrush(c.surfaceSunken);
  // Moved in by half a pixel so the one pixel wide outline falls on whole pixels and stays inside
  // the box: a box 300 wide is drawn from 0.5 to 299.5.
  p.drawRoundedRect(QRectF(box_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

EmailPreviewCard::EmailPreviewCard(SettingsScope scope, QWidget* parent)
    : SettingsCard(AppIconKind::mail,
                   scope.texts->isPersian() ? QStringLiteral("پیش‌نمایش ایمیل بیمار")
                                            : QStringLiteral("What the patient reads"),
                   std::nullopt, parent),
      editor_(scope.editor),
      preview_(new ReminderEmailPreview(scope.texts->isPersian(), this)) {
  setObjectName(QStringLiteral("settings:card:emailPreview"));
  body()->addWidget(preview_);
  const auto follow = [this] {
    if (editor_) preview_->setCopy(editor_->shown().reminderEmail);
  };
  // The signal covers any settings change; setCopy() drops those that leave the e-mail texts as
  // they were.
  if (editor_) connect(editor_, &ClinicSettingsEditor::changed, this, follow);
  follow();
}

}  // namespace qiv
