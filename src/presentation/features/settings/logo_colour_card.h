#pragma once

#include "presentation/features/settings/clinic_settings_editor.h"
#include "presentation/features/settings/settings_card.h"
#include "presentation/features/settings/settings_entries.h"

#include <QPointer>

namespace qiv {

class OrvaneButton;
class R2Image;
class Spinner;
class ThemedLabel;

// The clinic's logo, printed on its documents, and its colour, the seed of
// the whole app's theme. Both are fields of the settings row and sync to
// every device.
class LogoColourCard : public SettingsCard {
  Q_OBJECT
 public:
  explicit LogoColourCard(SettingsScope scope, QWidget* parent = nullptr);

  bool busy() const { return busy_; }
  // The logo the card shows: the document logo, else the brand logo.
  std::optional<QString> shownLogo() const;
  // The stored colour when it parses.
  std::optional<QColor> storedColour() const;
  // The stored colour, else the theme's brand colour.
  QColor clinicColour() const;

  OrvaneButton* uploadButton() const { return upload_; }
  OrvaneButton* resetLogoButton() const { return resetLogo_; }
  OrvaneButton* chooseButton() const { return choose_; }
  OrvaneButton* resetColourButton() const { return resetColour_; }
  ThemedLabel* logoLine() const { return logoLine_; }
  ThemedLabel* colourLine() const { return colourLine_; }
  R2Image* logoImage() const { return logo_; }

  // Picks an image, stores it in object storage and makes it the logo.
  QCoro::Task<> pickLogo();
  QCoro::Task<> chooseColour();

 private:
  class Swatch;
  QCoro::Task<> write(ClinicSettingsEditor::Mutation edit);
  void refresh();
  bool mayChange() const;

  SettingsScope scope_;
  QPointer<ClinicSettingsEditor> editor_;
  bool busy_ = false;
  QWidget* tile_ = nullptr;
  R2Image* logo_ = nullptr;
  Spinner* spinner_ = nullptr;
  QWidget* placeholder_ = nullptr;
  ThemedLabel* logoLine_ = nullptr;
  OrvaneButton* upload_ = nullptr;
  OrvaneButton* resetLogo_ = nullptr;
  Swatch* swatch_ = nullptr;
  ThemedLabel* colourLine_ = nullptr;
  OrvaneButton* choose_ = nullptr;
  OrvaneButton* resetColour_ = nullptr;
};

}  // namespace qiv
