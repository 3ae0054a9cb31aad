#pragma once

// What a signature or a completion covers, declared once per signed table:
// every column of the row a reader of the signed record sees, and for a
// record with lines of its own (a visit record's notes and rows), every
// column a reader of a line sees. A column is covered unless it is left out
// by name here; a column added to a table is therefore covered from its
// first day. The desk names the covered content its page showed (its bases,
// and a visit's lines digest, domain/wrapup/signed_lines.h) and the server
// judges a signing by the same list, whatever verb carries it.

#include <QString>
#include <string_view>
#include <vector>

namespace qiv {

// A table of lines of a signed record: its rows name the record by `link`.
struct SignedLineTable {
  const char* table;
  const char* link;
  // Besides the columns left out of every row (signedBookkeeping).
  std::vector<const char*> leftOut;

  bool covers(std::string_view column) const;
};

struct SignedTable {
  const char* table;
  // Besides the columns left out of every row (signedBookkeeping).
  std::vector<const char*> leftOut;
  std::vector<SignedLineTable> lines;

  bool covers(std::string_view column) const;
};

// The columns no reader reads as content of any signed row: its id, clinic,
// the server's stamp, whether it is taken off (a removal is judged on its
// own), and how a write lands ("changed_columns", "changed_from").
const std::vector<const char*>& signedBookkeeping();

// Every table a signature or completion freezes (the server's
// signsOrCompletes names the same).
const std::vector<SignedTable>& signedTables();
// The declaration of `table`, or none for a table nothing signs.
const SignedTable* signedTableOf(QStringView table);

}  // namespace qiv
