#pragma once

// The one record every consult result is held in (the pathology and etiology
// consults), read out of whatever a model answers, written for storage, and
// merged from two independent passes. Pure functions; none throws.

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

struct AiConsultData {
  std::optional<QString> findings;
  std::optional<QString> diagnosis;
  // Expected "likely", "possible" or "uncertain"; any other text is kept as it came.
  std::optional<QString> confidence;
  QStringList differential;
  QStringList redFlags;
  QStringList recommendations;
  std::optional<bool> biopsyRecommended;
  std::optional<bool> refer;
  std::optional<QString> limitations;

  // Something a person can read: findings, a diagnosis, a list item or the
  // limitations (confidence and the two flags alone are not).
  bool hasAny() const;
  friend bool operator==(const AiConsultData&, const AiConsultData&) = default;
};

// The most text a model answer may have to be read at all: far above any
// consult, far below what would strain a parse.
inline constexpr qsizetype kAiAnswerMaxChars = 256 * 1024;
// How deep the answer's JSON may nest (the record itself needs two levels).
inline constexpr size_t kAiAnswerMaxDepth = 16;

// The record in a model answer (a fenced block, else the first balanced
// object, closed up when the answer was cut off); none when there is no
// object, it does not decode, or it holds nothing readable.
std::optional<AiConsultData> tryParseAiConsultJson(const QString& text);
// The same, only for a whole answer: the object closed in the answer itself
// (a cut-off one is never taken, not even partly), with an array of red
// flags and an array of recommendations (empty ones count), and something readable.
std::optional<AiConsultData> tryParseCompleteAiConsult(const QString& text);
// The stored JSON text: absent texts and flags left out, the lists always written.
QString encodeAiConsult(const AiConsultData& data);
// One record from two passes; where a pass is preferred it is the first.
AiConsultData mergeConsultConsensus(const AiConsultData& first, const AiConsultData& second);
// Whether two short clinical texts name the same thing: equal when trimmed
// and lower-cased, or sharing at least 0.6 of the smaller one's words of two
// or more letters or digits.
bool sameClinicalEntity(const std::optional<QString>& a, const std::optional<QString>& b);

// The fixed instructions appended to the consult prompts.
QString pathologyInstructionFa();
QString etiologyInstructionFa();

}  // namespace qiv
