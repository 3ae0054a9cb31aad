#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <memory>

class QStackedWidget;

namespace qiv {

class HelpLibrary;
class OrvaneButton;
class ThemedLabel;

// What the help screens need from the composition root.
struct HelpScreenServices {
  // The app's one help library (read once, a failed read not kept).
  std::function<QCoro::Task<std::shared_ptr<const HelpLibrary>>()> load;
  // The still-stuck card closing a guide or the help centre, with or
  // without its link to the help and support page; none: no card.
  std::function<QWidget*(bool showSupportLink, QWidget* parent)> stillStuck;
};

// A line of a guide as rich text: its bold runs (helpSpans) in weight 700,
// every run escaped.
QString helpRichText(const QString& line);

// Loads the help library and shows its loading and failure states; once
// loaded it shows what `build` makes of the library (built again by
// rebuild()). Retry reads the assets anew.
class HelpLibraryFrame : public QWidget {
  Q_OBJECT
 public:
  using Build = std::function<QWidget*(HelpLibraryFrame* frame, const std::shared_ptr<const HelpLibrary>& library)>;
  HelpLibraryFrame(std::function<QCoro::Task<std::shared_ptr<const HelpLibrary>>()> load, Build build,
                   QWidget* parent = nullptr);
  ~HelpLibraryFrame() override;

  // None until loaded.
  const std::shared_ptr<const HelpLibrary>& library() const { return library_; }
  QWidget* content() const { return content_; }
  bool failed() const;
  OrvaneButton* retryButton() const { return retry_; }
  void reload();
  // The content made anew from the loaded library (another language).
  void rebuild();
  // Content that holds nothing typed is made anew on a change of language.
  void setRebuildOnLanguage(bool on) { rebuildOnLanguage_ = on; }

 Q_SIGNALS:
  void loaded();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> run();
  void retext();

  std::function<QCoro::Task<std::shared_ptr<const HelpLibrary>>()> load_;
  Build build_;
  std::shared_ptr<const HelpLibrary> library_;
  QStackedWidget* stack_;
  QWidget* failure_;
  ThemedLabel* message_;
  OrvaneButton* retry_;
  QWidget* content_ = nullptr;
  bool rebuildOnLanguage_ = false;
  bool builtFa_ = false;
};

}  // namespace qiv
