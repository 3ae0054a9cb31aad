#pragma once

// A build of the app is made for one region. The region decides which
// implementation stands behind the services whose behaviour differs between
// regions: the AI consult generator, the AI reading of radiographs, the
// clinical scribe and the sender of messages to patients. Those services
// come with their own subsystems; what is settled here, once per process,
// is the region itself: its name, its patient message channels (and so the
// one sender and channel every screen agrees on) and the AI key the
// model-based services get.

#include "domain/messaging/patient_channels.h"
#include "uikit/feedback/comms_text.h"

#include <QList>
#include <QString>

namespace qiv {

class ServiceRegistry;

struct RegionConfig {
  // This build configures no AI key: the model-based services get this
  // placeholder, which counts as no key, and say AI is not configured.
  static constexpr const char* kAiKeyPlaceholder = "xyz-unsetmarker-abc";

  QString name;
  // In order of the region's preference, fixed at build time.
  QList<CommsChannel> patientChannels;
  QString aiApiKey;

  // The region of this build: "voze", SMS then in-app only.
  static RegionConfig build();
  // SMS when the region has it, else Telegram, else e-mail: the sender used
  // and the channel the screens show.
  PatientChannel patientChannel() const;
};

// Whether a key is a real one: neither empty nor the placeholder.
bool isRealAiKey(const QString& key);

// Registers the region (RegionConfig, with its sender channel decided now,
// so it cannot change while the app runs). The region's AI and messaging
// services are registered by their subsystems over it.
void registerRegionSeams(ServiceRegistry& registry, RegionConfig region = RegionConfig::build());

}  // namespace qiv
