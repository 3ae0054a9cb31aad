#include "presentation/features/settings/setting_tag_editor.h"

#include "core/utils/digits.h"
#include "l10n/app_localizations.h"
#include "presentation/features/settings/setting_value_checks.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_direction.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/layout/wrap_layout.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qiv {
namespace {

bool persianUi(const QWidget* widget) { return AppLocalizations::of(widget).isPersian(); }

}  // namespace

SettingTagEditor::SettingTagEditor(SettingTagEditorOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  controller_ = options_.controller ? options_.controller : new TextEditingController(QString(), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  label_ = new ThemedLabel(options_.label.value_or(QString()), &OrvaneText::blockLabel, &OrvaneColors::inkSoft, this);
  label_->setVisible(options_.label.has_value());
  column->addWidget(label_);
  chipArea_ = new QWidget(this);
  new WrapLayout(chipArea_);
  column->addWidget(chipArea_);

  inputRow_ = new QWidget(this);
  auto* row = new QHBoxLayout(inputRow_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  AppTextFieldOptions field;
  field.onSubmitted = [this](const QString&) { add(); };
  input_ = new AppTextField(controller_, field, inputRow_);
  // The error follows the typing (the field reads in the direction of what is typed into it).
  connect(controller_, &TextEditingController::changed, this, [this] { showTypedProblem(); });
  row->addWidget(input_, 1);
  addButton_ = new OrvaneButton(OrvaneButton::Variant::tonal, QString(), [this] { add(); });
  row->addWidget(addButton_, 0, Qt::AlignTop);
  column->addWidget(inputRow_);

  retranslate();
  setEditorEnabled(options_.enabled);
}

void SettingTagEditor::setTags(const QStringList& tags) {
  if (options_.tags == tags) return;
  options_.tags = tags;
  rebuildChips();
  showTypedProblem();
}

void SettingTagEditor::setEditorEnabled(bool enabled) {
  options_.enabled = enabled;
  inputRow_->setVisible(enabled);
  rebuildChips();
}

QString SettingTagEditor::typed() const { return controller_ ? controller_->text() : QString(); }

void SettingTagEditor::add() {
  if (!controller_) return;
  if (typed().trimmed().isEmpty()) {
    controller_->setText(QString());
    return;
  }
  const auto [problem, cleaned] = checkNewTag(options_.tags, typed());
  if (problem) {
    showTypedProblem();
    return;
  }
  QStringList next = options_.tags;
  next.append(cleaned);
  controller_->setText(QString());
  input_->setErrorText(std::nullopt);
  if (options_.onChanged) options_.onChanged(next);
}

void SettingTagEditor::remove(const QString& value) {
  QStringList next = options_.tags;
  next.removeOne(value);
  if (options_.onChanged) options_.onChanged(next);
}

void SettingTagEditor::showTypedProblem() {
  if (typed().trimmed().isEmpty()) {
    input_->setErrorText(std::nullopt);
    return;
  }
  const auto problem = checkNewTag(options_.tags, typed()).first;
  input_->setErrorText(problem ? std::optional(tagProblemText(AppLocalizations::of(this), *problem)) : std::nullopt);
}

void SettingTagEditor::rebuildChips() {
  QLayout* layout = chipArea_->layout();
  // A chip's own remove button may be running this (its click changed the
  // list): the old chips go once the event is over.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* old = item->widget()) {
      old->hide();
      old->deleteLater();
    }
    delete item;
  }
  const bool persian = persianUi(this);
  const bool removable = options_.enabled && !(options_.keepOne && options_.tags.size() <= 1);
  for (const QString& value : options_.tags) {
    QString shown = options_.optionLabel ? options_.optionLabel(value) : value;
    if (persian) shown = faDigits(shown);
    auto* chip = new QWidget(chipArea_);
    auto* chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(0);
    auto* pill = new StatusChip(shown, std::nullopt, std::nullopt, chip);
    pill->setLayoutDirection(ownTextDirection(shown).value_or(layoutDirection()));
    pill->setEnabled(options_.enabled);
    chipRow->addWidget(pill);
    if (removable) {
      const QString tip = persian ? QStringLiteral("حذف «") + value + QStringLiteral("»")
                                  : QStringLiteral("Remove “") + value + QStringLiteral("”");
      auto* close = new IconButton(
          AppIconKind::close, [this, value] { remove(value); }, tip, chip);
      close->setIconPixelSize(16);
      close->setObjectName(QStringLiteral("removeChip"));
      chipRow->addWidget(close);
    }
    chip->setProperty("chipValue", value);
    chip->setEnabled(options_.enabled);
    layout->addWidget(chip);
  }
  chipArea_->setVisible(!options_.tags.isEmpty());
  chipArea_->updateGeometry();
}

QList<QAbstractButton*> SettingTagEditor::removeButtons() const {
  QList<QAbstractButton*> out;
  QLayout* layout = chipArea_->layout();
  for (int i = 0; i < layout->count(); ++i)
    if (QWidget* chip = layout->itemAt(i)->widget())
      if (auto* button = chip->findChild<QAbstractButton*>(QStringLiteral("removeChip"))) out << button;
  return out;
}

QStringList SettingTagEditor::shownChips() const {
  QStringList out;
  QLayout* layout = chipArea_->layout();
  for (int i = 0; i < layout->count(); ++i)
    if (QWidget* chip = layout->itemAt(i)->widget())
      if (auto* pill = chip->findChild<StatusChip*>()) out << pill->accessibleName();
  return out;
}

void SettingTagEditor::retranslate() {
  const bool persian = persianUi(this);
  input_->setHint(persian ? QStringLiteral("بنویسید و اینتر بزنید") : QStringLiteral("Type and press enter"));
  addButton_->setText(persian ? QStringLiteral("افزودن") : QStringLiteral("Add"));
  rebuildChips();
  showTypedProblem();
}

void SettingTagEditor::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) retranslate();
}

}  // namespace qiv
