#pragma once

#include "uikit/icons/app_icon.h"

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace qiv {

// What one row of a record list shows: the look of ListRow, as data.
struct RecordRow {
  QString title;
  // A name is laid out in its own writing direction.
  bool titleIsName = false;
  QString subtitle{};
  QString trailing{};
  std::optional<AppIconKind> icon{};
  // The trailing text in the theme's danger colour (an amount long overdue).
  bool trailingWarns = false;
  // A dot of this colour where the icon stands (a tag's colour); none when
  // invalid.
  QColor mark{};
  bool operator==(const RecordRow&) const = default;
};

// The rows of a record list, keyed by record id. Publishing a new list
// updates the rows in place: rows of ids that left are removed, new ids are
// inserted where they stand, a new order moves the rows, and a row whose
// record changed reports that change. Selection, the current row and the
// view's scroll position therefore survive every new state. A list that
// changes in many scattered places is published as one reset instead, which
// persistent indexes do not survive; RecordListView keeps its current row,
// selection and place by record id across it. An id that appears twice keeps
// its first place.
//
// The record type lives in RecordListModel<Record>; this base does the
// keyed update and holds the roles the shared delegate reads.
class RecordListModelBase : public QAbstractListModel {
  Q_OBJECT
 public:
  // Qt::DisplayRole is the title; Qt::AccessibleTextRole title and subtitle,
  // joined by the comma of the rows' language.
  enum Role {
    IdRole = Qt::UserRole + 1,
    TitleIsNameRole,
    SubtitleRole,
    TrailingRole,
    // An AppIconKind as int, or nothing.
    IconRole,
    TrailingWarnsRole,
    // A QColor, or nothing.
    MarkRole,
  };

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QHash<int, QByteArray> roleNames() const override;

  const QStringList& ids() const { return ids_; }
  QString idAt(int row) const { return row >= 0 && row < ids_.size() ? ids_[row] : QString(); }
  // -1 when the id is not listed. Looked up by id: lists ask it for each
  // picture, card or row they update.
  int rowOf(const QString& id) const;
  QModelIndex indexOf(const QString& id) const;
  // Whether the rows are read in Persian; the view that shows them says so,
  // from its screen's language.
  void setPersian(bool on) { persian_ = on; }
  bool persian() const { return persian_; }

 Q_SIGNALS:
  // Around every published list, so a view can keep what it shows in place.
  void recordsAboutToChange();
  void recordsChanged();

 protected:
  // The stored records, in the rows' order, kept by the typed model.
  virtual const RecordRow& rowAt(int row) const = 0;
  virtual void eraseStored(int first, int count) = 0;
  // Reorders: row i takes the record that stood at row order[i].
  virtual void permuteStored(const QList<int>& order) = 0;
  // Inserts the published records [from, from + count) at `row`.
  virtual void insertStored(int row, int from, int count) = 0;
  // Replaces the record of `row` by published record `from`; whether it differs.
  virtual bool replaceStored(int row, int from) = 0;

  // Takes all the published records in their order, as the rows.
  virtual void replaceAllStored() = 0;

  // Applies the published ids (duplicates already dropped) through the hooks
  // above; `place` gives each id's row in `next`, and is kept as the rows'
  // index by id once they stand in that order.
  void publish(const QStringList& next, QHash<QString, int> place);
  // The same for ids known to be unique.
  void publishUnique(QStringList next);

 private:
  // Above this many runs of rows leaving or coming, a new list is published
  // as a reset instead of row by row.
  static constexpr int kMaxRuns = 32;
  int scatteredRuns(const QHash<QString, int>& place, qsizetype nextCount) const;
  // The rows changed their ids: the index is made again when next asked.
  void idsMoved() { rowById_.reset(); }

  QStringList ids_;
  bool persian_ = false;
  // Each id's row, beside ids_; none while rows are moving under a publish
  // (a view asking then has it made from the rows as they stand).
  mutable std::optional<QHash<QString, int>> rowById_;
};

template <typename Record>
class RecordListModel : public RecordListModelBase {
 public:
  using IdOf = std::function<QString(const Record&)>;
  using RowOf = std::function<RecordRow(const Record&)>;

  // A record type is default-constructible and compares with its own
  // operator== (the records of the domain do both) to tell a changed row.
  RecordListModel(IdOf idOf, RowOf rowOf, QObject* parent = nullptr)
      : RecordListModelBase(parent), idOf_(std::move(idOf)), rowOf_(std::move(rowOf)) {}

  void setRecords(QList<Record> records) {
    QStringList ids;
    ids.reserve(records.size());
    QHash<QString, int> place;
    place.reserve(records.size());
    std::vector<qsizetype> repeats;
    for (qsizetype i = 0; i < records.size(); ++i) {
      QString id = idOf_(std::as_const(records)[i]);
      if (place.contains(id)) {
        repeats.push_back(i);
        continue;
      }
      place.insert(id, int(ids.size()));
      ids.append(std::move(id));
    }
    // A long list of tens of thousands of records is taken as it is, never
    // moved record by record into another.
    next_ = std::move(records);
    for (auto it = repeats.rbegin(); it != repeats.rend(); ++it) next_.remove(*it);
    publish(ids, std::move(place));
    next_.clear();
  }

  // The same for records whose ids the caller already holds, one per record
  // in their order, none twice (a register keyed by its rows' ids): no id is
  // worked out or looked for twice, and a list filled from empty makes its
  // index by id only when first asked.
  void setRecords(QList<Record> records, QStringList uniqueIds) {
    Q_ASSERT(uniqueIds.size() == records.size());
    next_ = std::move(records);
    publishUnique(std::move(uniqueIds));
    next_.clear();
  }

  const QList<Record>& records() const { return records_; }
  // Rows that also read what lies outside their records (a badge another
  // source brings) are worked out again in place, the list kept as it is.
  void refreshRows() {
    for (std::optional<RecordRow>& row : rows_) row.reset();
    if (!records_.isEmpty()) Q_EMIT dataChanged(index(0), index(int(records_.size()) - 1));
  }
  const Record* recordAt(int row) const { return row >= 0 && row < records_.size() ? &records_[row] : nullptr; }
  const Record* record(const QString& id) const { return recordAt(rowOf(id)); }

 protected:
  // A row is worked out when first shown and kept until its record changes:
  // laying out a long list asks every row for its size.
  const RecordRow& rowAt(int row) const override {
    std::optional<RecordRow>& shown = rows_[row];
    if (!shown) shown = rowOf_(records_[row]);
    return *shown;
  }
  void eraseStored(int first, int count) override {
    records_.remove(first, count);
    rows_.remove(first, count);
  }
  void permuteStored(const QList<int>& order) override {
    QList<Record> reordered;
    QList<std::optional<RecordRow>> rows;
    reordered.reserve(order.size());
    rows.reserve(order.size());
    for (int from : order) {
      reordered.append(std::move(records_[from]));
      rows.append(std::move(rows_[from]));
    }
    records_ = std::move(reordered);
    rows_ = std::move(rows);
  }
  void insertStored(int row, int from, int count) override {
    if (records_.isEmpty() && from == 0 && count == next_.size()) {
      // Every published record into an empty list: taken whole.
      records_ = std::move(next_);
      rows_ = QList<std::optional<RecordRow>>(records_.size());
      return;
    }
    records_.insert(row, count, Record{});
    rows_.insert(row, count, std::nullopt);
    for (int k = 0; k < count; ++k) records_[row + k] = std::move(next_[from + k]);
  }
  void replaceAllStored() override {
    records_ = std::move(next_);
    rows_ = QList<std::optional<RecordRow>>(records_.size());
  }
  bool replaceStored(int row, int from) override {
    if (records_[row] == next_[from]) return false;
    records_[row] = std::move(next_[from]);
    rows_[row].reset();
    return true;
  }

 private:
  IdOf idOf_;
  RowOf rowOf_;
  QList<Record> records_;
  mutable QList<std::optional<RecordRow>> rows_;  // beside records_
  QList<Record> next_;
};

}  // namespace qiv
