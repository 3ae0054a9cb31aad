// The rules of dictation, each as one table of cases.

#include "domain/dictation/dictation_rules.h"

#include "domain/entities/speech_clip.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

TEST(DictationRulesTest, ClipWorthSendingNeedsLengthAndAReadLevelOfAtLeastATenth) {
  struct Case {
    std::chrono::milliseconds duration;
    std::optional<double> level;
    bool worth;
  };
  // Both limits are inclusive: 700 ms and a level of 0.1 pass, while 699 ms or 0.09 do not. A
  // level that could not be read never blocks a clip, but the length must still be met.
  const Case cases[] = {
      {699ms, 0.9, false},          {700ms, 0.1, true}, {5s, 0.09, false},          {5s, std::nullopt, true},
      {699ms, std::nullopt, false}, {300s, 1.0, true},  {0ms, std::nullopt, false},
  };
  // A missing level is printed as -1, which no case uses as a real level.
  for (const Case& c : cases)
    EXPECT_EQ(clipWorthSending(c.duration, c.level), c.worth)
        << c.duration.count() << " ms, level " << c.level.value_or(-1);
}

// Sets only what the placing rule is tested on; the other fields keep their defaults.
SpeechClip clip(const char* id, SpeechClipState state) {
  SpeechClip c;
  c.id = QString::fromUtf8(id);
  c.state = state;
  return c;
}

// Keeps the order of the clips, so comparing the lists checks the sequence as well as the choice.
QStringList idsOf(const QList<SpeechClip>& clips) {
  QStringList out;
  for (const SpeechClip& c : clips) out.append(c.id);
  return out;
}

TEST(DictationRulesTest, ClipsToPlaceKeepRecordingOrderAndStepOverFailedOnes) {
  using S = SpeechClipState;
  struct Case {
    QList<SpeechClip> clips;
    QStringList placed;
  };
  // The first clip still queued or sending ends the run, so that later words are not placed ahead
  // of earlier ones. In the first case B failed and is passed over, but D is queued and holds back
  // E although E is ready.
  const Case cases[] = {
      {{clip("A", S::ready), clip("B", S::failed), clip("C", S::ready), clip("D", S::queued), clip("E", S::ready)},
       {"A", "C"}},
      {{clip("A", S::sending), clip("B", S::ready)}, {}},
      {{clip("A", S::failed), clip("B", S::failed)}, {}},
      {{}, {}},
      {{clip("A", S::ready), clip("B", S::ready)}, {"A", "B"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(idsOf(clipsToPlace(c.clips)), c.placed) << idsOf(c.clips).join(',').toStdString();
}

TEST(DictationRulesTest, WithDictationInsertsAtTheSelectionWithSpacesWhereNeeded) {
  struct Case {
    QString text;
    QString words;
    // Positions count UTF-16 units, as QString does. Both -1 and 99 on a three-letter text mean
    // its end.
    int start;
    int end;
    // Empty when trimming leaves no words, so nothing is inserted.
    std::optional<DictatedText> expected;
  };
  // The number in each result is the cursor just after the inserted words, not the length of the
  // text: "Pain severe." has 12 characters and the cursor is at 11, before the full stop. With 3
  // to 5 selected in "ab cd", "cd" is replaced and the result is "ab X" with the cursor at 4.
  const Case cases[] = {
      {"Pain", "in the lower jaw", 4, 4, DictatedText{"Pain in the lower jaw", 21}},
      {"Pain.", "severe", 4, 4, DictatedText{"Pain severe.", 11}},
      {"", " hello ", 0, 0, DictatedText{"hello", 5}},
      {"ab cd", "X", 3, 5, DictatedText{"ab X", 4}},
      {"abc", "X", -1, -1, DictatedText{"abc X", 5}},
      {"abc", "   ", 1, 1, std::nullopt},
      {"abc", "X", 99, 99, DictatedText{"abc X", 5}},
      // An end before the start, or past the text, inserts without replacing.
      {"abcd", "X", 2, 1, DictatedText{"ab X cd", 4}},
      {"abcd", "X", 2, 50, DictatedText{"ab X cd", 4}},
      // A space on a side already there, and marks that close up.
      {"one two", "X", 4, 4, DictatedText{"one X two", 5}},
      {"a", "X", 0, 0, DictatedText{"X a", 1}},
      {QString::fromUtf8("درد،"), QString::fromUtf8("شدید"), 3, 3, DictatedText{QString::fromUtf8("درد شدید،"), 8}},
      {"(pain)", "sharp", 5, 5, DictatedText{"(pain sharp)", 11}},
      {"x\u00a0", "y", 2, 2, DictatedText{"x\u00a0y", 3}},
      // The zero-width non-joiner is not white space: a space goes between.
      {QString::fromUtf8("می\u200c"), "X", 3, 3, DictatedText{QString::fromUtf8("می\u200c X"), 5}},
      // White space around the words other than spaces is trimmed too.
      {"a", "\tX\n", 1, 1, DictatedText{"a X", 3}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(withDictation(c.text, c.words, c.start, c.end), c.expected)
        << c.text.toStdString() << " + " << c.words.toStdString() << " at " << c.start << ".." << c.end;
}

TEST(DictationRulesTest, RetriesForeverOnlyOfflineAndExpiredSessionsAndSpacesTries) {
  // These two stay retryable without limit; the codes in the next loop, a timeout among them, do
  // not.
  for (const char* code : {"offline", "session_expired"}) EXPECT_TRUE(dictationRetriesForever(code)) << code;
  for (const char* code : {"timeout", "failed", "no_audio", "ai_off", ""})
    EXPECT_FALSE(dictationRetriesForever(code)) << code;
  // Counts below one are treated like the first try. The wait then grows from 5 to 15, 45 and 120
  // seconds and stays at 300 from the fifth try on, so a clip retried forever still settles at one
  // try every five minutes.
  const std::pair<int, std::chrono::seconds> delays[] = {{-1, 5s}, {0, 5s},   {1, 5s},   {2, 15s},
                                                         {3, 45s}, {4, 120s}, {5, 300s}, {40, 300s}};
  for (const auto& [attempts, delay] : delays) EXPECT_EQ(dictationRetryDelay(attempts), delay) << attempts;
}

}  // namespace
}  // namespace qiv::test
