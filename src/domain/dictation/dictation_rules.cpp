/*
 * Decides which recordings and finished clips go forward, splices dictated words into a text and
 * spaces the retries. The functions keep no state between calls: the caller passes in the clips,
 * the cursor or the count of tries. White space is judged by one private test, both when words are
 * trimmed and when spaces are added around them.
 */
#include "domain/dictation/dictation_rules.h"

#include "domain/entities/speech_clip.h"

namespace qiv {

namespace {

// The white space of a regular expression's \s: the zero-width non-joiner
// of Persian words is not among it.
bool isRegexSpace(QChar c) {
  // The default branch covers U+2000 to U+200A; the non-joiner U+200C lies just past it, so
  // trimming leaves it in place.
  switch (c.unicode()) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF: return true;
    default: return c.unicode() >= 0x2000 && c.unicode() <= 0x200A;
  }
}

// Marks that close up to the word before them.
bool closesUp(QChar c) {
  static const QString marks = QStringLiteral(".,;:!?\u060C\u061B\u061F)]");
  return marks.contains(c);
}

QString trimmedRegexSpace(const QString& s) {
  // For blank text `from` runs up to `to`, and the result is empty; white space between words is
  // kept.
  qsizetype from = 0, to = s.size();
  while (from < to && isRegexSpace(s.at(from))) ++from;
  while (to > from && isRegexSpace(s.at(to - 1))) --to;
  return s.mid(from, to - from);
}

}  // namespace

bool clipWorthSending(std::chrono::milliseconds duration, std::optional<double> level) {
  return duration >= std::chrono::milliseconds(700) && (!level || *level >= 0.1);
}

QList<SpeechClip> clipsToPlace(const QList<SpeechClip>& clips) {
  QList<SpeechClip> out;
  for (const SpeechClip& clip : clips) {
    // The list must already be oldest first, as nothing is sorted here. Ready, failed, ready,
    // pending, ready yields the first and third clips.
    if (clip.state == SpeechClipState::ready) out.append(clip);
    else if (clip.state != SpeechClipState::failed) break;
  }
  return out;
}

std::optional<DictatedText> withDictation(const QString& text, const QString& words, int start, int end) {
  const QString said = trimmedRegexSpace(words);
  if (said.isEmpty()) return std::nullopt;
  const int length = int(text.size());
  const int from = start < 0 || start > length ? length : start;
  // An end before the start or past the text collapses to the start, so the words are inserted and
  // nothing is replaced.
  const int to = end < from || end > length ? from : end;
  const QString before = text.left(from);
  const QString after = text.mid(to);
  const QString lead = before.isEmpty() || isRegexSpace(before.back()) ? QString() : QStringLiteral(" ");
  const QString trail =
      after.isEmpty() || isRegexSpace(after.front()) || closesUp(after.front()) ? QString() : QStringLiteral(" ");
  const QString head = before + lead + said;
  // The cursor stops before the trailing space. Placing " today " at offset 4 of "Pain." gives
  // "Pain today." with the cursor at 10.
  return DictatedText{head + trail + after, int(head.size())};
}

bool dictationRetriesForever(const QString& code) {
  return code == QLatin1String("offline") || code == QLatin1String("session_expired");
}

std::chrono::seconds dictationRetryDelay(int attempts) {
  using namespace std::chrono_literals;
  // Zero or negative counts also wait 5 s; the first five waits add up to 485 s.
  if (attempts <= 1) return 5s;
  if (attempts == 2) return 15s;
  if (attempts == 3) return 45s;
  if (attempts == 4) return 120s;
  return 300s;
}

}  // namespace qiv
