#include "presentation/features/settings/settings_edit_guard.h"

#include <QPointer>

namespace qiv {

void SettingsEditGuard::add(PendingSettingsEdit* edit) {
  if (edit && !edits_.contains(edit)) edits_.append(edit);
}

void SettingsEditGuard::remove(PendingSettingsEdit* edit) { edits_.removeAll(edit); }

bool SettingsEditGuard::pending() const {
  for (const PendingSettingsEdit* edit : edits_)
    if (edit->pending()) return true;
  return false;
}

QCoro::Task<bool> SettingsEditGuard::flush() {
  QPointer<SettingsEditGuard> self(this);
  const QList<PendingSettingsEdit*> edits = edits_;
  bool all = true;
  for (PendingSettingsEdit* edit : edits) {
    // A card that went while an earlier one saved has nothing left to save.
    if (!self || !edits_.contains(edit)) continue;
    if (!co_await edit->flush()) all = false;
  }
  co_return all;
}

}  // namespace qiv
