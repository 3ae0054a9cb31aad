#pragma once

// A save over a stored row that another device, the server or its engine
// may also change goes up whole with its "changed_columns": the server lands
// only those over its row, so a column this device never touched stays as
// the other writer left it, however old this device's copy of it is. A row
// the server does not hold yet is made whole from the same payload.

#include "core/utils/json.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qiv {

class TableInfo;
struct SignedTable;

// What the writer's row held, before its change, in each named column it
// held: the server lands the change only over a column that still holds that
// value (or holds the change's own), and refuses it ("QV409") where another
// writer changed the column since, so that neither value goes unseen.
inline constexpr const char* kChangedFrom = "changed_from";
// "changed_columns" and "changed_from" say how a write lands, never what the
// row holds.
bool describesTheWrite(std::string_view key);

// `written` (a row's wire form) with "changed_columns": its columns whose
// values differ from `stored` (the same row's wire form as it was read
// before the edit), in `written`'s order; "id" and "updated_at" never count;
// and "changed_from": what `stored` held in them. Without a stored row
// `written` goes as it is, a whole new row.
Json withChangedColumns(Json written, const std::optional<Json>& stored);

// A change built naming its own "changed_columns", with "changed_from": what
// `stored` (the same row's wire form before the change) held in each named
// column the change sets to another value. A named column carried as stored
// gets none, and lands as before. Bases the payload carries already stay: a
// base is added, never replaced.
Json withBasesFrom(Json payload, const Json& stored);

// A signature or a completion (a change built by withChangedColumns) made
// over the content the signer was shown: each column of `content` the change
// carries and does not change is named too, with its own value as its base,
// so that the server refuses the change ("QV409") where another writer
// changed that content since. A column the change sets keeps the base it has;
// a new row, sent whole, is left as it is.
Json withSignedContent(Json payload, std::initializer_list<const char*> content);
// The same over every column the signature of `table` covers
// (domain/entities/signed_content.h) that the change carries: the one list a
// desk names and the server judges by.
Json withSignedContent(Json payload, const SignedTable& table);
// Whether the change is made over content it names without changing it: it
// carries such a column with its base as its value (see withSignedContent).
// Refused, such a change does not stand at all: what it signs has moved. A
// column named empty over its empty base signs nothing (a status mark's
// cleared arrival): it writes that the column stays empty.
// "deleted" named as it is signs nothing: the change was made over the row
// standing (see withSignedContent(payload, {"deleted"})). Nor does a
// removal: the columns it holds as they stand only keep it off another step.
bool signsOverContent(const Json& payload);

// An editor a member held open, saved over the row as it is stored now:
// `fresh` with each column whose value in `edited` differs from `opened` (the
// row as the editor opened it) taken from `edited`. A column the member left
// alone keeps what another device wrote meanwhile, and a column `edited` does
// not carry is left as `fresh` has it. A column the member changed that
// `fresh` also holds changed, to another value, is never written over: the
// save is refused with ChangedElsewhereRefused naming each such column. A
// column `table` declares a list of items (`col.items`) merges item by item,
// and is refused only for an item both sides changed (or a group of items
// nothing tells apart that both changed); a column declared the sum of a list
// (`col.sumOf`) is never compared, and is set from the merged items when the
// member changed the list. All three are the same
// row's wire form; read `fresh` inside the write's own check-and-retry
// (overFreshRow), so that every attempt merges over the row it checks. A row
// the editor opened live that `fresh` holds removed refuses the save as a
// clash of "deleted": a save never brings back a row another desk removed.
Json editedOver(const Json& edited, const Json& opened, Json fresh, const TableInfo* table = nullptr);

// What a member typed with a change the server refused (`refused`, as
// queued: its values, "changed_columns" and "changed_from"), kept over
// `stands` (the row as it stands now, wire form): each of `columns` the
// change names and sets to another value than its base takes her value where
// `stands` still holds that base; a list of items (`table`'s `col.items`)
// takes her items where the other writer left them alone. A column both
// changed stays as it stands. Answers `stands` with what was kept.
Json typedOver(const Json& refused, Json stands, std::initializer_list<const char*> columns,
               const TableInfo* table = nullptr);

// A save from an editor opened on a live row that another desk removed
// since: refused as changed elsewhere, the removal ("deleted") its clash.
[[noreturn]] void refuseAsRemovedElsewhere();

// The list column whose items `column` of `table` sums, or none.
const char* sumListOf(const TableInfo& table, const std::string& column);
// Sets in `row` (a wire form) each column `table` declares the sum of the
// list column `list` from the items `row` holds there; answers their keys.
std::vector<std::string> setSumsOf(Json& row, const std::string& list, const TableInfo& table);

}  // namespace qiv
