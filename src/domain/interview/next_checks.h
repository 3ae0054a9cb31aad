#pragma once

// The chair-checks book: what the next pre-visit interview can check with
// the patient after today's work (a question with a place in the mouth and
// an answer scale), which checks suit which work and a prescription, and the
// checks proposed at the end of a visit.

#include "domain/interview/catalog_file_info.h"
#include "domain/interview/interview_page.h"

#include <QString>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace qiv {

struct NextCheckOption {
  QString id;
  QString fa;
  QString en;
  bool operator==(const NextCheckOption&) const = default;
};

struct NextCheck {
  QString id;
  QString scale;
  bool tooth = false;  // about the teeth worked on
  QString labelFa;
  QString labelEn;
  QString askFa;  // "{where}" stands for the place
  QString askEn;
  QString hint;
  bool operator==(const NextCheck&) const = default;
};

struct CheckPick {
  NextCheck check;
  std::vector<int> teeth;  // ascending; empty for a check not about teeth
  bool operator==(const CheckPick&) const = default;
};

// One kind of work done today: its care group and teeth.
struct CheckWork {
  QString group;
  std::vector<int> teeth;
};

struct NextChecksBook {
  static constexpr int kMaxSuggested = 8;

  CatalogFileInfo file;
  std::vector<NextCheck> checks;
  std::map<QString, std::vector<NextCheckOption>> scales;
  std::map<QString, std::vector<QString>> groups;
  std::vector<QString> rx;
  QString whereFa;
  QString whereEn;
  QString moreFa;
  QString moreEn;

  // None for no text, broken JSON, another book or a structural error;
  // single malformed checks and options are skipped.
  static std::optional<NextChecksBook> tryParse(const std::optional<QString>& text);

  const NextCheck* check(const QString& id) const;
  // The check's question with "{where}" filled in.
  QString question(const NextCheck& check, bool fa, const std::vector<int>& teeth) const;
  // The places of the teeth ("your upper right front tooth"), or the book's
  // words without teeth.
  QString where(const std::vector<int>& teeth, bool fa) const;
  std::vector<InterviewOption> options(const NextCheck& check, bool fa) const;
  // Where an FDI tooth sits: upper or lower, right or left, front or back.
  static QString toothRegion(int tooth, bool fa);
  // The checks that suit today's work and a prescription, each once with
  // the union of its teeth, in order of first mention; none already asked.
  std::vector<CheckPick> suggestedChecks(bool rx, const std::set<QString>& asked,
                                         const std::vector<CheckWork>& work) const;
};

}  // namespace qiv
