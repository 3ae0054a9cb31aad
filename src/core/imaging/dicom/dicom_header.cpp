/*
 * Reads the facts needed to file a DICOM image from its data set and judges whether they name a
 * given patient. The byte overload of readDicomHeader parses the data set and passes it to the
 * other overload, which decodes the texts, picks a capture time and asks for the pixel verdict.
 * While the name and id are read, one shared flag, `namesDecoded`, records whether the character
 * set could be decoded. The header overload of matchDicomPatient later uses that flag to choose
 * between the full comparison and one that ignores the name. Names from both sides pass through
 * nameTokens and ids through idKey, so a change to either affects both sides of a match.
 */
#include "core/imaging/dicom/dicom_header.h"

#include "core/imaging/dicom/dicom_dataset.h"
#include "core/imaging/dicom/dicom_text.h"
#include "core/utils/digits.h"

#include <QRegularExpression>
#include <QSet>

namespace qiv {

namespace {

// A name or id: trailing NULs and spaces cut, decoded by the character set;
// `decoded` false (and the raw bytes kept visible) for a set the app cannot read.
std::optional<QString> headerText(const DicomDataset& set, DicomTag tag, const QString& characterSet, bool& decoded) {
  const auto bytes = set.bytes(tag);
  if (!bytes || bytes->isEmpty()) return std::nullopt;
  // Padding is cut from the raw bytes before decoding, so a value of nothing but NULs and spaces
  // counts as absent and leaves `decoded` untouched.
  qsizetype n = bytes->size();
  while (n > 0 && ((*bytes)[n - 1] == '\0' || (*bytes)[n - 1] == ' ')) --n;
  if (n == 0) return std::nullopt;
  const QByteArrayView kept = bytes->first(n);
  QString text;
  if (auto known = decodeDicomText(kept, characterSet)) {
    text = std::move(*known);
  } else {
    // The flag is lowered here and never raised again. The name and the id share it, so one
    // failure marks the whole header.
    decoded = false;
    text = rawDicomText(kept);
  }
  text = text.trimmed();
  if (text.isEmpty()) return std::nullopt;
  return text;
}

// The default, midnight, also stands for a time that is missing or unusable.
struct TimeOfDay {
  int hour = 0, minute = 0, second = 0;
};

// Turns "14:30:05.123" into "143005" and then into 14, 30 and 5. A bad time gives midnight instead
// of failing, so the date it belongs to is still kept.
TimeOfDay parseTime(const std::optional<QString>& text) {
  if (!text) return {};
  QString t = latinDigits(text->trimmed());
  t.remove(u':');
  t = t.section(u'.', 0, 0);
  if (t.isEmpty()) return {};
  for (QChar c : t) {
    if (c < u'0' || c > u'9') return {};
  }
  // A pair counts when both its digits are present: "143" gives hour 14 and minute 0.
  const auto part = [&](int from) { return t.size() >= from + 2 ? t.mid(from, 2).toInt() : 0; };
  TimeOfDay time{part(0), part(2), part(4)};
  // One field out of range drops the whole time, so "240000" becomes midnight. Second 60, a leap
  // second, is let through here and stored as 59 below.
  if (time.hour > 23 || time.minute > 59 || time.second > 60) return {};
  if (time.second == 60) time.second = 59;
  return time;
}

bool isArabicScript(char32_t c) {
  return (c >= 0x0600 && c <= 0x06FF) || (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// The script a token is written in: a name's component groups in other
// scripts (ideographic, phonetic) are never compared with the clinic's
// spelling of it.
char scriptOf(const QString& token) {
  // The first character found in one of the ranges decides. Working on code points rather than
  // UTF-16 units lets the ranges from 0x20000 up match, since those characters take two units.
  for (char32_t c : token.toUcs4()) {
    if (isArabicScript(c)) return 'a';
    if (c >= 0x0370 && c <= 0x03FF) return 'g';
    if (c >= 0x0400 && c <= 0x052F) return 'c';
    if (c >= 0x0590 && c <= 0x05FF) return 'h';
    if ((c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
        (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF61 && c <= 0xFFDC) || (c >= 0x20000 && c <= 0x3FFFF))
      return 'k';
  }
  // Everything else lands here, digits and punctuation included, not just Latin letters.
  return 'l';
}

// Reduces an id to its ASCII letters and digits: "P-00 123" becomes "p00123". Leading zeros stay,
// so "00123" and "123" differ. The key is empty when no such character is left, and callers must
// test for that before comparing.
QString idKey(const std::optional<QString>& text) {
  if (!text) return {};
  const QString folded = latinDigits(*text).toLower();
  QString key;
  for (QChar c : folded) {
    if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z')) key.append(c);
  }
  return key;
}

// Walks both strings once instead of filling a distance table, which is enough to tell "at most
// one" from "more". A swap of two neighbouring letters counts as two edits and is refused.
bool editDistanceAtMostOne(const QList<uint>& a, const QList<uint>& b) {
  const QList<uint>& longer = a.size() >= b.size() ? a : b;
  const QList<uint>& shorter = a.size() >= b.size() ? b : a;
  qsizetype i = 0, j = 0;
  int edits = 0;
  while (i < longer.size() && j < shorter.size()) {
    if (longer[i] == shorter[j]) {
      ++i, ++j;
      continue;
    }
    if (++edits > 1) return false;
    // With equal lengths a mismatch is a replaced letter and both sides advance. Otherwise the
    // longer string has an extra letter and it alone advances.
    if (longer.size() == shorter.size()) ++j;
    ++i;
  }
  // What is left over counts as edits too: "ahmad" against "ahmadi" ends the loop with no edit and
  // one letter left, so it passes.
  return edits + (longer.size() - i) + (shorter.size() - j) <= 1;
}

bool close(const QString& known, const QString& candidate) {
  if (known == candidate) return true;
  const auto a = known.toUcs4();
  const auto b = candidate.toUcs4();
  // Short tokens must match exactly, because one edit can turn one short name into another: "sara"
  // and "sarah" are not close. Lengths are counted in code points.
  if (a.size() <= 4 || b.size() <= 4 || std::abs(a.size() - b.size()) > 1) return false;
  return editDistanceAtMostOne(a, b);
}

}  // namespace

std::optional<DateTime> parseDicomDateTime(const std::optional<QString>& text, const std::optional<QString>& timeText,
                                           const std::optional<QString>& offsetText) {
  if (!text) return std::nullopt;
  QString t = latinDigits(text->trimmed());
  // A date-time (DT) may carry its own offset after its time ("&ZZXX", & a
  // sign); otherwise the data set's offset (0008,0201) holds, if any.
  std::optional<std::chrono::seconds> offset;
  static const QRegularExpression ownOffset(QStringLiteral("[+-]\\d{4}$"));
  // Ten characters before the sign are a full date and an hour, so the dashes of "2024-01-15" are
  // not taken for an offset. "20240115143005-0500" splits at 14. This has to come before the
  // dashes are removed, or a negative offset would lose its sign.
  if (const auto m = ownOffset.match(t); m.hasMatch() && m.capturedStart() >= 10) {
    offset = DateTime::parseUtcOffset(m.captured());
    t.truncate(m.capturedStart());
  } else if (offsetText) {
    offset = DateTime::parseUtcOffset(latinDigits(*offsetText));
  }
  // Makes "2024.01.15" and "2024-01-15" plain digits. The dot of a fraction goes as well, which
  // does no harm because parseTime reads the first six digits of the time.
  t.remove(u'.');
  t.remove(u'-');
  const qsizetype zone = t.indexOf(QRegularExpression(QStringLiteral("[+&]")));
  if (zone >= 0) t.truncate(zone);
  // A date without its day, such as "202401", is refused rather than filled in.
  if (t.size() < 8) return std::nullopt;
  for (int i = 0; i < 8; ++i) {
    if (t[i] < u'0' || t[i] > u'9') return std::nullopt;
  }
  const int year = t.left(4).toInt();
  const int month = t.mid(4, 2).toInt();
  const int day = t.mid(6, 2).toInt();
  if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  // A time inside the text itself wins over the separate time value.
  const TimeOfDay time = parseTime(t.size() > 8 ? std::optional<QString>(t.mid(8)) : timeText);
  if (offset) {
    // The calendar rolls an impossible day over.
    const auto fields = DateTime::utc(year, month, day).fields();
    // The date is checked at UTC midnight, apart from time and offset, so that the offset cannot
    // make a valid day look rolled over. 30 February comes back as a day in March and is refused.
    if (fields.year != year || fields.month != month || fields.day != day) return std::nullopt;
    return DateTime::atUtcOffset(*offset, year, month, day, time.hour, time.minute, time.second);
  }
  const DateTime value = DateTime::local(year, month, day, time.hour, time.minute, time.second);
  // The calendar rolls an impossible day over; a time in a daylight-saving
  // gap moves forward but keeps its day.
  const auto fields = value.fields();
  if (fields.year != year || fields.month != month || fields.day != day) return std::nullopt;
  return value;
}

QString dicomTransferSyntaxLabel(const QString& uid) {
  static const std::pair<const char*, const char*> names[] = {
      {"1.2.840.10008.1.2", "Implicit VR Little Endian"},
      {"1.2.840.10008.1.2.1", "Explicit VR Little Endian"},
      {"1.2.840.10008.1.2.2", "Explicit VR Big Endian"},
      {"1.2.840.10008.1.2.1.99", "Deflated Explicit VR Little Endian"},
      {"1.2.840.10008.1.2.5", "RLE"},
      {"1.2.840.10008.1.2.4.50", "JPEG"},
      {"1.2.840.10008.1.2.4.51", "JPEG"},
      {"1.2.840.10008.1.2.4.57", "JPEG Lossless"},
      {"1.2.840.10008.1.2.4.70", "JPEG Lossless"},
      {"1.2.840.10008.1.2.4.80", "JPEG-LS"},
      {"1.2.840.10008.1.2.4.81", "JPEG-LS"},
      {"1.2.840.10008.1.2.4.90", "JPEG 2000"},
      {"1.2.840.10008.1.2.4.91", "JPEG 2000"},
      {"1.2.840.10008.1.2.4.92", "JPEG 2000 Part 2"},
      {"1.2.840.10008.1.2.4.93", "JPEG 2000 Part 2"},
      {"1.2.840.10008.1.2.4.94", "JPIP"},
      {"1.2.840.10008.1.2.4.95", "JPIP"},
      {"1.2.840.10008.1.2.4.100", "MPEG-2"},
      {"1.2.840.10008.1.2.4.101", "MPEG-2"},
      {"1.2.840.10008.1.2.4.102", "MPEG-4 AVC/H.264"},
      {"1.2.840.10008.1.2.4.103", "MPEG-4 AVC/H.264"},
      {"1.2.840.10008.1.2.4.104", "MPEG-4 AVC/H.264"},
      {"1.2.840.10008.1.2.4.105", "MPEG-4 AVC/H.264"},
      {"1.2.840.10008.1.2.4.106", "MPEG-4 AVC/H.264"},
      {"1.2.840.10008.1.2.4.107", "HEVC/H.265"},
      {"1.2.840.10008.1.2.4.108", "HEVC/H.265"},
      {"1.2.840.10008.1.2.4.201", "High-Throughput JPEG 2000"},
      {"1.2.840.10008.1.2.4.202", "High-Throughput JPEG 2000"},
      {"1.2.840.10008.1.2.4.203", "High-Throughput JPEG 2000"},
  };
  // Whole strings are compared, so the order of the rows does not matter even though the first UID
  // is a prefix of all the others.
  for (const auto& [known, name] : names)
    if (uid == QLatin1String(known)) return QString::fromLatin1(name);
  // The retired JPEG processes and anything newer than this table.
  if (uid.startsWith(u"1.2.840.10008.1.2.4.")) return QStringLiteral("JPEG (process ") + uid.section(u'.', -1) + u')';
  return QStringLiteral("unknown transfer syntax ") + uid;
}

// Takes the first component group that holds any text, so later groups serve when the earlier ones
// are blank. "Doe^John^M" gives "John Doe"; parts after the second are left out, and a single part
// is returned as it is.
std::optional<QString> displayDicomPatientName(const QString& personName) {
  for (const QString& group : personName.split(u'=')) {
    QStringList parts;
    for (const QString& part : group.split(u'^')) {
      const QString trimmed = part.trimmed();
      if (!trimmed.isEmpty()) parts.append(trimmed);
    }
    if (parts.isEmpty()) continue;
    if (parts.size() == 1) return parts.first();
    return parts[1] + u' ' + parts[0];
  }
  return std::nullopt;
}

std::optional<QString> DicomHeader::displayPatientName() const {
  if (!patientName) return std::nullopt;
  return displayDicomPatientName(*patientName);
}

QString DicomHeader::compressionLabel() const { return dicomTransferSyntaxLabel(transferSyntax); }

// The pixel label is empty for a supported file and also when the verdict failed on an exception,
// and the compression label then stands in.
QString DicomHeader::undecodableLabel() const { return pixelLabel.isEmpty() ? compressionLabel() : pixelLabel; }

std::optional<DicomHeader> readDicomHeader(const DicomDataset& set) noexcept {
  try {
    if (set.length() == 0) return std::nullopt;
    DicomHeader header;
    header.transferSyntax = set.transferSyntax();
    // Must be read before the name and the id, which are decoded with it.
    const QString characterSet = set.bytes(0x00080005) ? dicomValueText(*set.bytes(0x00080005)) : QString();
    header.patientName = headerText(set, 0x00100010, characterSet, header.namesDecoded);
    header.patientId = headerText(set, 0x00100020, characterSet, header.namesDecoded);
    // Neither a time nor the file's offset is passed, so the birth date is not shifted by the
    // file's time zone.
    header.birthDate = parseDicomDateTime(set.string(0x00100030));
    if (const auto modality = set.string(0x00080060)) header.modality = modality->toUpper();
    header.pixelSpacing = set.string(0x00280030);
    if (!header.pixelSpacing) header.pixelSpacing = set.string(0x00181164);
    const auto offset = set.string(0x00080201);  // Timezone Offset From UTC
    // The combined date-time is tried first. The pairs below follow in order of preference
    // (acquisition, content, series, study), and the first one that parses ends the search.
    header.capturedAt = parseDicomDateTime(set.string(0x0008002A), std::nullopt, offset);
    const std::pair<DicomTag, DicomTag> pairs[] = {
        {0x00080022, 0x00080032}, {0x00080023, 0x00080033}, {0x00080021, 0x00080031}, {0x00080020, 0x00080030}};
    for (const auto& [date, time] : pairs) {
      if (header.capturedAt) break;
      header.capturedAt = parseDicomDateTime(set.string(date), set.string(time), offset);
    }
    const DicomPixelVerdict verdict = dicomPixelVerdict(set);
    header.pixelSupport = verdict.support;
    header.pixelLabel = verdict.label;
    return header;
  } catch (...) {
    // The function is noexcept, so an exception that escaped, a failed allocation for instance,
    // would end the program.
    return std::nullopt;
  }
}

std::optional<DicomHeader> readDicomHeader(const QByteArray& bytes) noexcept {
  const auto set = DicomDataset::parse(bytes);
  if (!set) return std::nullopt;
  // The header owns its strings, so it outlives the data set that is destroyed on return.
  return readDicomHeader(*set);
}

// Each letter is folded to exactly one other, so the first pass can edit in place; marks are
// dropped in a second. "John A. Smith-Jones" gives john, smith, jones.
QStringList nameTokens(const QString& text) {
  QString t = text.toLower();
  for (QChar& c : t) {
    switch (c.unicode()) {
      case 0x064A:
      case 0x0649: c = QChar(0x06CC); break;
      case 0x0643: c = QChar(0x06A9); break;
      case 0x0629: c = QChar(0x0647); break;
      case 0x0623:
      case 0x0625:
      case 0x0622: c = QChar(0x0627); break;
      default: break;
    }
  }
  QString kept;
  kept.reserve(t.size());
  for (QChar c : t) {
    const char16_t u = c.unicode();
    // Vowel marks, the superscript alef, the tatweel and the zero-width joiners vanish without
    // splitting the token, so a name written with or without them gives the same one.
    if ((u >= 0x064B && u <= 0x065F) || u == 0x0670 || u == 0x0640 || u == 0x200C || u == 0x200D) continue;
    kept.append(c);
  }
  static const QRegularExpression separators(QStringLiteral("[\\s^,.;:'\u2019\\-_/()]+"));
  QStringList tokens;
  for (const QString& piece : kept.split(separators, Qt::SkipEmptyParts)) {
    const QString token = piece.trimmed();
    if (token.toUcs4().size() >= 2) tokens.append(token);
  }
  return tokens;
}

DicomPatientMatch matchDicomPatient(const DicomPatientFacts& patient, const std::optional<DateTime>& headerBirthDate,
                                    const std::optional<QString>& headerPatientId,
                                    const std::optional<QString>& headerPatientName) {
  const QString headerKey = idKey(headerPatientId);
  // Equal ids settle the question, but different ones prove nothing and the comparison goes on.
  // The test for an empty key keeps two blank ids from matching.
  if (!headerKey.isEmpty() && (headerKey == idKey(patient.patientId) || headerKey == idKey(patient.nationalId))) {
    return DicomPatientMatch::same;
  }
  std::optional<bool> birthAgreed;
  if (headerBirthDate && patient.birthDate) {
    const auto a = headerBirthDate->fields();
    const auto b = patient.birthDate->fields();
    // Calendar days are compared and the time of day is ignored. A differing day outweighs any
    // agreement of names.
    if (a.year != b.year || a.month != b.month || a.day != b.day) return DicomPatientMatch::different;
    birthAgreed = true;
  }
  QStringList list = nameTokens(patient.firstName) + nameTokens(patient.lastName) +
                     nameTokens(patient.preferredName.value_or(QString()));
  QSet<QString> known(list.begin(), list.end());
  // Neighbouring tokens are also stored joined, so "abdul rahman" on record matches "abdulrahman"
  // in the file.
  for (qsizetype i = 0; i + 1 < list.size(); ++i) known.insert(list[i] + list[i + 1]);
  QSet<char> scripts;
  for (const QString& token : known) scripts.insert(scriptOf(token));

  QStringList family, given;
  for (const QString& group : headerPatientName.value_or(QString()).split(u'=')) {
    const QStringList components = group.split(u'^');
    for (const QString& token : nameTokens(components.value(0))) {
      if (scripts.contains(scriptOf(token))) family.append(token);
    }
    if (components.size() > 1) {
      for (const QString& token : nameTokens(components[1])) {
        if (scripts.contains(scriptOf(token))) given.append(token);
      }
    }
  }
  // Also reached when the patient record has no usable name: `scripts` is then empty and every
  // header token was dropped. The birth date alone decides.
  if (family.isEmpty() && given.isEmpty()) {
    return birthAgreed.value_or(false) ? DicomPatientMatch::same : DicomPatientMatch::unknown;
  }
  const auto closeToKnown = [&](const QString& token) {
    return std::any_of(known.begin(), known.end(), [&](const QString& k) { return close(k, token); });
  };
  // Every family token must be close to a known one, while one given token is enough. Both are
  // checked against the same pool, so a header with family and given name swapped still matches.
  // An agreeing birth date does not rescue a name that fails here.
  const bool familyOk = std::all_of(family.begin(), family.end(), closeToKnown);
  const bool givenOk = given.isEmpty() || std::any_of(given.begin(), given.end(), closeToKnown);
  return familyOk && givenOk ? DicomPatientMatch::same : DicomPatientMatch::different;
}

DicomPatientMatch matchDicomPatient(const DicomPatientFacts& patient, const DicomHeader& header) {
  if (header.namesDecoded) return matchDicomPatient(patient, header.birthDate, header.patientId, header.patientName);
  // Undecoded bytes may still spell the id in ASCII; the names say nothing.
  const QString headerKey = idKey(header.patientId);
  if (!headerKey.isEmpty() && (headerKey == idKey(patient.patientId) || headerKey == idKey(patient.nationalId)))
    return DicomPatientMatch::same;
  const DicomPatientMatch byBirth = matchDicomPatient(patient, header.birthDate, std::nullopt, std::nullopt);
  // Without id and name the call answers from the birth date alone, and its "same" is lowered to
  // "unknown" because the name could not be compared.
  return byBirth == DicomPatientMatch::different ? byBirth : DicomPatientMatch::unknown;
}

}  // namespace qiv
