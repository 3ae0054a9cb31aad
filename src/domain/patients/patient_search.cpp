#include "domain/patients/patient_search.h"

#include "core/utils/command_matcher.h"
#include "core/utils/digits.h"
#include "core/utils/search_text.h"
#include "core/utils/text_helpers.h"

#include <QRegularExpression>
#include <algorithm>

namespace qiv {
namespace {

// Only "+", digits, blanks, "-", "(", ")" and ".".
bool isPhoneShaped(QStringView text) {
  for (QChar c : text) {
    const bool ok =
        (c >= u'0' && c <= u'9') || c == u'+' || c.isSpace() || c == u'-' || c == u'(' || c == u')' || c == u'.';
    if (!ok) return false;
  }
  return true;
}

QStringList phoneForms(const std::optional<QString>& phone) {
  const QString digits = digitsOnly(phone);
  if (digits.isEmpty()) return {};
  QStringList forms{digits};
  const QString key = phoneKey(phone);
  forms.append(key);
  if (key.startsWith(u'0')) forms.append(QStringLiteral("98") + key.mid(1));
  return forms;
}

bool anyContains(const QString* texts, qsizetype count, const QString& part) {
  for (qsizetype i = 0; i < count; ++i)
    if (texts[i].contains(part)) return true;
  return false;
}

bool anyContains(const QStringList& texts, const QString& part) {
  for (const QString& t : texts)
    if (t.contains(part)) return true;
  return false;
}

// Joined without a copy: whether `a` followed by `b` equals, or starts with, `q`.
bool joinedEquals(QStringView a, QStringView b, QStringView q) {
  return q.size() == a.size() + b.size() && q.startsWith(a) && q.mid(a.size()) == b;
}
bool joinedStartsWith(QStringView a, QStringView b, QStringView q) {
  if (q.size() <= a.size()) return a.startsWith(q);
  return q.startsWith(a) && b.startsWith(q.mid(a.size()));
}

bool isAsciiDigits(QStringView text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

PatientSearchKeys PatientSearchKeys::of(const Patient& patient) {
  PatientSearchKeys k;
  k.names[0] = normalizeSearchText(patient.firstName);
  k.names[1] = normalizeSearchText(patient.lastName);
  k.names[2] = normalizeSearchText(patient.preferredName.value_or(QString()));
  k.phones = phoneForms(patient.phoneNumber);
  k.nationalIdDigits = digitsOnly(patient.nationalId);
  k.fileKeys = fileNumberSearchKeys(patient.fileNumber);
  return k;
}

PatientQuery PatientQuery::parse(const QString& raw) {
  PatientQuery q;
  q.text = latinDigits(raw).trimmed();
  if (!q.text.isEmpty() && isPhoneShaped(q.text)) {
    const QString digits = digitsOnly(q.text);
    if (digits.size() >= 3)
      q.phone = Phone{digits, digits.startsWith(QStringLiteral("00")) ? digits.mid(2) : phoneKey(q.text)};
  }
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  for (const QString& part : q.text.split(blanks, Qt::SkipEmptyParts)) {
    QString folded = normalizeSearchText(part);
    if (folded.isEmpty()) continue;
    FileNumberQuery fileNumber = FileNumberQuery::of(folded);
    q.words.push_back({std::move(folded), digitsOnly(part), std::move(fileNumber)});
  }
  q.matchAll = q.text.isEmpty() || (!q.phone && q.words.empty());
  if (q.phone) q.fileNumber = FileNumberQuery::of(q.text);
  return q;
}

bool PatientQuery::matches(const PatientSearchKeys& k) const {
  if (matchAll) return true;
  if (phone) {
    if (fileNumber.finds(k.fileKeys)) return true;
    if (anyContains(k.phones, phone->digits) || anyContains(k.phones, phone->key)) return true;
    if (k.nationalIdDigits.contains(phone->digits)) return true;
    return anyContains(k.names, 3, phone->digits);
  }
  for (const Word& w : words) {
    if (anyContains(k.names, 3, w.folded)) continue;
    if (w.fileNumber.finds(k.fileKeys)) continue;
    if (w.digits.size() < 3) return false;
    if (anyContains(k.phones, w.digits) || k.nationalIdDigits.contains(w.digits)) continue;
    return false;
  }
  return true;
}

const PatientQuery& PatientSearch::parsed(const QString& raw) {
  // One entry: every call of one keystroke asks for the same text.
  static QString lastRaw;
  static std::optional<PatientQuery> last;
  if (!last || raw != lastRaw || raw.isNull() != lastRaw.isNull()) {
    last = PatientQuery::parse(raw);
    lastRaw = raw;
  }
  return *last;
}

bool PatientSearch::matches(const Patient& patient, const QString& query) {
  const PatientQuery& q = parsed(query);
  return q.matchAll || q.matches(PatientSearchKeys::of(patient));
}

QList<Patient> PatientSearch::filter(const QList<Patient>& patients, const QString& query) {
  const PatientQuery q = parsed(query);
  if (q.matchAll) return patients;
  QList<Patient> out;
  for (const Patient& p : patients)
    if (q.matches(PatientSearchKeys::of(p))) out.append(p);
  return out;
}

PickRank::PickRank(const QString& query)
    : fileKey_(fileNumberKey(query)), folded_(normalizeSearchText(latinDigits(query))) {
  fileKeyIsDigits_ = fileKey_ && isAsciiDigits(*fileKey_);
}

int PickRank::tierOf(const Patient& p) const {
  PatientSearchKeys keys;
  if (fileKey_) keys.fileKeys = fileNumberSearchKeys(p.fileNumber);
  if (!folded_.isEmpty()) {
    keys.names[0] = normalizeSearchText(p.firstName);
    keys.names[1] = normalizeSearchText(p.lastName);
    keys.names[2] = p.preferredName ? normalizeSearchText(*p.preferredName) : QString();
  }
  return tierOf(p, keys);
}

int PickRank::tierOf(const Patient& p, const PatientSearchKeys& keys) const {
  // A number of plain digits has a key of digits: it cannot be another key.
  if (fileKey_ && keys.fileKeys && !keys.fileKeys->key.isEmpty() && keys.fileKeys->key == *fileKey_ &&
      (fileKeyIsDigits_ || !isAsciiDigits(*p.fileNumber)))
    return 0;
  if (folded_.isEmpty()) return 3;
  // The folding keeps no spaces, so each name folded apart and joined is the
  // joined name folded, and "first last" or "last first" as typed equals it.
  const QString& first = keys.names[0];
  const QString& last = keys.names[1];
  const QString& preferred = keys.names[2];
  if (joinedEquals(first, last, folded_) || joinedEquals(last, first, folded_) || first == folded_ || last == folded_ ||
      (!preferred.isEmpty() && preferred == folded_))
    return 1;
  // A name that starts with the query also starts its joined key.
  if (joinedStartsWith(first, last, folded_) || joinedStartsWith(last, first, folded_) ||
      (!preferred.isEmpty() && preferred.startsWith(folded_)))
    return 2;
  return 3;
}

namespace {

bool isListed(const Patient& p) { return p.status == QLatin1String("active") || p.status == QLatin1String("inactive"); }

// Collects the first `limit` of each (tier, listed) group as matches come in
// the order read, and counts the matches not archived.
class PickGroups {
 public:
  explicit PickGroups(qsizetype limit) : limit_(limit) {}

  // `tier` is asked only while some group still takes rows: past that point
  // a match is only counted.
  template <typename Tier>
  void add(const Patient& p, const Tier& tier) {
    if (p.status != QLatin1String("archived")) ++notArchived_;
    if (full_ >= kGroups) return;
    auto& group = groups_[2 * tier() + (isListed(p) ? 0 : 1)];
    if (qsizetype(group.size()) < limit_) {
      group.push_back(&p);
      if (qsizetype(group.size()) == limit_) ++full_;
    }
  }

  // The groups of matches read after this slice's, kept behind its own.
  void append(const PickGroups& later) {
    notArchived_ += later.notArchived_;
    for (int g = 0; g < kGroups; ++g)
      for (const Patient* p : later.groups_[g])
        if (qsizetype(groups_[g].size()) < limit_) groups_[g].push_back(p);
  }

  PatientPick page() const {
    PatientPick out;
    out.notArchived = notArchived_;
    for (const auto& group : groups_)
      for (const Patient* p : group)
        if (out.rows.size() < limit_) out.rows.append(*p);
    return out;
  }

 private:
  static constexpr int kGroups = 2 * PickRank::kTiers;
  qsizetype limit_;
  int full_ = 0;
  qsizetype notArchived_ = 0;
  std::vector<const Patient*> groups_[kGroups];
};

}  // namespace

PatientPick PatientPick::of(const QList<Patient>& matches, const QString& query, qsizetype limit) {
  const PickRank rank(query);
  PickGroups groups(limit);
  for (const Patient& p : matches) groups.add(p, [&] { return rank.tierOf(p); });
  return groups.page();
}

QList<Patient> PatientSearch::rankForPick(const QList<Patient>& patients, const QString& query, qsizetype limit) {
  const PickRank rank(query);
  // Each patient's tier once; the tiers in order, each in the given order.
  std::vector<qsizetype> tiers[PickRank::kTiers];
  for (qsizetype i = 0; i < patients.size(); ++i) tiers[rank.tierOf(patients[i])].push_back(i);
  const qsizetype count = limit < 0 ? patients.size() : std::min(limit, patients.size());
  QList<Patient> out;
  out.reserve(count);
  for (const auto& tier : tiers)
    for (const qsizetype i : tier) {
      if (out.size() == count) return out;
      out.append(patients[i]);
    }
  return out;
}

PatientRoster::PatientRoster(QList<Patient> patients) : patients_(std::move(patients)) {
  keys_.resize(size_t(patients_.size()));
  // Folding is the whole cost of a roster; large ones fold side by side. The
  // rows are read through a const list: a shared one detached on each thread
  // at once would free the copies the others read.
  const QList<Patient>& rows = patients_;
  CommandMatcher::forEachSlice(patients_.size(), [this, &rows](qsizetype from, qsizetype to) {
    for (qsizetype i = from; i < to; ++i) keys_[size_t(i)] = PatientSearchKeys::of(rows[i]);
  });
}

QList<Patient> PatientRoster::search(const QString& query, qsizetype limit) const {
  const PatientQuery q = PatientSearch::parsed(query);
  if (q.matchAll) return limit < 0 ? patients_ : patients_.first(std::min(limit, patients_.size()));
  QList<Patient> out;
  for (qsizetype i = 0; i < patients_.size(); ++i) {
    if (limit >= 0 && out.size() >= limit) break;
    if (q.matches(keys_[size_t(i)])) out.append(patients_[i]);
  }
  return out;
}

PatientPick PatientRoster::pick(const QString& query, qsizetype limit) const {
  const PatientQuery q = PatientSearch::parsed(query);
  const PickRank rank(query);
  // Every match is tested to be counted, so large rosters are read in
  // slices side by side, each keeping its own first rows, joined in order.
  std::vector<PickGroups> slices;
  slices.reserve(size_t(patients_.size() / CommandMatcher::kSlice + 1));
  for (qsizetype from = 0; from < patients_.size(); from += CommandMatcher::kSlice) slices.emplace_back(limit);
  CommandMatcher::forEachSlice(patients_.size(), [&](qsizetype from, qsizetype to) {
    PickGroups& groups = slices[size_t(from / CommandMatcher::kSlice)];
    for (qsizetype i = from; i < to; ++i) {
      const PatientSearchKeys& keys = keys_[size_t(i)];
      if (q.matchAll || q.matches(keys)) groups.add(patients_[i], [&] { return rank.tierOf(patients_[i], keys); });
    }
  });
  PickGroups all(limit);
  for (const PickGroups& slice : slices) all.append(slice);
  return all.page();
}

std::vector<qsizetype> PatientOrder::order(std::vector<Keyed> keyed) {
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (const int c = QString::compare(a.last, b.last); c != 0) return c < 0;
    if (const int c = QString::compare(a.first, b.first); c != 0) return c < 0;
    return QString::compare(*a.id, *b.id) < 0;
  });
  std::vector<qsizetype> out;
  out.reserve(keyed.size());
  for (const Keyed& k : keyed) out.push_back(k.index);
  return out;
}

QList<Patient> PatientOrder::sorted(QList<Patient> patients) {
  const std::vector<qsizetype> at = order(std::as_const(patients));
  QList<Patient> out;
  out.reserve(patients.size());
  for (const qsizetype i : at) out.append(std::move(patients[i]));
  return out;
}

bool PatientSegments::isNewPatient(const DateTime& createdAt, bool hasCompletedVisit, bool hasUpcomingVisit,
                                   const DateTime& now) {
  if (hasCompletedVisit) return false;
  if (hasUpcomingVisit) return true;
  return now.microsecondsSinceEpoch() - createdAt.microsecondsSinceEpoch() <= qint64(14) * 24 * 3600 * 1000000;
}

}  // namespace qiv
