#pragma once

#include "domain/entities/clinic_member.h"
#include "presentation/features/settings/settings_card.h"

#include <optional>

class QComboBox;

namespace qiv {

class Preferences;

// "Default provider (this device)": the provider the schedule opens filtered
// to on this device, or all of them. A stored provider who is no longer among
// the clinic's shows "All" and stays stored until another choice is made.
class DefaultProviderCard : public SettingsCard {
  Q_OBJECT

 public:
  DefaultProviderCard(QList<Provider> providers, Preferences* prefs, bool fa, QWidget* parent = nullptr);

  QComboBox* box() const { return box_; }
  const std::optional<QString>& selected() const { return selected_; }

 private:
  void choose(int index);
  void showSelected(const std::optional<QString>& id);

  QList<Provider> providers_;
  Preferences* prefs_;
  std::optional<QString> selected_;
  QComboBox* box_;
};

}  // namespace qiv
