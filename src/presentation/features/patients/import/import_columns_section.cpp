/*
 * Shows the column matching as a collapsible block of controls and reports the user's choices
 * through signals, without changing the mapping itself. The constructor builds the lasting frame;
 * show fills in its texts and, when open, lets rebuild replace the one content widget inside the
 * scroll area. A choice travels out as columnChosen or noteChanged, and the rest of the section
 * follows once show is called with the new state. builtFor_ remembers the header, mapping, noted
 * columns and language of the current content, so a repeated call with the same ones keeps the
 * controls.
 */
#include "presentation/features/patients/import/import_columns_section.h"

#include "core/utils/code_enum.h"
#include "core/utils/text_helpers.h"
#include "l10n/app_localizations.h"
#include "presentation/features/patients/import/import_column_matching.h"
#include "presentation/features/patients/import/import_texts.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/layout/detail_page_frame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {

namespace {

// The label has no parent yet; the layout it is added to gives it one, and with it an owner.
ThemedLabel* sectionLine(const QString& text, OrvaneTextStyle OrvaneText::*role, QColor OrvaneColors::*colour) {
  auto* label = new ThemedLabel(text, role, colour);
  label->setWordWrap(true);
  return label;
}

}  // namespace

ImportColumnsSection::ImportColumnsSection(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  // The texts start empty because show sets them in the current language, so the section needs one
  // call to show before it is readable.
  toggle_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(), [this] { Q_EMIT toggled(); }, AppIconKind::chevronDown);
  toggle_->setObjectName(QStringLiteral("import-columns-toggle"));
  undo_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] { Q_EMIT undoRequested(); });
  undo_->setObjectName(QStringLiteral("import-columns-undo"));
  auto* head = new QHBoxLayout;
  head->setContentsMargins(0, 0, 0, 0);
  head->addWidget(toggle_);
  head->addStretch(1);
  head->addWidget(undo_);
  column->addLayout(head);
  count_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  column->addWidget(count_);
  // Thirteen pickers and the unused columns scroll within the section, so the
  // rows below stay in view.
  auto* scroller = new QScrollArea;
  scroller->setWidgetResizable(true);
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setFixedHeight(280);
  auto* inner = new QWidget;
  // This layout lasts as long as the section; rebuild swaps only content_ within it.
  bodyLayout_ = new QVBoxLayout(inner);
  bodyLayout_->setContentsMargins(0, 4, 0, 0);
  scroller->setWidget(inner);
  makeSeeThrough(scroller);
  // Keeping the whole scroll area as the body lets one setVisible or setEnabled call cover the
  // pickers and switches inside.
  body_ = scroller;
  column->addWidget(body_);
}

// The search starts at content_, not at the section: replaced content may still await deletion,
// and its pickers carry the same object names.
QComboBox* ImportColumnsSection::picker(PatientImportField field) const {
  return content_ ? content_->findChild<QComboBox*>(QStringLiteral("import-column-") + code(field)) : nullptr;
}

// Gives null for a column that a field uses, or that has neither header text nor sample, since
// rebuild makes no switch for those.
QCheckBox* ImportColumnsSection::noteSwitch(int column) const {
  return content_ ? content_->findChild<QCheckBox*>(QStringLiteral("import-note-column-%1").arg(column)) : nullptr;
}

// This overload hides QWidget::show() for callers that hold an ImportColumnsSection, so the plain
// call needs the base class name. It is meant to be called again after each change of state.
void ImportColumnsSection::show(const QStringList& header, const QStringList& samples,
                                const PatientImportMapping& mapping, const QSet<int>& noteColumns, bool open, bool busy,
                                bool canUndo) {
  const AppLocalizations& l10n = AppLocalizations::of(this);
  const bool fa = l10n.isPersian();
  open_ = open;
  toggle_->setText(pick(fa, u"Match your columns", u"ستون‌ها را تطبیق دهید"));
  toggle_->setIconKind(open ? AppIconKind::chevronUp : AppIconKind::chevronDown);
  toggle_->setAccessibleDescription(open ? pick(fa, u"Expanded", u"باز") : pick(fa, u"Collapsed", u"بسته"));
  count_->setText(importColumnsInUseText(l10n, header, mapping, noteColumns));
  body_->setVisible(open);
  undo_->setText(pick(fa, u"Undo the last change", u"واگرد آخرین تغییر"));
  undo_->setVisible(open && canUndo);
  undo_->setEnabled(!busy);
  // While closed, the controls are left as they were; the next open call compares the key and
  // brings them up to date.
  if (!open) return;
  rebuild(header, samples, mapping, noteColumns);
  body_->setEnabled(!busy);
}

