#include "domain/entities/signed_content.h"

#include <algorithm>

namespace qiv {
namespace {

bool named(const std::vector<const char*>& columns, std::string_view column) {
  return std::any_of(columns.begin(), columns.end(), [column](const char* c) { return column == c; });
}

const std::vector<SignedTable>& declared() {
  static const std::vector<SignedTable> tables = {
      {"visit_records",
       {
           // The signing's own marks: that it is signed, when, by whom (the
           // server's), and whether it came late after the visit.
           "status",
           "signed_at",
           "signed_by",
           "late",
           // The count of its rows, which a device recounts after the
           // signature when it gives up a row's upload.
           "entry_count",
           // Who made the draft and when (the server keeps its author).
           "created_by",
           "created_at",
       },
       {{"visit_notes",
         "record_id",
         {
             // Whether its writer may sign visits: the server's, read from its
             // author's rights at its first write (the author is covered).
             "by_signer",
             "created_at",
         }},
        {"clinical_entries", "record_id", {"created_at"}}}},
      {"prescriptions",
       {
           // The signing's own marks: that it is signed, when, and by whom (the server's).
           "status",
           "signed_at",
           "signed_by",
           "created_by",
           // The photos of the paper script, taken and added after it is signed.
           "images_json",
       },
       {}},
      {"consents",
       {
           "status",
           "signed_at",
           // Who signed is the signature's own; the picture's link follows its upload.
           "signer_name",
           "signature_url",
           "created_by",
           "created_at",
       },
       {}},
      {"form_submissions",
       {
           "status",
           "signed_at",
           "signer_name",
           "signer_relation",
           "signature_url",
           // The language the signature was given in.
           "signed_locale",
           "created_by",
           "created_at",
       },
       {}},
      {"intake_forms",
       {
           "status",
           "signed_at",
           "signer_name",
           "signature_url",
           "created_by",
           "created_at",
       },
       {}},
      {"treatment_plan_items",
       {
           // The completion's own marks: that the work is done, when, by whom
           // (the server's), and when an earlier completion was undone.
           "status",
           "completed_at",
           "completed_by",
           "undone_at",
       },
       {}},
      {"insurance_claims",
       {
           // A claim moves past its draft by its status; "left_draft" is this
           // device's own mark of it and never travels.
           "status",
           "left_draft",
       },
       {}},
  };
  return tables;
}

}  // namespace

const std::vector<const char*>& signedBookkeeping() {
  static const std::vector<const char*> columns = {"id",      "clinic_id",       "updated_at",
                                                   "deleted", "changed_columns", "changed_from"};
  return columns;
}

bool SignedLineTable::covers(std::string_view column) const {
  return column != link && !named(signedBookkeeping(), column) && !named(leftOut, column);
}

bool SignedTable::covers(std::string_view column) const {
  return !named(signedBookkeeping(), column) && !named(leftOut, column);
}

const std::vector<SignedTable>& signedTables() { return declared(); }

const SignedTable* signedTableOf(QStringView table) {
  for (const SignedTable& t : declared())
    if (table == QLatin1String(t.table)) return &t;
  return nullptr;
}

}  // namespace qiv
