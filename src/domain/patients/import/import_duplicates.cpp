/*
 * Reduces a person to folded, comparable keys and looks those keys up among the people added
 * before. ImportKeys::of builds the keys in the same way for a stored patient and for a row,
 * leaving empty what is too short, malformed or a plain filler. ImportDuplicateIndex::add keeps
 * the reference once in refs_ and stores its position in the hash maps, where the first person
 * under a key stays. find then asks the maps from the national id down to the bare name, so people
 * have to be added in the order in which they should win.
 */
#include "domain/patients/import/import_duplicates.h"

#include "core/utils/digits.h"
#include "core/utils/search_text.h"
#include "domain/patients/file_numbers.h"
#include "domain/patients/import/import_cells.h"

#include <QSet>

namespace qiv::patient_import {
namespace {

// Tells whether at most two different digits occur; a and b hold the first two met, a null QChar
// meaning none yet. 5551555 passes with 5 and 1, 5551234 fails at the 2, and an empty view passes.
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

// Leading zeros are dropped first, so 0000000 leaves nothing and counts as a filler, as does
// 09999999999, while 09120000000 leaves the digits 9, 1, 2 and 0 and is kept.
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
template <typename Key, typename V>
void keepFirst(QHash<Key, V>& map, const Key& key, V value) {
  // operator[] inserts a missing key, so a grown map means the slot is new and may be filled,
  // without a separate lookup before the insert.
  const qsizetype before = map.size();
  auto& slot = map[key];
  if (map.size() != before) slot = std::move(value);
}

}  // namespace

QString nationalIdKeyFor(const std::optional<QString>& id, bool persianFirst) {
  QString digits = digitsOnly(id);
  // Puts back leading zeros that a number cell drops: 12345678 becomes 0012345678. Padding comes
  // before the filler tests, so 123456789 is caught as 0123456789.
  if (persianFirst && (digits.size() == 8 || digits.size() == 9)) digits = QString(10 - digits.size(), u'0') + digits;
  if (digits.size() < 8 || allSameDigit(digits) || digits == u"1234567890" || digits == u"0123456789") return {};
  if (persianFirst && !vozeNationalIdValid(digits)) return {};
  return digits;
}

QString phoneKeyFor(const std::optional<QString>& phone, bool persianFirst) {
  QString key = phoneKey(phone);
  // With the zero put back, both ways of writing the mobile give one key.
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

ImportKeys ImportKeys::of(const std::optional<QDate>& dateOfBirth, const std::optional<QString>& email,
                          const std::optional<QString>& fileNumber, const QString& firstName, bool persianFirst,
                          const QString& lastName, const std::optional<QString>& nationalId,
                          const std::optional<QString>& phone) {
  ImportKeys k;
  k.firstName = normalizeSearchText(stripTitles(cleanCell(firstName)));
  k.lastName = normalizeSearchText(cleanCell(lastName));
  k.fileNo = fileNumberKey(fileNumber);
  k.nid = nationalIdKeyFor(nationalId, persianFirst);
  k.phone = phoneKeyFor(phone, persianFirst);
  if (dateOfBirth) k.birthDay = dateOfBirth->toJulianDay();
  k.email = emailKeyFor(email);
  // The file number does not count here; find compares it separately before it accepts a bare
  // name.
  k.nameOnly = k.phone.isEmpty() && !dateOfBirth && k.email.isEmpty() && k.nid.isEmpty();
  return k;
}

void ImportDuplicateIndex::reserve(qsizetype people) {
  refs_.reserve(people);
  byNid_.reserve(people);
  byNameDob_.reserve(people);
  byNameEmail_.reserve(people);
  byPhoneFirst_.reserve(people);
  byPhone_.reserve(people);
  byName_.reserve(people);
  byFileNo_.reserve(people);
  fileNumberEntries_.reserve(people);
}

void ImportDuplicateIndex::add(const ImportKeys& keys, const MatchRef& ref) {
  const qsizetype at = refs_.size();
  refs_.append(ref);
  // Empty keys stay out of the maps, or people without a phone would match one another.
  if (!keys.nid.isEmpty()) keepFirst(byNid_, keys.nid, at);
  if (!keys.phone.isEmpty()) keepFirst(byPhone_, keys.phone, at);
  if (keys.hasName()) {
    const Name name{keys.firstName, keys.lastName};
    if (keys.birthDay) keepFirst(byNameDob_, {name, *keys.birthDay}, at);
    if (!keys.email.isEmpty()) keepFirst(byNameEmail_, {name, keys.email}, at);
    if (!keys.phone.isEmpty()) keepFirst(byPhoneFirst_, {keys.phone, keys.firstName}, at);
    keepFirst(byName_, name, NameEntry{keys.fileNo, at});
  }
  if (keys.fileNo) {
    const qsizetype entry = fileNumberEntries_.size();
    fileNumberEntries_.append({keys.firstName, keys.lastName, at, -1});
    const qsizetype before = byFileNo_.size();
    FileNumberChain& chain = byFileNo_[*keys.fileNo];
    if (byFileNo_.size() != before) {
      chain = {entry, entry};
    } else {
      // The new entry is linked behind the last one, so the chain keeps the order of adding:
      // entries 0, 4 and 7 are walked as 0, 4, 7 and end at -1.
      fileNumberEntries_[chain.last].next = entry;
      chain.last = entry;
    }
  }
}

std::optional<ImportMatch> ImportDuplicateIndex::find(const ImportKeys& keys) const {
  auto in = [&](const auto& map, const auto& key, PatientImportMatch kind) -> std::optional<ImportMatch> {
    const auto it = map.constFind(key);
    if (it == map.cend()) return std::nullopt;
    return ImportMatch{kind, refs_[*it]};
  };
  if (!keys.nid.isEmpty())
    if (auto m = in(byNid_, keys.nid, PatientImportMatch::nationalId)) return m;
  if (keys.fileNo) {
    const auto it = byFileNo_.constFind(*keys.fileNo);
    for (qsizetype e = it == byFileNo_.cend() ? -1 : it->first; e >= 0; e = fileNumberEntries_[e].next) {
      const FileNumberEntry& entry = fileNumberEntries_[e];
      // One equal name is enough beside an equal file number, so a changed surname still matches;
      // with neither equal the walk goes on to the next holder.
      if (entry.first == keys.firstName || entry.last == keys.lastName)
        return ImportMatch{PatientImportMatch::fileNumber, refs_[entry.ref]};
    }
  }
  if (!keys.hasName()) return std::nullopt;
  const Name name{keys.firstName, keys.lastName};
  if (keys.birthDay)
    if (auto m = in(byNameDob_, std::pair{name, *keys.birthDay}, PatientImportMatch::nameAndBirthday)) return m;
  if (!keys.email.isEmpty())
    if (auto m = in(byNameEmail_, std::pair{name, keys.email}, PatientImportMatch::nameAndEmail)) return m;
  if (!keys.phone.isEmpty())
    if (auto m = in(byPhoneFirst_, std::pair{keys.phone, keys.firstName}, PatientImportMatch::phoneAndFirstName))
      return m;
  // A bare name counts only when the person asked about has nothing else to compare, and two known
  // file numbers that differ, say 12 and 15, still keep them apart.
  if (keys.nameOnly) {
    const auto it = byName_.constFind(name);
    if (it != byName_.cend() && !(it->fileNo && keys.fileNo && *it->fileNo != *keys.fileNo))
      return ImportMatch{PatientImportMatch::nameOnly, refs_[it->ref]};
  }
  return std::nullopt;
}

// Unlike find, this ignores names, so it also reports a holder who is a different person.
std::optional<MatchRef> ImportDuplicateIndex::fileNumberHolder(const std::optional<QString>& fileNo) const {
  if (!fileNo) return std::nullopt;
  const auto it = byFileNo_.constFind(*fileNo);
  if (it == byFileNo_.cend()) return std::nullopt;
  return refs_[fileNumberEntries_[it->first].ref];
}

std::optional<MatchRef> ImportDuplicateIndex::phoneHolder(const QString& phone) const {
  if (phone.isEmpty()) return std::nullopt;
  const auto it = byPhone_.constFind(phone);
  if (it == byPhone_.cend()) return std::nullopt;
  return refs_[*it];
}

}  // namespace qiv::patient_import
