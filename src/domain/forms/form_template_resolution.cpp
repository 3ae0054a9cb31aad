/*
 * Merges stored rows with the built-in library in three steps: one row is picked per code, the
 * library is walked with picked rows put in place of its entries, and the remaining picked codes
 * are sorted and appended. Picking happens before the active check, so an older active row cannot
 * stand in for a newer hidden one.
 */
#include "domain/forms/form_template_resolution.h"

#include "domain/forms/form_library.h"

#include <QHash>
#include <algorithm>

namespace qiv {
namespace {

// A missing stamp is older than any; two missing ones are equal.
int compareStamps(const std::optional<DateTime>& a, const std::optional<DateTime>& b) {
  // With only `a` present this gives 1 - 0 = 1, so `a` counts as newer.
  if (!a || !b) return int(a.has_value()) - int(b.has_value());
  if (*a < *b) return -1;
  return *b < *a ? 1 : 0;
}

// The id settles equal stamps, so for rows with different ids the pick does not depend on their
// order in the list.
bool newerRow(const FormTemplate& row, const FormTemplate& picked) {
  if (const int c = compareStamps(row.updatedAt, picked.updatedAt)) return c > 0;
  if (const int c = compareStamps(row.createdAt, picked.createdAt)) return c > 0;
  return row.id > picked.id;
}

}  // namespace

QList<FormTemplate> resolveTemplates(const QList<FormTemplate>& rows, bool includeInactive) {
  QHash<QString, qsizetype> pickedAt;  // code -> index into `rows`
  QList<qsizetype> order;              // codes in the order first met
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const auto it = pickedAt.find(rows[i].code);
    if (it == pickedAt.end()) {
      pickedAt.insert(rows[i].code, i);
      order.append(i);
    } else if (newerRow(rows[i], rows[*it])) {
      *it = i;
    }
  }

  QList<FormTemplate> out;
  const QList<FormTemplate>& library = FormLibrary::templates();
  out.reserve(library.size() + order.size());
  for (qsizetype i = 0; i < library.size(); ++i) {
    const auto it = pickedAt.constFind(library[i].code);
    FormTemplate tpl = it == pickedAt.cend() ? library[i] : rows[*it];
    tpl.sortOrder = int(i);
    if (tpl.active || includeInactive) out.append(std::move(tpl));
  }

  const QSet<QString> builtInCodes = FormLibrary::codes();
  QList<const FormTemplate*> own;
  for (const qsizetype first : order) {
    // `order` keeps where a code was first met, and a later row may have won since, so the winner
    // is looked up again.
    const FormTemplate& row = rows[pickedAt.value(rows[first].code)];
    if (!builtInCodes.contains(row.code) && (row.active || includeInactive)) own.append(&row);
  }
  // Equal sort order and title keep the order in which their codes were first met.
  std::stable_sort(own.begin(), own.end(), [](const FormTemplate* a, const FormTemplate* b) {
    if (a->sortOrder != b->sortOrder) return a->sortOrder < b->sortOrder;
    return a->titleEn < b->titleEn;
  });
  for (const FormTemplate* row : own) out.append(*row);
  return out;
}

}  // namespace qiv
