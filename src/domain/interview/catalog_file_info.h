#pragma once

// The head every interview catalog file and page book starts with. "Signed"
// is a dentist's approval mark in the data, not a cryptographic signature.

#include "core/utils/json.h"

#include <QString>
#include <optional>

namespace qiv {

// signedOff: approved by a dentist ("signed" is a C++ keyword).
enum class CatalogStatus { signedOff, draft };

// How this install takes a file no dentist approved: refused, the default
// (the start rules wait for a dentist's approval), or used as it ships, where
// the environment says so (the demo: the run command's QIV_UNREVIEWED_RULEBOOK).
enum class UnreviewedRulebook { refused, used };
void setUnreviewedRulebook(UnreviewedRulebook use);
UnreviewedRulebook unreviewedRulebook();

struct CatalogFileInfo {
  QString id;
  qint64 version = 0;
  CatalogStatus status = CatalogStatus::draft;
  std::optional<QString> signedBy;

  // Throws JsonShapeError when "version" is not a number or "signedAt" not text.
  static CatalogFileInfo fromJson(const Json& head);
  // "<id>@<version>", with "-draft" for a draft.
  QString tag() const;
  // Approved by a dentist, or a draft this install uses as it ships.
  bool usable() const;
  bool operator==(const CatalogFileInfo&) const = default;
};

}  // namespace qiv
