#pragma once

#include "core/utils/code_enum.h"
#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

enum class EntrySection { entry, steps, asks, care, followUps };
enum class EntrySource { doctorSaid, doctorAnswer, doctorManual, template_, record, wrapupAi, dentalAi };
enum class AddendumKind { none, correction, voided, late };
enum class SubjectType { none, tooth, site, mouth, patient };
enum class SubjectSide { none, left, right, both, midline };
enum class ProblemStatus { active, monitoring, resolved };

template <>
struct EnumCodes<EntrySection> {
  using E = EntrySection;
  static constexpr std::string_view type = "EntrySection";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(entry, "entry"), QIV_CODE(steps, "steps"), QIV_CODE(asks, "asks"),
                                             QIV_CODE(care, "care"), QIV_CODE(followUps, "follow_ups")};
  static constexpr E fallback = E::entry;
};
template <>
struct EnumCodes<EntrySource> {
  using E = EntrySource;
  static constexpr std::string_view type = "EntrySource";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(doctorSaid, "doctor_said"),
                                             QIV_CODE(doctorAnswer, "doctor_answer"),
                                             QIV_CODE(doctorManual, "doctor_manual"),
                                             QIV_CODE_NAMED(template_, "template", "template"),
                                             QIV_CODE(record, "record"),
                                             QIV_CODE(wrapupAi, "wrapup_ai"),
                                             QIV_CODE(dentalAi, "dental_ai")};
  static constexpr E fallback = E::doctorManual;
};
// The none members are written as the empty text, the columns' default.
template <>
struct EnumCodes<AddendumKind> {
  using E = AddendumKind;
  static constexpr std::string_view type = "AddendumKind";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(none, ""), QIV_CODE(correction, "correction"),
                                             QIV_CODE(voided, "voided"), QIV_CODE(late, "late")};
  static constexpr E fallback = E::none;
};
template <>
struct EnumCodes<SubjectType> {
  using E = SubjectType;
  static constexpr std::string_view type = "SubjectType";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(none, ""), QIV_CODE(tooth, "tooth"), QIV_CODE(site, "site"),
                                             QIV_CODE(mouth, "mouth"), QIV_CODE(patient, "patient")};
  static constexpr E fallback = E::none;
};
template <>
struct EnumCodes<SubjectSide> {
  using E = SubjectSide;
  static constexpr std::string_view type = "SubjectSide";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(none, ""), QIV_CODE(left, "left"), QIV_CODE(right, "right"),
                                             QIV_CODE(both, "both"), QIV_CODE(midline, "midline")};
  static constexpr E fallback = E::none;
};
template <>
struct EnumCodes<ProblemStatus> {
  using E = ProblemStatus;
  static constexpr std::string_view type = "ProblemStatus";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(active, "active"), QIV_CODE(monitoring, "monitoring"),
                                             QIV_CODE(resolved, "resolved")};
  static constexpr E fallback = E::active;
};
// How the wrap-up screens name a problem status.
QString problemStatusLabel(ProblemStatus status, bool persian);

// What a clinical entry or problem is about: a tooth set, a site, the mouth
// or the whole patient. Spread over four columns in a row.
struct ClinicalSubject {
  SubjectType type = SubjectType::none;
  QList<int> teeth;  // two-digit FDI numbers, no duplicates, in order
  QString site;
  SubjectSide side = SubjectSide::none;

  // Anything but an object gives the empty subject; a non-text "type",
  // "site" or "side" throws JsonShapeError for the enclosing decoder.
  static ClinicalSubject fromJson(const Json& value);
  Json toJson() const;
  // From a JSON text (also one held in a JSON string) or an already decoded
  // array; invalid teeth and repeats are dropped.
  static QList<int> decodeTeeth(const Json& value);
  static QList<int> decodeTeeth(const QString& text);
  static QString encodeTeeth(const QList<int>& teeth);

  friend bool operator==(const ClinicalSubject&, const ClinicalSubject&) = default;
};
size_t qHash(const ClinicalSubject& subject, size_t seed = 0);

// Whether a number names a permanent (11-48) or primary (51-85) tooth.
bool isFdiTooth(qint64 number);

struct EntryAttr {
  QString k;
  QString v;

  Json toJson() const;
  static QList<EntryAttr> decodeList(const Json& value);
  static QList<EntryAttr> decodeList(const QString& text);
  static QString encodeList(const QList<EntryAttr>& list);

  friend bool operator==(const EntryAttr&, const EntryAttr&) = default;
};

// `links_json` and `cites_json`: the non-empty texts of a JSON array.
QList<QString> decodeStringList(const QString& text);
QString encodeStringList(const QList<QString>& list);

struct ClinicalEntry {
  QString id;
  QString patientId;
  QString recordId;
  std::optional<QString> problemId;
  std::optional<QString> runId;
  EntrySection section = EntrySection::entry;
  QString kind;
  QString attr;
  QString polarity;
  ClinicalSubject subject;
  QString text;
  QString quote;
  QString certainty;
  QString progress;
  QList<EntryAttr> attrs;
  QString about;
  QList<QString> links;
  QList<QString> cites;
  QString why;
  int inDays = 0;
  int ord = 0;
  EntrySource source = EntrySource::doctorManual;
  QString status = QStringLiteral("confirmed");
  bool edited = false;
  std::optional<QString> addendumOf;
  AddendumKind addendumKind = AddendumKind::none;
  std::optional<QString> createdBy;
  DateTime createdAt;
  DateTime updatedAt;
  bool deleted = false;

  bool isConfirmed() const { return status == u"confirmed"; }
  // The rest of the first link that starts with the prefix ("plan:" -> plan line id).
  std::optional<QString> linked(QStringView prefix) const;
  // The value of the first attribute with the key, or the empty text.
  QString attrValue(QStringView key) const;

  friend bool operator==(const ClinicalEntry&, const ClinicalEntry&) = default;
};

struct ClinicalProblem {
  QString id;
  QString patientId;
  QString title;
  ClinicalSubject subject;
  ProblemStatus status = ProblemStatus::active;
  std::optional<DateTime> resolvedAt;
  std::optional<QString> openedRecordId;
  std::optional<QString> lastRecordId;
  QList<QString> links;
  std::optional<QString> createdBy;
  DateTime createdAt;
  DateTime updatedAt;

  friend bool operator==(const ClinicalProblem&, const ClinicalProblem&) = default;
};

}  // namespace qiv
