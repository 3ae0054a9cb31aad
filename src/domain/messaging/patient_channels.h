#pragma once

#include "core/utils/code_enum.h"

#include <QList>
#include <QString>

namespace qiv {

// The channels a build may offer patients; `inAppOnly` sends nothing.
enum class CommsChannel { sms, telegram, inAppOnly };

// The channel patients are messaged on.
enum class PatientChannel { email, telegram, sms };

template <>
struct EnumCodes<PatientChannel> {
  using E = PatientChannel;
  static constexpr std::string_view type = "PatientChannel";
  static constexpr CodeEntry<E> entries[] = {QIV_CODE(email, "email"), QIV_CODE(telegram, "telegram"),
                                             QIV_CODE(sms, "sms")};
  static constexpr E fallback = E::email;
};

// This build's patient channels, fixed when it was built: SMS, then in-app only.
// The active channel and the one registered sender both follow from it.
QList<CommsChannel> buildPatientChannels();

// SMS when the list has it, else Telegram, else e-mail.
PatientChannel activePatientChannel(const QList<CommsChannel>& channels);

}  // namespace qiv
