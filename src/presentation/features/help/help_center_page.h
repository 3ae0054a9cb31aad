#pragma once

#include "presentation/features/help/help_library_frame.h"

#include <QWidget>

class QVBoxLayout;

namespace qiv {

class AppTextField;
class HelpLibraryFrame;
class OrvaneButton;
class TextEditingController;
class ThemedLabel;

// "Help articles" ("/help/guides"): every guide under its topic, or the
// guides a search finds, then the still-stuck card.
class HelpCenterPage : public QWidget {
  Q_OBJECT
 public:
  explicit HelpCenterPage(HelpScreenServices services, QWidget* parent = nullptr);
  ~HelpCenterPage() override;

  HelpLibraryFrame* frame() const { return frame_; }
  AppTextField* searchField() const { return search_; }
  // A guide's tile ("help.guide.<slug>"), none when it is not listed.
  QWidget* guideTile(const QString& slug) const;
  // The no-match line, none while something matches.
  ThemedLabel* noMatch() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QWidget* buildContent(HelpLibraryFrame* frame);
  void retext();
  void fillList();

  HelpScreenServices services_;
  TextEditingController* query_;
  OrvaneButton* back_;
  HelpLibraryFrame* frame_;
  ThemedLabel* intro_ = nullptr;
  AppTextField* search_ = nullptr;
  QWidget* list_ = nullptr;
  QVBoxLayout* listLayout_ = nullptr;
};

}  // namespace qiv
