#include "domain/patients/patient_search.h"

#include "core/utils/command_matcher.h"
#include "core/utils/digits.h"
#include "core/utils/search_text.h"
#include "core/utils/text_helpers.h"

#include <QRegularExpression>
#include <QThread>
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

namespace {

// Closes each text of the roster's texts. A needle without it can only be
// found inside one text, so a hit there is a hit in that text alone.
constexpr char16_t kGap = 0xFFFF;

// What one pass over the roster's texts looks for: the forms of the query's
// most telling word through which it can match a patient by name or file
// number. None when the query can match in a way the texts do not hold (a
// phone query, a word of three digits or more that a phone or national id may
// hold): every patient is then tested.
std::optional<std::vector<QString>> scanNeedles(const PatientQuery& q) {
  if (q.matchAll || q.phone) return std::nullopt;
  const PatientQuery::Word* best = nullptr;
  std::vector<QString> needles;
  for (const PatientQuery::Word& w : q.words) {
    if (w.digits.size() >= 3) continue;
    std::vector<QString> forms{w.folded};
    // The file number is found by its key, its folding or a prefix of its
    // digits: each is then in the patient's texts.
    if (w.fileNumber.usable) {
      if (w.fileNumber.key) forms.push_back(*w.fileNumber.key);
      if (!w.fileNumber.folded.isEmpty()) forms.push_back(w.fileNumber.folded);
      if (w.fileNumber.digitPrefix) forms.push_back(*w.fileNumber.digitPrefix);
    }
    if (std::any_of(forms.begin(), forms.end(), [](const QString& f) { return f.isEmpty() || f.contains(kGap); }))
      continue;
    // The longest word finds the fewest patients.
    if (best && best->folded.size() >= w.folded.size()) continue;
    std::sort(forms.begin(), forms.end());
    forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
    best = &w;
    needles = std::move(forms);
  }
  if (!best) return std::nullopt;
  return needles;
}

}  // namespace

PatientRoster::PatientRoster(QList<Patient> patients) : patients_(std::move(patients)) {
  keys_.resize(size_t(patients_.size()));
  ids_.resize(patients_.size());
  // Folding is the whole cost of a roster; large ones fold side by side. The
  // rows are read through a const list: a shared one detached on each thread
  // at once would free the copies the others read.
  const QList<Patient>& rows = patients_;
  QString* ids = ids_.data();
  CommandMatcher::forEachSlice(patients_.size(), [this, &rows, ids](qsizetype from, qsizetype to) {
    for (qsizetype i = from; i < to; ++i) {
      keys_[size_t(i)] = PatientSearchKeys::of(rows[i]);
      ids[i] = rows[i].id;
    }
  });
  const auto eachText = [](const PatientSearchKeys& k, const auto& take) {
    for (const QString& name : k.names) take(name);
    if (k.fileKeys) {
      take(k.fileKeys->key);
      take(k.fileKeys->folded);
      take(k.fileKeys->digits);
    }
  };
  qsizetype size = 0;
  for (const PatientSearchKeys& k : keys_) eachText(k, [&size](const QString& t) { size += t.size() + 1; });
  texts_.reserve(size);
  textsStart_.reserve(keys_.size() + 1);
  for (const PatientSearchKeys& k : keys_) {
    textsStart_.push_back(texts_.size());
    eachText(k, [this](const QString& t) {
      texts_.append(t);
      texts_.append(QChar(kGap));
    });
  }
  textsStart_.push_back(texts_.size());
}

template <typename Visit>
void PatientRoster::eachMatchIn(const PatientQuery& q, qsizetype from, qsizetype to, Visit visit) const {
  if (q.matchAll) {
    for (qsizetype i = from; i < to; ++i)
      if (!visit(i)) return;
    return;
  }
  const std::optional<std::vector<QString>> needles = scanNeedles(q);
  if (!needles) {
    for (qsizetype i = from; i < to; ++i)
      if (q.matches(keys_[size_t(i)]) && !visit(i)) return;
    return;
  }
  // The patients whose texts hold a needle, found a block at a time, so a
  // page that fills early stops the pass early.
  constexpr qsizetype kBlock = 2048;
  const QStringView texts(texts_);
  std::vector<qsizetype> found;
  for (qsizetype start = from; start < to; start += kBlock) {
    const qsizetype end = std::min(to, start + kBlock);
    const QStringView block = texts.first(textsStart_[size_t(end)]);
    found.clear();
    for (const QString& needle : *needles) {
      auto patient = textsStart_.begin() + start;
      for (qsizetype at = findExact(block, needle, *patient); at >= 0;) {
        // The patient whose texts hold the hit; the rest of them need not be searched.
        patient = std::upper_bound(patient, textsStart_.begin() + end, at) - 1;
        found.push_back(qsizetype(patient - textsStart_.begin()));
        ++patient;
        at = findExact(block, needle, *patient);
      }
    }
    if (needles->size() > 1) {
      std::sort(found.begin(), found.end());
      found.erase(std::unique(found.begin(), found.end()), found.end());
    }
    for (const qsizetype i : found)
      if (q.matches(keys_[size_t(i)]) && !visit(i)) return;
  }
}

