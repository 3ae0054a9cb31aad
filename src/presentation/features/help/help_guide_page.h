#pragma once

#include "presentation/features/help/help_library_frame.h"

#include <QWidget>

namespace qiv {

class HelpLibraryFrame;
class OrvaneButton;
class ThemedLabel;

// One guide's page ("/help/guides/:id"), titled with the guide's title once
// the library holds it; an unknown slug shows the not-found notice.
class HelpGuidePage : public QWidget {
  Q_OBJECT
 public:
  HelpGuidePage(HelpScreenServices services, QString slug, QWidget* parent = nullptr);
  ~HelpGuidePage() override;

  HelpLibraryFrame* frame() const { return frame_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void retext();

  HelpScreenServices services_;
  QString slug_;
  OrvaneButton* back_;
  HelpLibraryFrame* frame_;
};

}  // namespace qiv
