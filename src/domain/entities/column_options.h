#pragma once

// The options of a column in a table's column list (domain/entities/*_columns.h
// and data/local/tables), and what a field's type says of the column: the
// store reads them to declare its tables (data/local/table.h), the local
// backend to know each synced column's kind.

#include <QtGlobal>
#include <optional>

namespace qiv {

struct SqlDefault {
  enum Kind { none, integerValue, realValue, textValue } kind = none;
  qint64 integer = 0;
  double real = 0;
  const char* text = nullptr;
};

// The options of one column, written as `col`, `col.key()`, `col.def(false)`,
// `col.def("active")`, `col.autoIncrementKey()`, `col.calendarDay()`, `col.jsonKey("text")`,
// `col.wire("backend_name")`, `col.localOnly()`, `col.wireDocument()`; they chain (`col.def("{}").wire("catalog")`).
struct ColumnOptions {
  bool primaryKey = false;
  bool autoIncrement = false;
  bool calendarDayConverter = false;
  bool deviceOnly = false;
  bool authorColumn = false;
  bool wireDocumentValue = false;
  SqlDefault defaultValue;
  SqlDefault pullValue;
  const char* jsonName = nullptr;
  const char* wireName = nullptr;
  const char* itemKeys = nullptr;
  const char* sumList = nullptr;
  const char* sumField = nullptr;

  constexpr ColumnOptions key() const {
    auto o = *this;
    o.primaryKey = true;
    return o;
  }
  constexpr ColumnOptions autoIncrementKey() const {
    auto o = *this;
    o.primaryKey = true;
    o.autoIncrement = true;
    return o;
  }
  constexpr ColumnOptions calendarDay() const {
    auto o = *this;
    o.calendarDayConverter = true;
    return o;
  }
  constexpr ColumnOptions jsonKey(const char* name) const {
    auto o = *this;
    o.jsonName = name;
    return o;
  }
  // The column's name on the backend, when it differs from the SQL name.
  constexpr ColumnOptions wire(const char* name) const {
    auto o = *this;
    o.wireName = name;
    return o;
  }
  // The column stays on this device: wire payloads leave it out, pulled rows leave it as stored.
  constexpr ColumnOptions localOnly() const {
    auto o = *this;
    o.deviceOnly = true;
    return o;
  }
  // The column holds, as JSON text, a list of items that two desks edit
  // apart: an array of objects, each known by the first of `keys` ("id|code",
  // split at '|') it carries as a non-empty text, or, with no keys, an object
  // whose members are the items. A key may join fields ("code+tooth"): the
  // first a non-empty text, the others as the item holds them. Items no key
  // tells apart are one group, changed as one. An editor's save merges it
  // item by item.
  constexpr ColumnOptions items(const char* keys = "") const {
    auto o = *this;
    o.itemKeys = keys;
    return o;
  }
  // The column is the sum, in money, of `field` over the items of the list
  // column `list`: a merge of that list sets it from the merged items, and
  // it is never a value of its own that two desks changed.
  constexpr ColumnOptions sumOf(const char* list, const char* field) const {
    auto o = *this;
    o.sumList = list;
    o.sumField = field;
    return o;
  }
  // A text column holding a JSON document (an array or an object) that
  // travels as the document itself, never as its text: the backend keeps it
  // as a document.
  constexpr ColumnOptions wireDocument() const {
    auto o = *this;
    o.wireDocumentValue = true;
    return o;
  }
  // Who wrote the row: never sent, taken from a pulled row only when the row carries the key.
  constexpr ColumnOptions author() const {
    auto o = *this;
    o.authorColumn = true;
    return o;
  }
  // The value of a pulled row that lacks the column (when it differs from the SQL default).
  constexpr ColumnOptions pulled(const char* v) const {
    auto o = *this;
    o.pullValue = {SqlDefault::textValue, 0, 0, v};
    return o;
  }
  constexpr ColumnOptions pulled(int v) const {
    auto o = *this;
    o.pullValue = {SqlDefault::integerValue, v, 0, nullptr};
    return o;
  }
  constexpr ColumnOptions def(bool v) const { return withInteger(v ? 1 : 0); }
  constexpr ColumnOptions def(int v) const { return withInteger(v); }
  constexpr ColumnOptions def(long long v) const { return withInteger(v); }
  constexpr ColumnOptions def(double v) const {
    auto o = *this;
    o.defaultValue = {SqlDefault::realValue, 0, v, nullptr};
    return o;
  }
  constexpr ColumnOptions def(const char* v) const {
    auto o = *this;
    o.defaultValue = {SqlDefault::textValue, 0, 0, v};
    return o;
  }

 private:
  constexpr ColumnOptions withInteger(qint64 v) const {
    auto o = *this;
    o.defaultValue = {SqlDefault::integerValue, v, 0, nullptr};
    return o;
  }
};
inline constexpr ColumnOptions col{};

// A field's type: its value's type, and whether the column may be null (a std::optional field).
template <typename F>
struct FieldTraits {
  using Base = F;
  static constexpr bool nullable = false;
};
template <typename T>
struct FieldTraits<std::optional<T>> {
  using Base = T;
  static constexpr bool nullable = true;
};

}  // namespace qiv
