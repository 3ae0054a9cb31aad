#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace qiv {

class AppLocalizations;

enum class BookRefusal { notAllowed };

// Whether the member may book, and what to say when not. The right is asked
// at the moment of the press, so a change of rights after a screen was built
// counts.
class BookGate {
 public:
  // The access check of a surface id; the accounts layer installs it. Until
  // one is installed nothing may be booked.
  using CanSee = std::function<bool(const QString& surfaceId)>;
  static void setAccessCheck(CanSee check);

  static std::optional<BookRefusal> refusal();
  static QString message(const AppLocalizations& texts, BookRefusal refusal);
  static void explain(QWidget* context, BookRefusal refusal);
  // Runs the booking action when nothing refuses it; otherwise explains why.
  static void guard(QWidget* context, const std::function<void()>& action);
};

}  // namespace qiv
