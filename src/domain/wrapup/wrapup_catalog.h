#pragma once

#include "core/utils/json.h"
#include "domain/procedures/procedure_category.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

namespace qiv {

struct NextChecksBook;

struct WrapupLabel {
  QString id;
  QString fa;
  QString en;
  QString text(bool inFa) const { return inFa ? fa : en; }
  friend bool operator==(const WrapupLabel&, const WrapupLabel&) = default;
};

struct WrapupQuickDef : WrapupLabel {
  QString buildsFa;
  QString buildsEn;
  QString detailFa;
  QString detailEn;
  friend bool operator==(const WrapupQuickDef&, const WrapupQuickDef&) = default;
};

struct WrapupReason : WrapupLabel {
  bool narrativeOnly = false;
  friend bool operator==(const WrapupReason&, const WrapupReason&) = default;
};

struct WrapupDiagnosis : WrapupLabel {
  QString chart;  // the chart condition a diagnosis writes on its teeth, "" for none
  friend bool operator==(const WrapupDiagnosis&, const WrapupDiagnosis&) = default;
};

struct WrapupTopic {
  QString id;
  QString fa;
  QString en;
  QString openerFa;
  QString openerEn;
  friend bool operator==(const WrapupTopic&, const WrapupTopic&) = default;
};

struct WrapupProfile {
  QString id;
  QString titleFa;
  QString titleEn;
  QString hintFa;
  QString hintEn;
  QList<WrapupTopic> topics;
  QList<QString> quick;  // quick-outcome ids offered, in order
  friend bool operator==(const WrapupProfile&, const WrapupProfile&) = default;
};

struct WrapupCareLine {
  QString id;
  QString kind;  // "instruction", "expectation", or a reason to call
  QString fa;
  QString en;
  QString text(bool inFa) const { return inFa ? fa : en; }
  friend bool operator==(const WrapupCareLine&, const WrapupCareLine&) = default;
};

struct WrapupCareGroup {
  QString id;
  QList<QString> codes;
  QList<QString> categories;
  QString titleFa;
  QString titleEn;
  bool consent = false;  // its procedures call for a signed consent
  bool result = false;   // a sample result is chased after them
  QList<WrapupCareLine> lines;
  friend bool operator==(const WrapupCareGroup&, const WrapupCareGroup&) = default;
};

// A catalog file that cannot be read as one: the load fails and is tried
// again by the next caller.
class WrapupCatalogError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The clinic-independent vocabulary of the wrap-up, from its four files.
// Lists keyed by id keep the file's order; a repeated id keeps its first
// place and its last content. The empty catalog is what screens show until
// the load completes.
struct WrapupCatalog {
  static constexpr const char* kFiles[] = {"care", "language", "profiles", "vocabulary"};

  QString version;  // "care2.language1.profiles3.vocabulary1"
  bool allSigned = false;
  std::set<QString> signedFiles;
  QList<WrapupProfile> profiles;
  QList<WrapupQuickDef> quickOutcomes;
  QList<WrapupReason> notDoneReasons;
  QList<WrapupLabel> betweenSources;
  QList<WrapupCareGroup> careGroups;
  QList<WrapupLabel> kinds;
  QList<WrapupLabel> attrKeys;
  QList<WrapupLabel> sites;
  QList<WrapupDiagnosis> diagnoses;
  QList<WrapupLabel> tests;
  // The interview's chair-check book, read with the catalog; none when its
  // file is missing or cannot be read, which never fails the catalog.
  std::shared_ptr<const NextChecksBook> nextChecks;

  // The profile, else "other", else none.
  const WrapupProfile* profile(const QString& id) const;
  const WrapupQuickDef* quickOutcome(const QString& id) const;
  const WrapupDiagnosis* diagnosis(const QString& id) const;
  // The first group naming the code, else the first naming the category.
  const WrapupCareGroup* groupFor(const QString& code, const std::optional<ProcedureCategory>& category) const;
  // Care lines are given to patients only from a care file a dentist signed
  // off, or from the draft as it ships where this install takes the
  // unreviewed rulebook (the demo).
  bool careUsableInRelease() const;

  // From the decoded files by name; a list of texts that is not a list
  // throws WrapupCatalogError.
  static WrapupCatalog fromJson(const QList<std::pair<QString, Json>>& files);
  // From the files' texts by name; each must be a JSON object.
  static WrapupCatalog parse(const QList<std::pair<QString, QString>>& texts);

  friend bool operator==(const WrapupCatalog&, const WrapupCatalog&) = default;
};

// The care sheet's group of a care line's kind: "warning_sign" for a reason
// to call the clinic (the catalog's "call" too), "expectation", else
// "instruction", so that no line the note files is left off the sheet.
QString careSheetKind(const QString& kind);
// The care sheet's heading of a care line's kind.
QString careLineHeading(const QString& kind, bool fa);

}  // namespace qiv
