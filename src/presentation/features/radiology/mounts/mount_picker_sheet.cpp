/*
 * Builds the rows of a sheet from two live watches, one on the patient's films and one on the
 * mounts, and closes it with a mount id. Each good read is stored in a member and followed by
 * render(), which orders the mounts, updates the rows and records which of them may be chosen. A
 * change of write rights reaches render() the same way through the gate. Tapping a row pops its id
 * at once, while the new-mount row first runs the template sheet and creates the mount.
 * showMountPickerSheet() turns the popped value into an optional id.
 */
#include "presentation/features/radiology/mounts/mount_picker_sheet.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "domain/imaging/radiograph_mount_repository.h"
#include "domain/imaging/radiograph_repository.h"
#include "l10n/app_localizations.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/radiology/mounts/mount_template_sheet.h"
#include "presentation/features/radiology/mounts/mount_write_gate.h"
#include "uikit/components/divider_line.h"
#include "uikit/components/list_row.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_error.h"
#include "uikit/icons/app_icon.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace qiv {

namespace {
const QString kPickerTag = QStringLiteral("Mount");
}

MountPickerSheet::MountPickerSheet(QString patientId, MountScreenDeps deps, GlassSheet* sheet, QWidget* parent)
    : QWidget(parent), patientId_(std::move(patientId)), deps_(std::move(deps)), sheet_(sheet) {
  setObjectName(QStringLiteral("mountPickerSheet"));
  // Made before anything can call render(), which reads the gate without a null check. Its signal
  // redraws the rows, so a right gained or lost while the sheet is open takes effect at once.
  gate_ = new MountWriteGate(patientId_, deps_.immediateBlocker, deps_.writeBlocker, deps_.rights, this);
  connect(gate_, &MountWriteGate::blockerChanged, this, &MountPickerSheet::render);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 8, 16, 16);
  column->setSpacing(4);
  title_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  column->addWidget(title_);
  viewOnly_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  viewOnly_->setObjectName(QStringLiteral("picker:viewOnly"));
  viewOnly_->setWordWrap(true);
  column->addWidget(viewOnly_);
  list_ = new QVBoxLayout;
  list_->setSpacing(2);
  column->addLayout(list_);
  column->addWidget(dividerLine(Qt::Horizontal));
  newMount_ = new ListRow;
  newMount_->setObjectName(QStringLiteral("picker:newMount"));
  connect(newMount_, &ListRow::tapped, this,
          [this] { startDetached(createNew(), kPickerTag, QStringLiteral("a new mount to capture into")); });
  column->addWidget(newMount_);

  // The member owns the watch through its base type, so the typed raw pointer is kept for the
  // lambda to read value() from. It stays valid as long as filmWatch_ is not replaced.
  auto films = deps_.films.watchRadiographsForPatient(patientId_);
  auto* filmWatch = films.get();
  filmWatch_ = std::move(films);
  const auto onFilms = [this, filmWatch] {
    // No value yet, or a failed read, leaves the last good rows on screen instead of emptying the
    // list.
    if (!filmWatch->value() || !filmWatch->value()->error.isEmpty()) return;
    QSet<QString> ids;
    for (const Radiograph& f : filmWatch->value()->rows) ids.insert(f.id);
    // Unset until the first good read, so orderMountsForCapture() can tell films not read yet from
    // a patient with none.
    liveIds_ = ids;
    render();
  };
  connect(filmWatch, &ValueWatchBase::updated, this, onFilms);
  auto mounts = deps_.mounts.watchMountsForPatient(patientId_);
  auto* mountWatch = mounts.get();
  mountWatch_ = std::move(mounts);
  const auto onMounts = [this, mountWatch] {
    if (!mountWatch->value() || !mountWatch->value()->error.isEmpty()) return;
    mounts_ = QList<RadiographMount>(mountWatch->value()->rows.begin(), mountWatch->value()->rows.end());
    render();
  };
  connect(mountWatch, &ValueWatchBase::updated, this, onMounts);
  // A watch may already hold a value that no later signal would announce, so both handlers run
  // once by hand. The plain render() after them fills in the texts when neither has one.
  onFilms();
  onMounts();
  render();
}

// Defined here because the header only forward-declares ValueWatchBase, and the unique_ptr members
// need the full type to destroy it.
MountPickerSheet::~MountPickerSheet() = default;

// The hidden check matters: render() hides the label when writing is allowed but leaves its old
// text in place.
QString MountPickerSheet::viewOnlyText() const { return viewOnly_->isHidden() ? QString() : viewOnly_->text(); }

