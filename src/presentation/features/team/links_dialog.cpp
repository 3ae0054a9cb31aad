/*
 * Lets the user tick the providers an assistant works for and hands the choice back through
 * result_. The constructor sorts ids into choosable_ and stale_ and builds one checkbox per id,
 * whose handlers edit selected_. After each edit refresh() works out the summary and the stale
 * warning again. save() turns selected_ into the list to store, may ask for confirmation first,
 * and only then sets result_ and accepts.
 */
#include "presentation/features/team/links_dialog.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "presentation/features/team/team_confirm_dialog.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace qiv {

LinksDialog::LinksDialog(AdminTeamState state, ClinicMember member, QWidget* parent)
    : QDialog(parent), state_(std::move(state)), member_(std::move(member)) {
  const bool fa = AppDate::isFa(parent ? static_cast<QObject*>(parent) : this);
  TeamDialogFrame frame =
      makeTeamDialogFrame(this, fa ? QStringLiteral("اختصاص به درمانگر") : QStringLiteral("Assign to providers"));
  for (const ClinicMember& d : linkableDoctors(state_.members, member_.id)) choosable_.append(d.id);
  // Assigned ids that linkableDoctors() did not return are stale. With A and B assigned and A and
  // C linkable, choosable_ is A, C and stale_ is B, so the rows run A, C, B.
  for (const QString& id : member_.assignedDoctorMemberIds)
    if (!choosable_.contains(id)) stale_.append(id);
  // Starts from the stored links, stale ones included, so stale rows open ticked. Newly ticked ids
  // are appended, which keeps the stored order in front.
  selected_ = member_.assignedDoctorMemberIds;

  frame.body->addWidget(teamParagraph(
      this, fa ? QStringLiteral("برای دستیار عمومی که به همهٔ درمانگران کمک می\u200cکند، هیچ\u200cکدام را تیک نزنید.")
               : QStringLiteral("Leave all unchecked for a general assistant who helps every provider.")));
  // Looks for another active provider who cannot be linked, so that the note below explains why
  // that person is absent from the choices.
  bool unlinkedProvider = false;
  for (const ClinicMember& m : state_.members)
    if (m.id != member_.id && m.status == MemberStatus::active && m.isProvider && !isLinkableDoctor(m))
      unlinkedProvider = true;
  if (unlinkedProvider)
    frame.body->addWidget(teamParagraph(
        this, fa ? QStringLiteral("فقط درمانگرانی را می\u200cتوان انتخاب کرد که به نوبت\u200cدهی متصل\u200cاند.")
                 : QStringLiteral("Only providers linked to the schedule can be chosen.")));
  if (choosable_.isEmpty() && stale_.isEmpty())
    frame.body->addWidget(
        teamParagraph(this, fa ? QStringLiteral("هنوز درمانگری برای انتخاب نیست؛ این دستیار عمومی خواهد بود.")
                               : QStringLiteral("No provider can be chosen yet, so this assistant will be general.")));

  for (const QString& id : choosable_) {
    const auto doctor = state_.memberById(id);
    auto* box = new QCheckBox(doctor ? state_.labelFor(*doctor, fa) : id, this);
    box->setObjectName(QStringLiteral("link:") + id);
    // Set before the toggled handler is connected. The handler calls refresh(), which uses
    // staleWarning_, and that label does not exist yet at this point.
    box->setChecked(selected_.contains(id));
    connect(box, &QCheckBox::toggled, this, [this, id](bool on) {
      if (on && !selected_.contains(id)) selected_.append(id);
      if (!on) selected_.removeAll(id);
      refresh();
    });
    rows_.insert(id, box);
    frame.body->addWidget(box);
  }
  for (const QString& id : stale_) {
    const auto doctor = state_.memberById(id);
    const QString title = doctor ? state_.labelFor(*doctor, fa) : doctorLinkProblemLabel(std::nullopt, fa);
    auto* box = new QCheckBox(title, this);
    box->setObjectName(QStringLiteral("link:") + id);
    box->setChecked(selected_.contains(id));
    box->setProperty("stale", true);
    // A stale link can only be taken away.
    connect(box, &QCheckBox::toggled, this, [this, id, box](bool on) {
      if (on) {
        // Without the blocker, unticking here would emit toggled(false) and run the removal path
        // below from inside this call.
        const QSignalBlocker block(box);
        box->setChecked(false);
        return;
      }
      selected_.removeAll(id);
      // Once unticked, the row is disabled, so the removal cannot be taken back in this dialog
      // except by cancelling it.
      box->setEnabled(false);
      refresh();
    });
    rows_.insert(id, box);
    frame.body->addWidget(box);
    auto* problem = teamParagraph(this, doctorLinkProblemLabel(doctorLinkProblem(id, state_.members), fa), true);
    frame.body->addWidget(problem);
  }
  // With no rows there is nothing to sum up: summary_ stays null, which refresh() and summary()
  // both check for.
  if (!choosable_.isEmpty() || !stale_.isEmpty()) {
    summary_ = teamParagraph(this, QString());
    summary_->setObjectName(QStringLiteral("links:summary"));
    frame.body->addWidget(summary_);
  }
  staleWarning_ = teamParagraph(
      this,
      fa ? QStringLiteral("درمانگرانِ خاکستری نمی\u200cتوانند اختصاص\u200cیافته بمانند؛ با ذخیره برداشته می\u200cشوند.")
         : QStringLiteral("Greyed providers can't stay assigned — saving removes them."),
      true);
  frame.body->addWidget(staleWarning_);

  auto* cancel = new OrvaneButton(
      OrvaneButton::Variant::text, teamCancelLabel(fa), [this] { reject(); }, std::nullopt, this);
  cancel->setObjectName(QStringLiteral("team:cancel"));
  save_ = new PrimaryButton(
      fa ? QStringLiteral("ذخیره") : QStringLiteral("Save"),
      [this] {
        // asking_ is true while the confirmation is open, so another press cannot start a second
        // save() beside the waiting one.
        if (!asking_) startDetached(save(), QStringLiteral("AdminTeam"), QStringLiteral("save links"));
      },
      std::nullopt, false, this);
  save_->setObjectName(QStringLiteral("team:confirm"));
  frame.actions->addWidget(cancel);
  frame.actions->addWidget(save_);
  // Must come after the rows and labels are built, as it fills in the summary and decides whether
  // the warning shows.
  refresh();
}