void ImportColumnsSection::rebuild(const QStringList& header, const QStringList& samples,
                                   const PatientImportMapping& mapping, const QSet<int>& noteColumns) {
  const AppLocalizations& l10n = AppLocalizations::of(this);
  const bool fa = l10n.isPersian();
  // The key lists the header cells, then "field=column" pairs, "n" plus each noted column, and the
  // language. Header A and B with field 2 in column 0 and a note on column 1 gives A, B, 2=0, n1,
  // en.
  QStringList keyParts = header;
  for (auto it = mapping.begin(); it != mapping.end(); ++it)
    keyParts << QStringLiteral("%1=%2").arg(int(it.key())).arg(it.value());
  for (int c : noteColumns) keyParts << QStringLiteral("n%1").arg(c);
  keyParts << (fa ? QStringLiteral("fa") : QStringLiteral("en"));
  // The control character as separator keeps cells apart: "ab", "c" and "a", "bc" would be the
  // same key if simply run together.
  const QString key = keyParts.join(u'\x1f');
  if (content_ && key == builtFor_) return;
  builtFor_ = key;
  // A picker's own signal may have led here: the old pickers go from the event loop.
  if (content_) {
    // Hidden at once because old and new content share bodyLayout_ until the deletion runs, and a
    // hidden widget takes no room in a layout.
    content_->hide();
    content_->deleteLater();
  }
  content_ = new QWidget;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(sectionLine(pick(fa, u"Guessed from your header row — change anything that's wrong.",
                                     u"از سطر عنوان فایل حدس زده شده — هر کدام اشتباه است تغییر دهید."),
                                &OrvaneText::small, &OrvaneColors::inkSoft));
  const QList<ImportColumnEntry> entries = importColumnEntries(l10n, header, samples);
  for (int i = 0; i < kPatientImportFieldCount; ++i) {
    const PatientImportField field = patientImportFieldAt(i);
    column->addWidget(sectionLine(patientImportFieldLabel(l10n, field), &OrvaneText::small, &OrvaneColors::ink));
    auto* box = new QComboBox;
    box->setObjectName(QStringLiteral("import-column-") + code(field));
    // -1 stands for the entry without a column, both here and in columnChosen. Columns 0 to 2 sit
    // at indexes 1 to 3, so choices are matched by item data, not by index.
    for (const ImportColumnEntry& entry : entries) box->addItem(entry.text, entry.column ? *entry.column : -1);
    // An unmatched field looks up -1 and finds the first entry; a column that is no longer in the
    // header isn't found and also falls back to it.
    const int chosen = box->findData(mapping.value(field, -1));
    box->setCurrentIndex(chosen < 0 ? 0 : chosen);
    // activated fires only on the user's action, so setting the index from code never reports a
    // choice. The captured box is the sender, hence alive when the lambda runs.
    connect(box, &QComboBox::activated, this,
            [this, box, field](int index) { Q_EMIT columnChosen(field, box->itemData(index).toInt()); });
    column->addWidget(box);
    if (const auto hint = importColumnHint(l10n, field, mapping, samples))
      column->addWidget(sectionLine(*hint, &OrvaneText::small, &OrvaneColors::inkMuted));
  }
  const QList<int> unmatched = importUnmatchedColumns(header, samples, mapping);
  if (!unmatched.isEmpty()) {
    column->addWidget(sectionLine(pick(fa, u"Not imported", u"وارد نمی‌شوند"), &OrvaneText::bodyStrong,
                                  &OrvaneColors::ink));
    column->addWidget(sectionLine(
        pick(
            fa,
            u"These columns have no place in Qiv. Turn on “Add to notes” to keep a column in each patient's notes, "
            u"as “Header: value”.",
            u"این ستون‌ها جایی در قیو ندارند. با «افزودن به یادداشت» هر ستون در یادداشت بیمار به شکل «عنوان: مقدار» "
            u"می‌ماند."),
        &OrvaneText::small, &OrvaneColors::inkSoft));
    for (int c : unmatched) {
      auto* note = new QCheckBox(importColumnLabel(l10n, header, c) + QStringLiteral(" — ") +
                                 pick(fa, u"Add to notes", u"افزودن به یادداشت"));
      note->setObjectName(QStringLiteral("import-note-column-%1").arg(c));
      note->setChecked(noteColumns.contains(c));
      // clicked, unlike toggled, isn't emitted by setChecked, so restoring the stored state sends
      // no noteChanged.
      connect(note, &QCheckBox::clicked, this, [this, c](bool on) { Q_EMIT noteChanged(c, on); });
      column->addWidget(note);
      column->addWidget(
          sectionLine(importNoteColumnSubtitle(l10n, samples.value(c)), &OrvaneText::small, &OrvaneColors::inkMuted));
    }
  }
  // Adding it to the layout makes the scroll area's inner widget its parent, which then owns it.
  bodyLayout_->addWidget(content_);
}

}  // namespace qiv
