#pragma once

#include "core/utils/code_enum.h"
#include "core/utils/date_time.h"
#include "domain/dictation/speech_purpose.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace qiv {

enum class SpeechClipState { queued, sending, ready, failed };

// Stored as the member's name; anything else reads as queued.
template <>
struct EnumCodes<SpeechClipState> {
  using E = SpeechClipState;
  static constexpr std::string_view type = "SpeechClipState";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(queued, "queued"), QIV_CODE(sending, "sending"),
                                             QIV_CODE(ready, "ready"), QIV_CODE(failed, "failed")};
  static constexpr E fallback = E::queued;
};

// One dictated recording, kept on this device until its words are in.
struct SpeechClip {
  QString id;
  QString clinicId;
  QString userId;  // who dictated
  QString target;  // the field or note the words are for
  SpeechPurpose purpose = SpeechPurpose::general;
  std::optional<QString> language;
  std::optional<QString> patientId;
  QString format;  // audio format
  double seconds = 0;
  std::optional<QByteArray> audio;  // dropped once no longer needed
  SpeechClipState state = SpeechClipState::queued;
  std::optional<QString> words;
  std::optional<QString> error;  // last failure
  int attempts = 0;
  bool serverHasAudio = false;
  DateTime createdAt;
  DateTime updatedAt;

  friend bool operator==(const SpeechClip&, const SpeechClip&) = default;
};

}  // namespace qiv
