#pragma once

#include "presentation/features/settings/settings_card.h"

#include <optional>

namespace qiv {

class OrvaneButton;

// A settings card that leads to another screen: its helper line and a button
// that opens the screen over the settings. Where this build does not have
// that screen yet, the card says so and its button stays off.
class SettingsLinkCard : public SettingsCard {
  Q_OBJECT

 public:
  SettingsLinkCard(AppIconKind icon, const QString& title, const QString& route, const std::optional<QString>& helper,
                   bool built, bool persian, QWidget* parent = nullptr);

  const QString& route() const { return route_; }
  OrvaneButton* button() const { return button_; }

 private:
  QString route_;
  OrvaneButton* button_;
};

}  // namespace qiv
