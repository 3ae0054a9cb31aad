/*
 * Shows the materials of a plan line as an editable pick list and hands the edited picks to a
 * callback. The constructor builds the frame with a spinner and a disabled Save, then starts
 * load(), which reads the inventory and puts either the list or an error line in the spinner's
 * place. Save and Cancel both end in close(), which reports once. showMaterialsEditorSheet wraps
 * this in a modal sheet and returns what was reported.
 */
#include "presentation/features/treatment_plan/plan_materials_editor.h"

#include "core/errors/not_available_yet.h"
#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "domain/stock/inventory_repository.h"
#include "domain/stock/material_picks.h"
#include "l10n/app_localizations.h"
#include "presentation/features/inventory/material_pick_list.h"
#include "presentation/features/treatment_plan/plan_line_sheet.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_error.h"
#include "uikit/theme/glass_sheet.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {
namespace {
const QString kEditorTag = QStringLiteral("PlanMaterials");
}  // namespace

QWidget* planReadFailedLine(const std::exception_ptr& error, QWidget* parent) {
  auto* line = new ThemedLabel(appErrorMessage(AppLocalizations::of(parent), error), &OrvaneText::body,
                               &OrvaneColors::danger, parent);
  line->setWordWrap(true);
  line->setObjectName(QStringLiteral("plan:readFailed"));
  return line;
}

// As this is a coroutine, the exception for a null inventory reaches the caller at its co_await,
// so load() handles it in the same catch as a failed read.
QCoro::Task<QList<InventoryItem>> readInventory(InventoryRepository* inventory) {
  if (!inventory) throw NotAvailableYetException(QStringLiteral("The inventory"));
  co_return co_await inventory->getAllItems();
}

PlanMaterialsEditor::PlanMaterialsEditor(std::vector<TreatmentMaterial> materials, InventoryRepository* inventory,
                                         std::function<void(std::optional<std::vector<MaterialPick>>)> finished,
                                         QWidget* parent)
    : QWidget(parent), materials_(std::move(materials)), inventory_(inventory), finished_(std::move(finished)) {
  const bool fa = AppDate::isFa(parent ? static_cast<const QObject*>(parent) : this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 4, 20, 16);
  column->setSpacing(10);
  auto* title =
      new ThemedLabel(planSheetText(fa, u"Materials", u"مواد مصرفی"), &OrvaneText::title, &OrvaneColors::ink, this);
  title->setObjectName(QStringLiteral("planMaterials:title"));
  column->addWidget(title);
  pinInSheet(title, SheetPart::header);
  auto* note = new ThemedLabel(
      planSheetText(fa, u"Deducted from inventory when the procedure is completed.",
                    u"با ثبت انجام درمان، از موجودی انبار کم می‌شود."),
      &OrvaneText::small, &OrvaneColors::inkSoft, this);
  note->setWordWrap(true);
  column->addWidget(note);
  body_ = new QVBoxLayout;
  progress_ = new Spinner(24, 2.5, std::nullopt, this);
  body_->addWidget(progress_, 0, Qt::AlignHCenter);
  column->addLayout(body_, 1);
  auto* buttons = addPinnedRow(column, SheetPart::footer, QStringLiteral("planMaterials:actions"));
  buttons->setSpacing(12);
  cancel_ = new OrvaneButton(OrvaneButton::Variant::outlined, planSheetText(fa, u"Cancel", u"انصراف"),
                             [this] { close(std::nullopt); });
  cancel_->setObjectName(QStringLiteral("planMaterials:cancel"));
  // picks_ is filled by a successful load, so there is nothing to save before that. The picks are
  // copied out, because the list still points at the originals.
  save_ = new OrvaneButton(OrvaneButton::Variant::filled, planSheetText(fa, u"Save", u"ذخیره"), [this] {
    if (picks_) close(*picks_);
  });
  save_->setObjectName(QStringLiteral("planMaterials:save"));
  // Enabled at the end of a successful load. After a failed one it stays off, which leaves Cancel.
  save_->setEnabled(false);
  cancel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  buttons->addWidget(cancel_, 1);
  save_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Save gets twice the width of Cancel: in a row 300 wide with 12 between them, 192 against 96.
  buttons->addWidget(save_, 2);
  // Must stay last: the task runs at once up to its first suspension and can even finish here, for
  // example when the inventory is null, and it uses progress_, body_ and save_.
  startDetached(load(), kEditorTag, QStringLiteral("read the inventory"));
}

QCoro::Task<> PlanMaterialsEditor::load() {
  // The editor can be destroyed while the read is under way. self is tested before done_, because
  // done_ is a member and cannot be read once the editor is gone.
  QPointer<PlanMaterialsEditor> self(this);
  try {
    const QList<InventoryItem> items = co_await readInventory(inventory_);
    if (!self || done_) co_return;
    picks_ = prefillPicks(items, materials_, {});
  } catch (...) {
    if (!self || done_) co_return;
    // Kept for after the catch, so that success and failure share the step that hides the spinner.
    error_ = std::current_exception();
  }
  progress_->hide();
  if (error_) {
    body_->addWidget(planReadFailedLine(error_, this));
    showAppError(this, error_);
    co_return;
  }
  // The list receives the address of the picks, not a copy, and Save reads that same vector.
  // picks_ must therefore not be reset or replaced while the list exists.
  list_ = new MaterialPickList(
      &*picks_, [] {}, inventory_, this);
  body_->addWidget(list_);
  save_->setEnabled(true);
}

// The first call wins. done_ also tells a load still under way to stop without touching the
// widgets. No value means cancelled, whereas an empty vector is a saved answer with no picks.
void PlanMaterialsEditor::close(std::optional<std::vector<MaterialPick>> answer) {
  if (done_) return;
  done_ = true;
  if (finished_) finished_(std::move(answer));
}

QCoro::Task<std::optional<std::vector<MaterialPick>>> showMaterialsEditorSheet(QWidget* parent,
                                                                               std::vector<TreatmentMaterial> materials,
                                                                               InventoryRepository* inventory) {
  // Remains empty when the sheet is dismissed without a button, so the caller sees that as the
  // same result as Cancel.
  auto result = std::make_shared<std::optional<std::vector<MaterialPick>>>();
  GlassSheetOptions options;
  options.useSafeArea = true;
  co_await showGlassModalSheet(
      parent,
      [parent, materials = std::move(materials), inventory, result](GlassSheet* sheet) -> QWidget* {
        followScreen(sheet, parent);
        auto* content = new PlanMaterialsEditor(
            materials, inventory,
            [sheet, result](std::optional<std::vector<MaterialPick>> picks) {
              *result = std::move(picks);
              sheet->pop(true);
            },
            sheet);
        const int window = parent ? parent->window()->height() : 800;
        // A window 800 high gives 420, one 400 high gives 360, so the editor does not demand more
        // than nine tenths of a small window.
        content->setMinimumHeight(std::min(420, int(window * 0.9)));
        return centredSheetContent(content);
      },
      options);
  co_return std::optional<std::vector<MaterialPick>>(*result);
}

}  // namespace qiv
