#include "domain/wrapup/packet_scrub.h"

#include "core/utils/digits.h"
#include "domain/interview/pack_scrub.h"

#include <QRegularExpression>
#include <algorithm>
#include <optional>

namespace qiv {

namespace {

int digitCount(QStringView text) {
  return int(std::count_if(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }));
}

// A run that is a whole date, or numbers of at most two digits in a row
// (teeth, counts), carries clinical meaning and identifies no one.
bool isClinicalRun(QStringView run) {
  static const QRegularExpression date(QStringLiteral(R"(^[0-9]{4}-[0-9]{2}-[0-9]{2}$)"));
  if (date.match(run.trimmed().toString()).hasMatch()) return true;
  int group = 0;
  for (const QChar c : run) {
    if (c >= u'0' && c <= u'9') {
      if (++group > 2) return false;
    } else {
      group = 0;
    }
  }
  return true;
}

// Persian forms of kaf and yeh, Arabic marks dropped: how names and the
// texts they are looked for in are compared.
QString normalizeLetters(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == 0x0643) out += QChar(0x06A9);
    else if (u == 0x064A || u == 0x0649) out += QChar(0x06CC);
    else if ((u >= 0x064B && u <= 0x065F) || u == 0x0670) continue;
    else out += c;
  }
  return out;
}

// The pattern of a list of names' words, built once for a whole packet; none
// when no word has two letters.
std::optional<QRegularExpression> namePattern(const QList<QString>& names) {
  QStringList words;
  for (const QString& name : names) {
    for (const QString& word : normalizeLetters(name).simplified().split(u' ', Qt::SkipEmptyParts)) {
      if (std::count_if(word.begin(), word.end(), [](QChar c) { return c.isLetter(); }) < 2) continue;
      if (!words.contains(word)) words.append(word);
    }
  }
  if (words.isEmpty()) return std::nullopt;
  // The longer of two words that start alike is tried first, so it is
  // replaced whole.
  std::stable_sort(words.begin(), words.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
  for (QString& word : words) word = QRegularExpression::escape(word);
  return QRegularExpression(QStringLiteral(R"((?<!\p{L})()") + words.join(u'|') + QStringLiteral(R"()(?!\p{L}))"),
                            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
}

QString scrubWith(const QRegularExpression& pattern, const QString& text) {
  return normalizeLetters(text).replace(pattern, QStringLiteral("[name]"));
}

bool isScrubbedKey(const std::string& key) {
  return key == "text" || key == "narrative" || key == "source_note" || key == "open_asks";
}

void scrubWalk(Json& value, const std::string& key, const QRegularExpression& pattern) {
  if (value.is_string()) {
    if (isScrubbedKey(key))
      value = scrubWith(pattern, QString::fromStdString(value.get_ref<const std::string&>())).toStdString();
  } else if (value.is_array()) {
    for (Json& element : value) scrubWalk(element, key, pattern);
  } else if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) scrubWalk(it.value(), it.key(), pattern);
  }
}

}  // namespace

QString scrubPacketText(const QString& text) {
  QString out = latinDigits(text);
  if (out.contains(u'@')) out.replace(packEmailPattern(), QStringLiteral("[#]"));
  if (digitCount(out) < 7) return out;
  QString scrubbed;
  qsizetype copied = 0;
  for (auto it = packNumberRunPattern().globalMatch(out); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QStringView run = m.capturedView();
    if (digitCount(run) < 7 || isClinicalRun(run)) continue;
    scrubbed += QStringView(out).mid(copied, m.capturedStart() - copied);
    scrubbed += QStringLiteral("[#]");
    copied = m.capturedEnd();
  }
  if (copied == 0) return out;
  scrubbed += QStringView(out).mid(copied);
  return scrubbed;
}

QString scrubNames(const QString& text, const QList<QString>& names) {
  const std::optional<QRegularExpression> pattern = namePattern(names);
  return pattern ? scrubWith(*pattern, text) : text;
}

Json scrubPacketNames(Json packet, const QList<QString>& names) {
  const std::optional<QRegularExpression> pattern = namePattern(names);
  if (pattern) scrubWalk(packet, {}, *pattern);
  return packet;
}

}  // namespace qiv