// The summary and save() both go through this, so the text shown describes the list that would be
// stored, not the raw ticks.
QStringList LinksDialog::linksToStore() const { return linksToSave(selected_, state_.members, member_.id); }

QString LinksDialog::summary() const { return summary_ ? summary_->text() : QString(); }

// isHidden() reflects the label's own flag, while isVisible() would also be false whenever the
// dialog itself is not on screen.
bool LinksDialog::warnsStale() const { return !staleWarning_->isHidden(); }

void LinksDialog::refresh() {
  const bool fa = AppDate::isFa(this);
  if (summary_)
    summary_->setText(!linksToStore().isEmpty()
                          ? (fa ? QStringLiteral("فقط برای بیمارانِ درمانگرانِ تیک\u200cخورده می\u200cتواند در پرونده "
                                                 "ثبت کند و رادیوگرافی بگیرد.")
                                : QStringLiteral("They can chart and add radiographs only for the patients of the "
                                                 "providers checked above."))
                          : (fa ? QStringLiteral("همهٔ درمانگران") : QStringLiteral("All providers")));
  // One ticked stale row is enough. With B and D stale, unticking B leaves the warning up for D,
  // and unticking D hides it.
  bool staleChecked = false;
  for (const QString& id : stale_) staleChecked = staleChecked || selected_.contains(id);
  staleWarning_->setVisible(staleChecked);
}

QCoro::Task<> LinksDialog::save() {
  // The dialog can be destroyed while the coroutine waits for the answer, so this pointer has to
  // be tested before any member is touched again.
  QPointer<LinksDialog> self(this);
  // Taken once, before the question, so the list that is confirmed is the list that is stored.
  const QStringList links = linksToStore();
  if (linksSaveWidens(member_, links)) {
    asking_ = true;
    // The text builder holds its own copies of the member and state, so it does not reach into the
    // dialog when it is called.
    const bool yes = co_await askTeamConfirm(this, [member = member_, state = state_](bool fa) {
      const QString name = isolatedText(state.labelFor(member, fa));
      return TeamConfirmDialog::Texts{
          fa ? name + QStringLiteral(" دستیار عمومی شود؟")
             : QStringLiteral("Make ") + name + QStringLiteral(" a general assistant?"),
          {{fa ? QStringLiteral("وقتی هیچ درمانگری تیک نخورده باشد، برای همهٔ بیماران می\u200cتواند در پرونده ثبت کند "
                                "و رادیوگرافی بگیرد.")
               : QStringLiteral("With no provider checked, they can chart and add radiographs for every patient."),
            false}},
          fa ? QStringLiteral("عمومی شود") : QStringLiteral("Make general")};
    });
    if (!self) co_return;
    asking_ = false;
    // Refusing leaves the dialog open with its ticks unchanged. asking_ is already cleared, so
    // Save works again.
    if (!yes) co_return;
  }
  // Set before accept(), so whoever reacts to the closing finds it filled. An empty list is a real
  // answer, a general assistant, and differs from the unset result of a cancel.
  result_ = links;
  accept();
}

}  // namespace qiv