QList<Patient> PatientRoster::search(const QString& query, qsizetype limit) const {
  const PatientQuery q = PatientSearch::parsed(query);
  if (q.matchAll) return limit < 0 ? patients_ : patients_.first(std::min(limit, patients_.size()));
  QList<Patient> out;
  if (limit == 0) return out;
  if (limit > 0) {
    eachMatchIn(q, 0, patients_.size(), [&](qsizetype i) {
      out.append(patients_[i]);
      return out.size() < limit;
    });
    return out;
  }
  const std::vector<qsizetype> rows = searchRows(query);
  out.reserve(qsizetype(rows.size()));
  for (const qsizetype i : rows) out.append(patients_[i]);
  return out;
}

std::vector<qsizetype> PatientRoster::searchRows(const QString& query) const {
  const PatientQuery q = PatientSearch::parsed(query);
  // Large rosters are read in slices side by side, joined in order.
  std::vector<std::vector<qsizetype>> slices(size_t(patients_.size() / CommandMatcher::kSlice + 1));
  CommandMatcher::forEachSlice(patients_.size(), [&](qsizetype from, qsizetype to) {
    std::vector<qsizetype>& matches = slices[size_t(from / CommandMatcher::kSlice)];
    eachMatchIn(q, from, to, [&matches](qsizetype i) {
      matches.push_back(i);
      return true;
    });
  });
  if (slices.size() == 1) return std::move(slices.front());
  size_t count = 0;
  for (const auto& slice : slices) count += slice.size();
  std::vector<qsizetype> out;
  out.reserve(count);
  for (const auto& slice : slices) out.insert(out.end(), slice.begin(), slice.end());
  return out;
}

PatientRosterPage PatientRoster::searchPage(const QString& query, qsizetype from, qsizetype limit) const {
  const PatientQuery q = PatientSearch::parsed(query);
  PatientRosterPage page;
  from = std::clamp<qsizetype>(from, 0, patients_.size());
  page.next = limit > 0 ? patients_.size() : from;
  if (limit <= 0) return page;
  eachMatchIn(q, from, patients_.size(), [&](qsizetype i) {
    page.rows.push_back(i);
    if (qsizetype(page.rows.size()) < limit) return true;
    page.next = i + 1;
    return false;
  });
  return page;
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
    eachMatchIn(q, from, to, [&](qsizetype i) {
      groups.add(patients_[i], [&] { return rank.tierOf(patients_[i], keys_[size_t(i)]); });
      return true;
    });
  });
  PickGroups all(limit);
  for (const PickGroups& slice : slices) all.append(slice);
  return all.page();
}

std::vector<qsizetype> PatientOrder::order(std::vector<Keyed> keyed) {
  const auto before = [](const Keyed& a, const Keyed& b) {
    if (const int c = QString::compare(a.last, b.last); c != 0) return c < 0;
    if (const int c = QString::compare(a.first, b.first); c != 0) return c < 0;
    return QString::compare(*a.id, *b.id) < 0;
  };
  // Runs sorted side by side, then merged in pairs of neighbours: with ids
  // told apart, the order is the one a single sort gives.
  const qsizetype count = qsizetype(keyed.size());
  const qsizetype cores = std::max(QThread::idealThreadCount(), 1);
  const qsizetype run = std::max<qsizetype>(kSlice * 4, (count + cores - 1) / cores);
  const auto at = [&keyed](qsizetype i) { return keyed.begin() + std::ptrdiff_t(i); };
  forEachSliceOnCores(count, run, [&](qsizetype from, qsizetype to) { std::sort(at(from), at(to), before); });
  for (qsizetype width = run; width < count; width *= 2) {
    forEachSliceOnCores(count, width * 2, [&](qsizetype from, qsizetype to) {
      std::inplace_merge(at(from), at(std::min(from + width, to)), at(to), before);
    });
  }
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
