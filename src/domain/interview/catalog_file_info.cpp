/*
 * Reads the head of a catalog file and decides whether this install may use the file. Approval
 * needs two marks in the data, and a draft passes only while the process-wide switch allows it.
 */
#include "domain/interview/catalog_file_info.h"

#include "domain/interview/interview_page.h"

#include <atomic>

namespace qiv {

namespace {
// Atomic, so one thread may set it while others read it.
std::atomic<UnreviewedRulebook> gUnreviewed{UnreviewedRulebook::refused};
}  // namespace

void setUnreviewedRulebook(UnreviewedRulebook use) { gUnreviewed = use; }
UnreviewedRulebook unreviewedRulebook() { return gUnreviewed; }

bool CatalogFileInfo::usable() const {
  return status == CatalogStatus::signedOff || unreviewedRulebook() == UnreviewedRulebook::used;
}

CatalogFileInfo CatalogFileInfo::fromJson(const Json& head) {
  CatalogFileInfo info;
  info.id = jsonTextForm(head, "id");
  if (head.is_object()) {
    if (const auto v = head.find("version"); v != head.end() && !v->is_null()) {
      if (!v->is_number()) throw JsonShapeError{};
      const auto whole = jsonNumberAsInt(*v);
      if (!whole) throw JsonShapeError{};
      info.version = *whole;
    }
    // A signer's mark counts even when empty; null or absent does not.
    if (const auto by = head.find("signedBy"); by != head.end() && !by->is_null()) info.signedBy = jsonTextForm(&*by);
  }
  // Only checks the kind of value; the date itself is not kept.
  shapeText(head, "signedAt");
  const auto status = head.is_object() ? head.find("status") : head.end();
  const bool markedSigned = head.is_object() && status != head.end() && status->is_string() &&
                            status->get_ref<const std::string&>() == "signed";
  // "signed" without a signer stays a draft, and so does a signer beside another status. Version 3
  // of "core" is then tagged "core@3-draft".
  info.status = markedSigned && info.signedBy ? CatalogStatus::signedOff : CatalogStatus::draft;
  return info;
}

QString CatalogFileInfo::tag() const {
  return id + u'@' + QString::number(version) + (status == CatalogStatus::draft ? QStringLiteral("-draft") : QString());
}

}  // namespace qiv