// Updates rows in place, keyed by mount id, and can run any number of times. The language is asked
// of the sheet when there is one, since this widget has no parent yet when the constructor first
// renders.
void MountPickerSheet::render() {
  const bool fa = AppDate::isFa(sheet_ ? static_cast<QWidget*>(sheet_) : this);
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  const bool writable = gate_->writable();
  title_->setText(pickText(fa, u"Capture into which mount?", u"ثبت در کدام مونتاژ؟"));
  newMount_->setTitle(pickText(fa, u"New mount from a layout", u"مونتاژ جدید از یک چیدمان"));
  viewOnly_->setVisible(!writable);
  // The blocker is dereferenced unchecked, which relies on the gate having one whenever it is not
  // writable.
  if (!writable) viewOnly_->setText(mountViewOnlyText(AppLocalizations::of(this), *gate_->blocker()));
  const QList<MountCaptureRow> rows = orderMountsForCapture(mounts_, liveIds_);
  QSet<QString> seen;
  order_.clear();
  int at = 0;
  for (const MountCaptureRow& r : rows) {
    const QString id = r.mount.id;
    seen.insert(id);
    order_ << id;
    ListRow* row = rows_.value(id);
    if (!row) {
      row = new ListRow;
      row->setObjectName(QStringLiteral("picker-row-") + id);
      connect(row, &ListRow::tapped, this, [this, id] { choose(id); });
      rows_.insert(id, row);
    }
    // Moves a row only when it is out of place. With A, B shown and D, A wanted, D is new (index
    // -1) and goes in at 0, A is then already at 1 and stays, and B is left below for the clean-up
    // loop.
    if (list_->indexOf(row) != at) {
      list_->removeWidget(row);
      list_->insertWidget(at, row);
    }
    ++at;
    const bool enabled = writable && !r.full();
    enabled_.insert(id, enabled);
    auto* icon = new QLabel;
    icon->setPixmap(
        appIconPixmap(AppIconKind::dashboard, 22, enabled ? colors.brand : colors.inkFaint, devicePixelRatioF()));
    row->setLeading(icon);
    row->setTitle(mountTitle(r.mount, fa));
    row->setSubtitle(mountPlacedText(r.filled, r.total, fa));
    // Rows are reused, so a mount that has room again must have its old mark cleared.
    if (r.full())
      row->setTrailing(new ThemedLabel(pickText(fa, u"Full", u"پر"), &OrvaneText::small, &OrvaneColors::inkMuted));
    else row->setTrailing(nullptr);
    row->setTappable(enabled);
    row->setEnabled(enabled);
  }
  // Drops the rows of mounts no longer listed. Deletion is deferred because a row may still be
  // handling an event, and removing its enabled_ entry makes choose() refuse a late tap on it.
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (seen.contains(it.key())) {
      ++it;
      continue;
    }
    list_->removeWidget(it.value());
    it.value()->deleteLater();
    enabled_.remove(it.key());
    it = rows_.erase(it);
  }
  auto* add = new QLabel;
  add->setPixmap(appIconPixmap(AppIconKind::add, 22, writable ? colors.brand : colors.inkFaint, devicePixelRatioF()));
  newMount_->setLeading(add);
  newMount_->setTappable(writable);
  newMount_->setEnabled(writable);
}

void MountPickerSheet::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange ||
      event->type() == QEvent::StyleChange)
    render();
}

void MountPickerSheet::choose(const QString& mountId) {
  // An id without an entry reads as false, so unknown, full and write-blocked mounts are all
  // refused here too, whatever the row looks like.
  if (!enabled_.value(mountId) || !sheet_) return;
  sheet_->pop(mountId);
}

QCoro::Task<> MountPickerSheet::createNew() {
  // The sheet can be destroyed during either wait below, so members are touched afterwards only
  // once self is checked.
  QPointer self(this);
  if (!gate_->writable()) co_return;
  const std::optional<MountTemplate> chosen = co_await showMountTemplateSheet(this);
  if (!self || !chosen) co_return;
  RadiographMount mount;
  try {
    mount = co_await createMount(deps_.mounts, patientId_, *chosen);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // Logged even when the picker is gone; the message needs a living widget. The picker stays
    // open after a failure, so the user can try again or pick another mount.
    AppLogger::failure(kPickerTag, QStringLiteral("create failed"), error);
    if (self) showAppError(this, error);
    co_return;
  }
  // By now the mount exists. If the picker was closed meanwhile, the mount stays in the patient's
  // list but is not returned as the choice.
  if (!self || !sheet_) co_return;
  sheet_->pop(mount.id);
}

QCoro::Task<std::optional<QString>> showMountPickerSheet(QWidget* parent, QString patientId, MountScreenDeps deps) {
  GlassSheetOptions options;
  options.isScrollControlled = true;
  const QVariant result = co_await showGlassModalSheet(
      parent,
      [parent, patientId, deps](GlassSheet* sheet) -> QWidget* {
        followScreen(sheet, parent);
        sheet->setObjectName(QStringLiteral("mountPickerGlassSheet"));
        return new MountPickerSheet(patientId, deps, sheet);
      },
      options);
  // An invalid variant means the sheet closed without a pop of an id.
  if (!result.isValid()) co_return std::nullopt;
  co_return result.toString();
}

}  // namespace qiv
