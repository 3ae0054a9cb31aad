// The editor's saved templates: picking one (or deleting it) from the sheet
// of the clinic's templates, and saving the lines on the page as a new one.

#include "presentation/features/prescription/prescription_editor_page.h"
#include "presentation/shared/records/patient_title.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/json.h"
#include "core/utils/money_context.h"
#include "core/utils/new_uuid.h"
#include "core/utils/text_helpers.h"
#include "data/sync/sync_clock.h"
#include "domain/prescriptions/prescription_repository.h"
#include "domain/prescriptions/rx_document_lines.h"
#include "domain/prescriptions/rx_safety_checks.h"
#include "domain/prescriptions/rx_sig.h"
#include "domain/prescriptions/rx_sign_acknowledgements.h"
#include "domain/prescriptions/rx_status.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/patient_profile/safety_strip.h"
#include "presentation/features/prescription/rx_attachment_service.h"
#include "presentation/features/prescription/rx_auto_direction_field.h"
#include "presentation/features/prescription/rx_dialogs.h"
#include "presentation/features/prescription/rx_drug_picker.h"
#include "presentation/features/prescription/rx_photo_widgets.h"
#include "presentation/features/prescription/rx_safety_report_cards.h"
#include "uikit/components/app_card.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

#include <QCloseEvent>
#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kRxTemplatesTag = QStringLiteral("prescription");

}  // namespace

// Runs as one coroutine from the read to the applied choice: it reads the templates, refreshes the
// quick start with them, shows the sheet and waits for it to end. The choice is applied only after
// the sheet is closed, so applyTemplate never works under an open sheet.
QCoro::Task<> PrescriptionEditorPage::pickTemplate() {
  // The page can be closed during a wait. After each co_await this pointer is tested before a
  // member is touched.
  QPointer<PrescriptionEditorPage> self(this);
  if (!deps_.templates) co_return;
  QList<RxTemplate> list;
  try {
    list = co_await deps_.templates->getTemplates();
  } catch (...) {
    if (self) showAppError(this, std::current_exception());
    co_return;
  }
  if (!self) co_return;
  // The page keeps the fresh list even when the sheet is then closed without a choice.
  templates_ = list;
  refreshQuickStart();
  // The window is the parent, so the sheet may be destroyed with it during the wait. The guarded
  // pointer is tested again before deleteLater.
  QPointer<QDialog> sheet = new QDialog(window());
  followPagePatient(sheet, this);
  // Its delete buttons call this page.
  closeWithPage(sheet, this);
  sheet->setObjectName(QStringLiteral("rxTemplateSheet"));
  sheet->setLocale(locale());
  sheet->setLayoutDirection(layoutDirection());
  applyDialogLook(sheet);
  auto* column = new QVBoxLayout(sheet);
  column->setContentsMargins(16, 16, 16, 16);
  column->addWidget(
      new ThemedLabel(pick(isFa_, u"Apply template", u"اعمال قالب"), &OrvaneText::title, &OrvaneColors::ink));
  // Lives in this coroutine's frame, which stays suspended while the sheet is open, so the buttons
  // may hold a reference to it. It stays empty when the sheet is rejected.
  std::optional<RxTemplate> chosen;
  if (list.isEmpty())
    column->addWidget(new ThemedLabel(pick(isFa_, u"No templates yet.", u"هنوز قالبی ساخته نشده."), &OrvaneText::body,
                                      &OrvaneColors::inkMuted));
  for (const RxTemplate& t : list) {
    auto* row = new QHBoxLayout;
    QStringList names;
    // The button lists the drugs after the template's name. A line without a name is skipped, so
    // lines named A, nothing and B read as A and B with one separator between them.
    for (const Medication& m : rxMedicationsOf(t.medicationsJson)) {
      const QString n = rxLineFor(this, m).name;
      if (!n.isEmpty()) names << n;
    }
    // The choice is stored before accept(), since accepting ends the wait below and the code after
    // it reads the choice.
    auto* entry = new OrvaneButton(OrvaneButton::Variant::text,
                                   t.name + QStringLiteral(" — ") + names.join(MoneyContext(isFa_).sep()),
                                   [d = sheet.data(), &chosen, t] {
                                     chosen = t;
                                     d->accept();
                                   });
    entry->setObjectName(QStringLiteral("rx-template:") + t.id);
    row->addWidget(entry, 1);
    // Deleting runs as a task of its own while this coroutine still waits on the sheet. The sheet
    // stays open behind the question and is closed by deleteTemplate once the template is gone.
    auto* remove = new IconButton(
        AppIconKind::deleteOutline,
        [this, t] { startDetached(deleteTemplate(t), kRxTemplatesTag, QStringLiteral("delete a template")); },
        pick(isFa_, u"Delete template", u"حذف قالب"));
    remove->setObjectName(QStringLiteral("rx-template-delete:") + t.id);
    row->addWidget(remove);
    column->addLayout(row);
  }
  sheet->resize(480, 360);
  sheet->open();
  co_await dialogEnd(sheet);
  if (sheet) sheet->deleteLater();
  // A sheet closed by hand and one rejected by deleteTemplate both leave no choice, and nothing is
  // applied.
  if (!self || !chosen) co_return;
  co_await applyTemplate(*chosen);
}

