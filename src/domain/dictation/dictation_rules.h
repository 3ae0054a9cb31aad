#pragma once

// The pure rules of dictation: which recordings are worth sending, which
// finished clips may be written into a box now, how words go in at the
// cursor, and how the queue spaces its retries.

#include <QList>
#include <QString>
#include <chrono>
#include <optional>

namespace qiv {

struct SpeechClip;

// At least 0.7 s, and loud enough when a level was read at all.
bool clipWorthSending(std::chrono::milliseconds duration, std::optional<double> level);

// The ready clips that may be written now, oldest first: a failed clip is
// stepped over, one still on its way holds back every later one, so words
// land in the order they were spoken.
QList<SpeechClip> clipsToPlace(const QList<SpeechClip>& clips);

struct DictatedText {
  QString text;
  int cursor = 0;  // just after the inserted words
  friend bool operator==(const DictatedText&, const DictatedText&) = default;
};

// `words` put in place of the selection start..end (UTF-16 offsets; out of
// range means the end of the text), with a space either side where the
// neighbours need one. None when the words are blank.
std::optional<DictatedText> withDictation(const QString& text, const QString& words, int start, int end);

// "offline" and "session_expired" wait for ever; every other code gives up.
bool dictationRetriesForever(const QString& code);

// The wait before the next try, by the tries made so far.
std::chrono::seconds dictationRetryDelay(int attempts);

// Tries of a clip that fails again and again before it is given up.
inline constexpr int kDictationMaxTries = 6;

}  // namespace qiv
