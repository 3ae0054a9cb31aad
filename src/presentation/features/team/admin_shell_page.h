#pragma once

#include "presentation/features/team/admin_team_view.h"

#include <QWidget>

namespace qiv {

class OrvaneButton;

// The team administration page ("/admin/team"): back, the title, and the
// team view, opened to invite a person when the route asks for it.
class AdminShellPage : public QWidget {
  Q_OBJECT
 public:
  // `back` closes the page on top or, with nothing to close, goes home.
  AdminShellPage(AdminTeamViewServices services, bool openInvite, std::function<void()> back = {},
                 QWidget* parent = nullptr);

  AdminTeamView* view() const { return view_; }
  OrvaneButton* backButton() const { return back_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void retitle();

  AdminTeamView* view_;
  OrvaneButton* back_;
};

}  // namespace qiv
