#pragma once

#include "domain/help/help_library.h"
#include "uikit/components/icon_button.h"

#include <functional>

namespace qiv {

class HelpGuides;

// The help button a screen puts in its bar for the guide about that screen:
// "Help with this page", keyed "help.on.<slug>"; a press opens the guide's
// sheet over the screen.
class HelpGuideButton : public IconButton {
  Q_OBJECT
 public:
  // Opens the guide named by its slug over `from`.
  using Opener = std::function<void(QWidget* from, const QString& guide)>;
  HelpGuideButton(HelpGuideId guide, Opener open, QWidget* parent = nullptr);
  // Over the guide sheets of the composition root.
  HelpGuideButton(HelpGuideId guide, HelpGuides& guides, QWidget* parent = nullptr);

  HelpGuideId guide() const { return guide_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void retext();
  HelpGuideId guide_;
};

}  // namespace qiv
