/*
 * Shows a template as a form that can be tried out in Persian or English, with the answers held
 * only in memory. The constructor lays out the fixed parts once, and draw() rebuilds the contents
 * of body_ whenever the language changes. An input reports its answer into answers_ under its
 * field's key, and the next draw() hands that answer to the new input, which is how answers
 * outlast a language switch. The body sits in a PatientLocaleScope, so its language can differ
 * from that of the page around it.
 */
#include "presentation/features/forms/form_template_preview_page.h"

#include "core/utils/app_date.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/forms/form_field_input.h"
#include "uikit/components/divider_line.h"
#include "uikit/components/segmented_choice.h"
#include "uikit/components/themed_label.h"
#include "uikit/theme/patient_locale_scope.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {

// Only a reference to inputs is kept, and draw() uses it again on each language switch, so the
// object must outlive the page.
FormTemplatePreviewPage::FormTemplatePreviewPage(FormTemplate tpl, const FormFieldInputs& inputs, QWidget* parent)
    : QWidget(parent), tpl_(std::move(tpl)), factory_(inputs) {
  const bool uiFa = AppDate::isFa(this);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  header_ = new DetailHeader(QString());
  header_->setTitle(pickText(uiFa, u"Preview", u"پیش‌نمایش"));
  root->addWidget(header_);

  auto* scroller = new QScrollArea;
  scroller->setWidgetResizable(true);
  scroller->setFrameShape(QFrame::NoFrame);
  auto* holder = new QWidget;
  auto* outer = new QVBoxLayout(holder);
  outer->setContentsMargins(16, 16, 16, 30);
  auto* content = new QWidget;
  content->setMaximumWidth(680);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* hint = new ThemedLabel(
      pickText(
          uiFa, u"How this form looks to the person filling it. Try the questions — nothing here is saved.",
          u"این فرم همان‌طور که پرکننده می‌بیند. پرسش‌ها را امتحان کنید؛ چیزی از اینجا ذخیره نمی‌شود."),
      &OrvaneText::small, &OrvaneColors::inkMuted);
  hint->setWordWrap(true);
  column->addWidget(hint);
  // The values are booleans, true for Persian, so the chosen value goes straight to setPersian().
  language_ = new SegmentedChoice({{true, pickText(uiFa, u"Persian", u"فارسی"), std::nullopt, std::nullopt},
                                   {false, pickText(uiFa, u"English", u"انگلیسی"), std::nullopt, std::nullopt}});
  language_->setObjectName(QStringLiteral("form-preview-language"));
  auto* languageLine = new QHBoxLayout;
  languageLine->addWidget(language_);
  languageLine->addStretch(1);
  column->addLayout(languageLine);
  connect(language_, &SegmentedChoice::chosen, this, [this](const QVariant& v) { setPersian(v.toBool()); });

  body_ = new QWidget;
  auto* form = new QVBoxLayout(body_);
  form->setContentsMargins(0, 8, 0, 0);
  form->setSpacing(12);
  // body_ needs its layout before draw() runs, because draw() fetches it from there and casts it
  // without a check.
  scope_ = new PatientLocaleScope(uiFa, body_);
  column->addWidget(scope_);
  auto* centred = new QHBoxLayout;
  centred->addWidget(content, 1);
  outer->addLayout(centred);
  outer->addStretch(1);
  scroller->setWidget(holder);
  root->addWidget(scroller, 1);
  draw();
}

// Follows the application's language until the user picks one; after that the pick wins.
bool FormTemplatePreviewPage::persian() const { return chosen_.value_or(AppDate::isFa(this)); }

void FormTemplatePreviewPage::setPersian(bool persian) {
  // An unset choice equals neither true nor false, so the first pick always redraws, even when it
  // names the language already shown.
  if (chosen_ == persian) return;
  chosen_ = persian;
  draw();
}

QLabel* FormTemplatePreviewPage::title() const { return title_; }

// Tests isHidden() rather than isVisible(), so the answer is also right before the page itself is
// on screen.
bool FormTemplatePreviewPage::showsNoQuestions() const { return noQuestions_ && !noQuestions_->isHidden(); }

bool FormTemplatePreviewPage::showsSignHere() const { return signHere_ && !signHere_->isHidden(); }

void FormTemplatePreviewPage::draw() {
  const bool fa = persian();
  language_->setValue(fa);
  // The scope changes language before any input is built, since the inputs read their language
  // from it.
  scope_->setPersian(fa);
  auto* form = static_cast<QVBoxLayout*>(body_->layout());
  // takeAt() hands over the layout item but not its widget, so the two are freed separately. The
  // widget is hidden first because its deletion waits for the event loop.
  while (QLayoutItem* item = form->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  // These still point at widgets now due for deletion; clearing them keeps inputOf() and the two
  // shows functions from using them.
  inputs_.clear();
  noQuestions_ = nullptr;
  signHere_ = nullptr;
  title_ = new ThemedLabel(fa ? tpl_.titleFa : tpl_.titleEn, &OrvaneText::title, &OrvaneColors::ink);
  title_->setWordWrap(true);
  form->addWidget(title_);
  const QString description = fa ? tpl_.descriptionFa : tpl_.descriptionEn;
  description_ = new ThemedLabel(description, &OrvaneText::body, &OrvaneColors::inkMuted);
  description_->setWordWrap(true);
  description_->setVisible(!description.isEmpty());
  form->addWidget(description_);
  if (tpl_.fields.isEmpty()) {
    noQuestions_ = new ThemedLabel(pickText(fa, u"No questions yet.", u"هنوز پرسشی اضافه نشده است."), &OrvaneText::body,
                                   &OrvaneColors::inkMuted);
    form->addWidget(noQuestions_);
  }
  for (const FormFieldDef& field : tpl_.fields) {
    const QString key = field.key;
    // A field without an answer yet starts from a null value.
    const Json value = answers_.contains(key.toStdString()) ? answers_[key.toStdString()] : Json();
    // Built inside the scope, so it reads the preview's language and theme.
    FormFieldInput* input = factory_.build(
        field, value,
        [this, key](const Json& answer) {
          // A null answer removes the entry, so answers_ holds just the fields that currently have
          // one.
          if (answer.is_null()) answers_.erase(key.toStdString());
          else answers_[key.toStdString()] = answer;
        },
        false, body_);
    input->setObjectName(QStringLiteral("form-preview-field:") + key);
    form->addWidget(input);
    inputs_.insert(key, input);
  }
  // A divider and a caption mark the place for the signature; nothing can be signed here.
  if (tpl_.requiresSignature) {
    signHere_ = new QWidget;
    auto* sign = new QVBoxLayout(signHere_);
    sign->setContentsMargins(0, 8, 0, 0);
    sign->addWidget(dividerLine(Qt::Horizontal));
    sign->addWidget(
        new ThemedLabel(pickText(fa, u"Sign here", u"اینجا امضا کنید"), &OrvaneText::bodyStrong, &OrvaneColors::ink));
    form->addWidget(signHere_);
  }
}

}  // namespace qiv
