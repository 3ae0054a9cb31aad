#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace qiv {

class ClinicMemberRepository;
class ProviderRepository;
struct ClinicMember;
struct PerioExam;

// Who charted a perio exam, as the perio page and the clinical notes name
// them: each member by the name of their linked provider, else by their own
// display name, keyed by user id. Built once and only read afterwards.
class PerioExaminers {
 public:
  // The clinic's members and providers as this device holds them; empty
  // (and logged) when either cannot be read. Never fails.
  static QCoro::Task<PerioExaminers> load(ClinicMemberRepository* members, ProviderRepository* providers);
  // A later member of the same user replaces an earlier one; a member with no name is left out.
  static PerioExaminers from(const QList<ClinicMember>& members, const QHash<QString, QString>& providerNames);

  // The exam's author's name (`createdBy`, never the examiner id); none when unknown.
  std::optional<QString> of(const PerioExam& exam) const;
  const QHash<QString, QString>& names() const { return names_; }

  friend bool operator==(const PerioExaminers&, const PerioExaminers&) = default;

 private:
  QHash<QString, QString> names_;
};

}  // namespace qiv
