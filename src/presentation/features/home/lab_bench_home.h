#pragma once

#include <QWidget>
#include <functional>

namespace qiv {

class OrvaneButton;
class OrvaneGreetingHeader;
class OrvaneSectionCard;
class ThemedLabel;

// The home of lab members: a greeting, the way to all lab cases and the
// bench's queue. The lab case store is not in this build yet, so the bench
// says so instead of showing counts or an empty queue that would look real.
class LabBenchHome : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void(const QString& route)> navigate;
    std::function<bool(const QString& route)> allowsLocation;
    std::function<QString()> greetingName;
  };
  explicit LabBenchHome(Actions actions, QWidget* parent = nullptr);
  void refresh();
  OrvaneGreetingHeader* greeting() const { return greeting_; }
  OrvaneButton* allCases() const { return allCases_; }
  ThemedLabel* notice() const { return notice_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  Actions actions_;
  OrvaneGreetingHeader* greeting_;
  OrvaneButton* allCases_;
  OrvaneSectionCard* queue_;
  ThemedLabel* notice_;
};

}  // namespace qiv
