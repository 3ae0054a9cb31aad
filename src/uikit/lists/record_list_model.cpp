#include "uikit/lists/record_list_model.h"

#include "core/utils/text_helpers.h"

#include <QHash>
#include <algorithm>
#include <numeric>

namespace qiv {

int RecordListModelBase::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(ids_.size()); }

QVariant RecordListModelBase::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  if (role == IdRole) return ids_[index.row()];
  const RecordRow& row = rowAt(index.row());
  switch (role) {
    case Qt::DisplayRole: return row.title;
    case Qt::AccessibleTextRole:
      return row.subtitle.isEmpty() ? row.title : row.title + listComma(persian_) + row.subtitle;
    case TitleIsNameRole: return row.titleIsName;
    case SubtitleRole: return row.subtitle;
    case TrailingRole: return row.trailing;
    case IconRole: return row.icon ? QVariant(int(*row.icon)) : QVariant();
    case TrailingWarnsRole: return row.trailingWarns;
    case MarkRole: return row.mark.isValid() ? QVariant(row.mark) : QVariant();
    default: return {};
  }
}

QHash<int, QByteArray> RecordListModelBase::roleNames() const {
  QHash<int, QByteArray> names = QAbstractListModel::roleNames();
  names.insert(IdRole, "id");
  names.insert(TitleIsNameRole, "titleIsName");
  names.insert(SubtitleRole, "subtitle");
  names.insert(TrailingRole, "trailing");
  names.insert(IconRole, "icon");
  return names;
}

int RecordListModelBase::rowOf(const QString& id) const {
  if (!rowById_) {
    QHash<QString, int> rows;
    rows.reserve(ids_.size());
    for (int r = 0; r < ids_.size(); ++r) rows.insert(ids_[r], r);
    rowById_ = std::move(rows);
  }
  return rowById_->value(id, -1);
}

QModelIndex RecordListModelBase::indexOf(const QString& id) const {
  const int row = rowOf(id);
  return row < 0 ? QModelIndex() : index(row);
}

int RecordListModelBase::scatteredRuns(const QHash<QString, int>& place, qsizetype nextCount) const {
  int runs = 0;
  bool inRun = false;
  QList<bool> held(nextCount, false);
  for (const QString& id : ids_) {
    const int at = place.value(id, -1);
    if (at >= 0) held[at] = true;
    if (at < 0 && !inRun) ++runs;
    inRun = at < 0;
  }
  inRun = false;
  for (const bool h : held) {
    if (!h && !inRun) ++runs;
    inRun = !h;
  }
  return runs;
}

void RecordListModelBase::publishUnique(QStringList next) {
  if (!ids_.isEmpty() || next.isEmpty()) {
    QHash<QString, int> place;
    place.reserve(next.size());
    for (int i = 0; i < next.size(); ++i) place.insert(next[i], i);
    publish(next, std::move(place));
    return;
  }
  // Into an empty list, as publish() puts them there (one run of new rows),
  // without an index by id that nobody may ask for.
  Q_EMIT recordsAboutToChange();
  beginInsertRows({}, 0, int(next.size()) - 1);
  ids_ = std::move(next);
  idsMoved();
  insertStored(0, 0, int(ids_.size()));
  endInsertRows();
  Q_EMIT recordsChanged();
}

void RecordListModelBase::publish(const QStringList& next, QHash<QString, int> place) {
  Q_EMIT recordsAboutToChange();
  // Once the rows stand as published, `place` is their index by id.
  const auto settled = [this, &next, &place] {
    Q_ASSERT(ids_ == next);
    rowById_ = std::move(place);
  };

  // Every run of rows taken out or put in costs the view a pass over its
  // rows, so a change in many scattered places (a search over a long list)
  // goes out as one reset; the view keeps its place by record id.
  if (scatteredRuns(place, next.size()) > kMaxRuns) {
    beginResetModel();
    ids_ = next;
    replaceAllStored();
    settled();
    endResetModel();
    Q_EMIT recordsChanged();
    return;
  }

  // Rows whose record left, a run at a time from the bottom, so the rows
  // above keep their numbers while the ones below are taken out.
  for (int r = int(ids_.size()) - 1; r >= 0;) {
    if (place.contains(ids_[r])) {
      --r;
      continue;
    }
    const int last = r;
    while (r >= 0 && !place.contains(ids_[r])) --r;
    const int first = r + 1;
    beginRemoveRows({}, first, last);
    ids_.remove(first, last - first + 1);
    idsMoved();
    eraseStored(first, last - first + 1);
    endRemoveRows();
  }

  // The remaining rows in their new order, as one layout change that carries
  // the view's selection and current row along with their records.
  QList<int> order(ids_.size());
  std::iota(order.begin(), order.end(), 0);
  QList<int> target(ids_.size());
  for (int r = 0; r < ids_.size(); ++r) target[r] = place.value(ids_[r]);
  if (!std::is_sorted(target.begin(), target.end())) {
    std::sort(order.begin(), order.end(), [&](int a, int b) { return target[a] < target[b]; });
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QList<int> newRow(order.size());
    for (int r = 0; r < order.size(); ++r) newRow[order[r]] = r;
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& i : before) after.append(index(newRow[i.row()], i.column()));
    QStringList reordered;
    reordered.reserve(order.size());
    for (int from : order) reordered.append(ids_[from]);
    ids_ = std::move(reordered);
    idsMoved();
    permuteStored(order);
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  }

  // The rows left now stand in the published order with gaps where new ids
  // go: walk both, inserting each run of new ids and replacing the others.
  QList<std::pair<int, int>> changed;  // runs of rows, first and last
  int row = 0;
  for (int i = 0; i < next.size();) {
    if (row < ids_.size() && ids_[row] == next[i]) {
      if (replaceStored(row, i)) {
        if (!changed.isEmpty() && changed.last().second == row - 1) changed.last().second = row;
        else changed.append({row, row});
      }
      ++row;
      ++i;
      continue;
    }
    const int from = i;
    while (i < next.size() && (row >= ids_.size() || ids_[row] != next[i])) ++i;
    const int count = i - from;
    beginInsertRows({}, row, row + count - 1);
    ids_.insert(row, count, QString());
    for (int k = 0; k < count; ++k) ids_[row + k] = next[from + k];
    idsMoved();
    insertStored(row, from, count);
    endInsertRows();
    row += count;
  }
  // Insertions only ever went below a changed row, so its number still holds.
  settled();
  for (const auto& [first, last] : changed) Q_EMIT dataChanged(index(first), index(last));
  Q_EMIT recordsChanged();
}

}  // namespace qiv