// The template is taken by value: the task outlives the button's call, and the button itself goes
// with the sheet.
QCoro::Task<> PrescriptionEditorPage::deleteTemplate(RxTemplate t) {
  QPointer<PrescriptionEditorPage> self(this);
  const QString title = isFa_ ? QStringLiteral("قالب «") + t.name + QStringLiteral("» حذف شود؟")
                              : QStringLiteral("Delete the template “") + t.name + QStringLiteral("”?");
  const auto answer = co_await askRx(this, title,
                                     pick(isFa_, u"It is removed for everyone in the clinic.",
                                          u"برای همهٔ کاربران مطب حذف می‌شود."),
                                     {{pick(isFa_, u"Cancel", u"انصراف"), QStringLiteral("cancel")},
                                      {pick(isFa_, u"Delete", u"حذف"), QStringLiteral("delete"), true}});
  // The answer is the position in the list above: 0 is Cancel and 1 is Delete. Anything but 1
  // leaves the template alone.
  if (!self || answer != 1 || !deps_.templates) co_return;
  try {
    co_await deps_.templates->deleteTemplate(t.id);
  } catch (...) {
    if (self) showAppError(this, std::current_exception());
    co_return;
  }
  if (!self) co_return;
  // The open sheet was filled once and would still offer the deleted template. It is found by its
  // object name, because pickTemplate holds the pointer in its own frame, so that name must match
  // the one set there.
  for (QDialog* sheet : window()->findChildren<QDialog*>(QStringLiteral("rxTemplateSheet"))) sheet->reject();
  startDetached(loadQuickStart(), kRxTemplatesTag, QStringLiteral("read the quick start"));
}

// The lines are collected before the name is asked for, so the template holds them as they stood
// when saving began. The notes are read later, after the dialog is accepted.
QCoro::Task<> PrescriptionEditorPage::saveAsTemplate() {
  QPointer<PrescriptionEditorPage> self(this);
  const QList<Medication> meds = collectMeds();
  if (meds.isEmpty()) {
    showAppNotice(this,
                  pick(isFa_, u"Add at least one medication.", u"دست‌کم یک دارو اضافه کنید."));
    co_return;
  }
  // The name's controller belongs to the page and is used again for each save, so the last name is
  // cleared first.
  templateName_->setText(QString());
  QPointer<QDialog> dialog = new QDialog(window());
  followPagePatient(dialog, this);
  dialog->setObjectName(QStringLiteral("rxTemplateName"));
  dialog->setLocale(locale());
  dialog->setLayoutDirection(layoutDirection());
  applyDialogLook(dialog);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 20, 24, 16);
  column->addWidget(new ThemedLabel(pick(isFa_, u"Save as template", u"ذخیره به‌عنوان قالب"),
                                    &OrvaneText::title, &OrvaneColors::ink));
  AppTextFieldOptions options;
  options.label = pick(isFa_, u"Template name", u"نام قالب");
  auto* field = new RxAutoDirectionField(templateName_, options);
  field->setObjectName(QStringLiteral("rx-template-name"));
  column->addWidget(field);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* cancel = new OrvaneButton(OrvaneButton::Variant::text, pick(isFa_, u"Cancel", u"انصراف"),
                                  [d = dialog.data()] { d->reject(); });
  cancel->setObjectName(QStringLiteral("cancel"));
  auto* ok = new OrvaneButton(OrvaneButton::Variant::filled, pick(isFa_, u"Save", u"ذخیره"),
                              [d = dialog.data()] { d->accept(); });
  ok->setObjectName(QStringLiteral("save"));
  row->addWidget(cancel);
  row->addWidget(ok);
  column->addLayout(row);
  dialog->open();
  // The field gets the focus once the dialog is open, so that the name can be typed straight away.
  field->editor()->setFocus();
  const int result = co_await dialogEnd(dialog);
  if (dialog) dialog->deleteLater();
  if (!self || result != QDialog::Accepted) co_return;
  const QString name = templateName_->text().trimmed();
  // A name of spaces alone trims to an empty one and counts as no name: nothing is stored.
  if (name.isEmpty() || !deps_.templates) co_return;
  RxTemplate t;
  // Each save gets a new id, so a second template under the same name doesn't take the first one's
  // id.
  t.id = newUuid();
  t.name = name;
  t.medicationsJson = encodeMedications(meds);
  t.notes = notes_->text().trimmed();
  t.createdAt = deps_.now();
  try {
    co_await deps_.templates->saveTemplate(t);
  } catch (...) {
    if (self) showAppError(this, std::current_exception());
    co_return;
  }
  if (!self) co_return;
  // The quick start is read again so that it knows the new template. The notice doesn't wait for
  // that read.
  startDetached(loadQuickStart(), kRxTemplatesTag, QStringLiteral("read the quick start"));
  showAppNotice(this, pick(isFa_, u"Template saved.", u"قالب ذخیره شد."));
}

}  // namespace qiv
