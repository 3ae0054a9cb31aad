#pragma once

// The clinic-independent rulebook of the pre-visit interview, shipped with
// the app as JSON files: the health-form pages and option sets, the safety
// questions, the urgent warning words, the fixed texts, the assistant's
// topics, what answers are filed as, the sources it may cite, and two page
// books (visits nobody recorded, chair checks). Each file's head says
// whether a dentist signed it; interviews start only when all seven core
// files are signed.

#include "domain/interview/catalog_file_info.h"
#include "domain/interview/next_checks.h"
#include "domain/interview/urgency_traps.h"

#include <QString>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace qiv {

// A kind of planned procedure that calls for its own safety questions; the
// code of each is its name.
enum class ProcedureClass { every, anesthesia, prescription, radiograph, invasive, sedation };
template <>
struct EnumCodes<ProcedureClass> {
  using E = ProcedureClass;
  static constexpr std::string_view type = "ProcedureClass";
  static constexpr CodeEntry<E> entries[] = {
      QIV_CODE(every, "every"),           QIV_CODE(anesthesia, "anesthesia"), QIV_CODE(prescription, "prescription"),
      QIV_CODE(radiograph, "radiograph"), QIV_CODE(invasive, "invasive"),     QIV_CODE(sedation, "sedation")};
};

// A catalog that cannot be read: a file missing, not JSON, not an object of
// its own id, or a value of the wrong kind where the load reads it.
struct InterviewCatalogError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct SignedText {
  QString id;
  QString fa;
  QString en;
  bool operator==(const SignedText&) const = default;
};

// The since-last book: the texts of the page about visits nobody recorded.
struct PageBook {
  CatalogFileInfo info;
  std::map<QString, SignedText> texts;
  // None for no text, or anything but a readable book of id "since_last".
  static std::optional<PageBook> tryParse(const std::optional<QString>& raw);
  QString text(const QString& id, bool fa) const;
};

// A planned procedure, as the safety questions see it.
struct PlannedProcedure {
  std::optional<QString> category;
  QString code;
};

// A safety question's own urgency: the answer `when` (an option id, "yes"
// for a yes/no question) hits the trap rule `rule`, whatever words came with it.
struct AnswerTrap {
  QString question;
  QString when;
  QString rule;
  bool operator==(const AnswerTrap&) const = default;
};

// An object of exactly the keys "fa" and "en" becomes the text of the
// language; other objects and lists are localized member by member.
Json localizeCatalogJson(const Json& value, bool fa);

struct InterviewCatalog {
  static constexpr std::array<const char*, 7> kCoreFiles = {"base_form", "safety_core", "traps",     "texts",
                                                            "profiles",  "attrs",       "references"};
  static constexpr const char* kCoreFolder = "interview_catalog";
  static constexpr const char* kPagesFolder = "interview_pages";

  std::vector<CatalogFileInfo> files;  // the core files, in their order
  Json baseForm = Json::object();
  Json safetyCore = Json::object();
  std::vector<TrapRule> trapRules;
  // The safety questions (follow-ups included) whose answers decide urgency by themselves.
  std::vector<AnswerTrap> answerTraps;
  TrapNegation negation;
  std::set<QString> skipAttrs;
  std::map<QString, SignedText> texts;
  Json profiles = Json::object();
  std::optional<PageBook> sinceLast;
  std::optional<NextChecksBook> nextChecks;

  // `rawFiles` maps each core id to its text. Throws InterviewCatalogError.
  static InterviewCatalog parse(const std::map<QString, QString>& rawFiles, const std::optional<QString>& nextChecksRaw,
                                const std::optional<QString>& sinceLastRaw);

  // "" for an unknown id.
  QString text(const QString& id, bool fa) const;
  // The text as a patient at home reads it on the phone: its ".phone"
  // variant where the clinic's words would not fit ("tell the front desk",
  // "come in today"), else the text itself.
  QString phoneText(const QString& id, bool fa) const;
  bool allSigned() const;
  // Every core file usable: signed, or a draft this install uses as it ships.
  bool usable() const;
  // Each core file's tag, in order, joined with ",".
  QString versionTag() const;
  // The chair checks, only when their book is usable.
  std::optional<NextChecksBook> nextChecksFor() const;
  // Always `every`, then the classes the procedures' codes (else their
  // categories) name. Throws JsonShapeError for a table of the wrong kind.
  std::vector<ProcedureClass> classesFor(const std::vector<PlannedProcedure>& procedures) const;
  // A named option set, localized; "intake_conditions" is the intake's 17
  // conditions and an exclusive "none". Throws JsonShapeError for a set of
  // the wrong kind.
  std::vector<Json> optionSet(const QString& name, bool fa) const;
  // Each topic's title in the language, else its id.
  std::map<QString, QString> profileTitles(bool fa) const;
};

}  // namespace qiv
