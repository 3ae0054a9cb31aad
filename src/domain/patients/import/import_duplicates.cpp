#include "domain/patients/import/import_duplicates.h"

#include "core/utils/digits.h"
#include "core/utils/search_text.h"
#include "domain/patients/file_numbers.h"
#include "domain/patients/import/import_cells.h"

#include <QSet>

namespace qiv::patient_import {
namespace {

constexpr QChar kJoin(u'\u0001');

bool usesAtMostTwoDigits(QStringView digits) {
  QChar a, b;
  for (QChar c : digits) {
    if (a.isNull() || c == a) {
      a = c;
    } else if (b.isNull() || c == b) {
      b = c;
    } else {
      return false;
    }
  }
  return true;
}

bool isPlaceholderPhone(QStringView digits) {
  qsizetype lead = 0;
  while (lead < digits.size() && digits[lead] == u'0') ++lead;
  const QStringView rest = digits.sliced(lead);
  return usesAtMostTwoDigits(rest) || rest == u"123456789" || rest == u"1234567890";
}

bool allSameDigit(QStringView digits) {
  for (QChar c : digits)
    if (c != digits.front()) return false;
  return true;
}

// The first person added under a key keeps it.
template <typename V>
void keepFirst(QHash<QString, V>& map, const QString& key, V value) {
  if (key.isEmpty()) return;
  const qsizetype before = map.size();
  auto& slot = map[key];
  if (map.size() != before) slot = std::move(value);
}

}  // namespace

QString nationalIdKeyFor(const std::optional<QString>& id, bool persianFirst) {
  QString digits = digitsOnly(id);
  if (persianFirst && (digits.size() == 8 || digits.size() == 9)) digits = QString(10 - digits.size(), u'0') + digits;
  if (digits.size() < 8 || allSameDigit(digits) || digits == u"1234567890" || digits == u"0123456789") return {};
  if (persianFirst && !vozeNationalIdValid(digits)) return {};
  return digits;
}

QString phoneKeyFor(const std::optional<QString>& phone, bool persianFirst) {
  QString key = phoneKey(phone);
  if (persianFirst && isVozeMobileWithoutZero(key)) key.prepend(u'0');
  if (key.size() < 7 || isPlaceholderPhone(key)) return {};
  return key;
}

QString emailKeyFor(const std::optional<QString>& email) {
  if (!email) return {};
  const QString address = email->trimmed().toLower();
  const qsizetype at = address.indexOf(u'@');
  if (at <= 0 || address.indexOf(u'@', at + 1) >= 0 || at == address.size() - 1) return {};
  for (QChar c : address)
    if (c.isSpace()) return {};
  if (!QStringView(address).sliced(at + 1).contains(u'.')) return {};
  return address;
}

ImportKeys ImportKeys::of(const std::optional<DateTime>& dateOfBirth, const std::optional<QString>& email,
                          const std::optional<QString>& fileNumber, const QString& firstName, bool persianFirst,
                          const QString& lastName, const std::optional<QString>& nationalId,
                          const std::optional<QString>& phone) {
  ImportKeys k;
  k.firstName = normalizeSearchText(stripTitles(cleanCell(firstName)));
  k.lastName = normalizeSearchText(cleanCell(lastName));
  k.fileNo = fileNumberKey(fileNumber);
  if (!k.firstName.isEmpty()) k.name = k.firstName + kJoin + k.lastName;
  k.nid = nationalIdKeyFor(nationalId, persianFirst);
  const QString phoneKey = phoneKeyFor(phone, persianFirst);
  if (!phoneKey.isEmpty() && !k.firstName.isEmpty()) k.phoneFirst = phoneKey + kJoin + k.firstName;
  if (!k.name.isEmpty() && dateOfBirth)
    k.nameDob = k.name + kJoin + QString::number(dateOfBirth->year()) + u'-' + QString::number(dateOfBirth->month()) +
                u'-' + QString::number(dateOfBirth->day());
  const QString emailKey = emailKeyFor(email);
  if (!k.name.isEmpty() && !emailKey.isEmpty()) k.nameEmail = k.name + kJoin + emailKey;
  k.nameOnly = phoneKey.isEmpty() && !dateOfBirth && emailKey.isEmpty() && k.nid.isEmpty();
  return k;
}

void ImportDuplicateIndex::reserve(qsizetype people) {
  refs_.reserve(people);
  byNid_.reserve(people);
  byNameDob_.reserve(people);
  byPhoneFirst_.reserve(people);
  byName_.reserve(people);
  byFileNo_.reserve(people);
}

void ImportDuplicateIndex::add(const ImportKeys& keys, const MatchRef& ref) {
  const qsizetype at = refs_.size();
  refs_.append(ref);
  keepFirst(byNid_, keys.nid, at);
  keepFirst(byNameDob_, keys.nameDob, at);
  keepFirst(byNameEmail_, keys.nameEmail, at);
  keepFirst(byPhoneFirst_, keys.phoneFirst, at);
  keepFirst(byName_, keys.name, NameEntry{keys.fileNo, at});
  if (keys.fileNo) byFileNo_[*keys.fileNo].append({keys.firstName, keys.lastName, at});
}

std::optional<ImportMatch> ImportDuplicateIndex::find(const ImportKeys& keys) const {
  auto in = [&](const QHash<QString, qsizetype>& map, const QString& key,
                PatientImportMatch kind) -> std::optional<ImportMatch> {
    if (key.isEmpty()) return std::nullopt;
    const auto it = map.constFind(key);
    if (it == map.cend()) return std::nullopt;
    return ImportMatch{kind, refs_[*it]};
  };
  if (auto m = in(byNid_, keys.nid, PatientImportMatch::nationalId)) return m;
  if (keys.fileNo) {
    const auto it = byFileNo_.constFind(*keys.fileNo);
    if (it != byFileNo_.cend())
      for (const FileNumberEntry& e : *it)
        if (e.first == keys.firstName || e.last == keys.lastName)
          return ImportMatch{PatientImportMatch::fileNumber, refs_[e.ref]};
  }
  if (auto m = in(byNameDob_, keys.nameDob, PatientImportMatch::nameAndBirthday)) return m;
  if (auto m = in(byNameEmail_, keys.nameEmail, PatientImportMatch::nameAndEmail)) return m;
  if (auto m = in(byPhoneFirst_, keys.phoneFirst, PatientImportMatch::phoneAndFirstName)) return m;
  if (keys.nameOnly && !keys.name.isEmpty()) {
    const auto it = byName_.constFind(keys.name);
    if (it != byName_.cend() && !(it->fileNo && keys.fileNo && *it->fileNo != *keys.fileNo))
      return ImportMatch{PatientImportMatch::nameOnly, refs_[it->ref]};
  }
  return std::nullopt;
}

std::optional<MatchRef> ImportDuplicateIndex::fileNumberHolder(const std::optional<QString>& fileNo) const {
  if (!fileNo) return std::nullopt;
  const auto it = byFileNo_.constFind(*fileNo);
  if (it == byFileNo_.cend() || it->isEmpty()) return std::nullopt;
  return refs_[it->front().ref];
}

}  // namespace qiv::patient_import
