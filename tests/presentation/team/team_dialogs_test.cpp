// The team page's dialogs driven by events: the invite wizard's presets and
// what it sends, the transfer dialog's password and busy lock, the reset
// dialog's refusal, its paragraph's wrapped lines in either language, the links dialog's stale doctors, the provider
// link dialog's held providers, the role dialog's blocked lab row, and the dialogs that only "Done" closes.

#include "presentation/features/audit/audit_page.h"
#include "presentation/features/team/admin_team_cubit.h"
#include "presentation/features/team/invite_wizard.h"
#include "presentation/features/team/links_dialog.h"
#include "presentation/features/team/provider_link_dialog.h"
#include "presentation/features/team/reset_password_dialog.h"
#include "presentation/features/team/role_dialog.h"
#include "presentation/features/team/share_code_dialog.h"
#include "presentation/features/team/team_confirm_dialog.h"
#include "presentation/features/team/temp_password_dialog.h"
#include "presentation/features/team/transfer_dialog.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/team_fakes.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/app_text_field.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTextLayout>

namespace qiv::test {
namespace {

// Fakes and a started cubit for the invite wizard tests, with one provider in each state that
// matters: p1 is linked to the member "doc", p3 is held by a pending invitation, and p2 is free.
// "Dr Unlinked" is a dentist with the provider flag but no provider id. The services hold plain
// pointers to the two fakes, so both are declared before the cubit; members are destroyed in
// reverse order, and the cubit goes first.
struct WizardRig {
  TeamFakeMembers members;
  TeamFakeProviders providers;
  std::unique_ptr<AdminTeamCubit> cubit;
  TeamViewer viewer{QStringLiteral("user-own"), true, true};

  WizardRig() {
    members.roster = {teamMember(QStringLiteral("doc"), UserRole::dentist, QStringLiteral("Dr Ali"),
                                 MemberStatus::active, true, QStringLiteral("p1")),
                      teamMember(QStringLiteral("unl"), UserRole::dentist, QStringLiteral("Dr Unlinked"),
                                 MemberStatus::active, true)};
    providers.providers = {Provider{QStringLiteral("p1"), QStringLiteral("Ali"), QString(), std::nullopt, true},
                           Provider{QStringLiteral("p2"), QStringLiteral("Bahar"), QString(), std::nullopt, true},
                           Provider{QStringLiteral("p3"), QStringLiteral("Cyrus"), QString(), std::nullopt, true}};
    members.pending = {PendingInvitation{
        QStringLiteral("i1"), UserRole::dentist, true, QStringLiteral("Neda"), {}, QStringLiteral("p3"), std::nullopt}};
    AdminTeamServices s;
    s.members = &members;
    s.providers = &providers;
    cubit = std::make_unique<AdminTeamCubit>(std::move(s));
    // The roster, providers and invitations must be in place before start() runs. The event pass
    // afterwards lets anything start() queued settle before a wizard is built on the cubit.
    runTask(cubit->start());
    QCoreApplication::processEvents();
  }
  std::unique_ptr<InviteWizard> wizard() {
    // The viewer is copied into the closure, so a later change to `viewer` reaches only wizards
    // made after it; one already built keeps the viewer it was made with.
    TeamViewer v = viewer;
    return std::make_unique<InviteWizard>(*cubit, [v] { return v; });
  }
};

// A click on the mark of a check box or radio row, where the row takes it.
void clickMark(QAbstractButton* button) {
  // The point is given because mouseClick otherwise presses the widget's centre, and in a wide row
  // that can lie beyond the mark and its text, where the press would toggle nothing.
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

// Collects the shown texts in list order, so comparing with a QStringList checks the order and the
// number of entries as well as their wording.
QStringList comboItems(QComboBox* box) {
  QStringList out;
  for (int i = 0; i < box->count(); ++i) out.append(box->itemText(i));
  return out;
}

TEST(TeamInviteWizard, PresetsSendTheirRoleProviderFlagAndOnlyTheChoicesThatApply) {
  WizardRig rig;
  auto wizard = rig.wizard();
  wizard->show();
  // Offered providers: free ones only (p1 is linked to a member, p3 held by an invitation).
  EXPECT_EQ(comboItems(wizard->providerList()), (QStringList{QStringLiteral("Not linked"), QStringLiteral("Bahar")}));
  wizard->chooseProvider(QStringLiteral("p2"));
  // Typed with outer spaces to show that the name is trimmed on sending: "  Sara  " arrives as
  // "Sara".
  QTest::keyClicks(wizard->nameField()->lineEdit(), QStringLiteral("  Sara  "));
  // Persian digits go through typeAnyText because keyClicks narrows each character to Latin-1 and
  // would lose them. The expected "0912 123" shows the digits turned into ASCII while the inner
  // space stays.
  typeAnyText(wizard->phoneField()->lineEdit(), QStringLiteral("۰۹۱۲ ۱۲۳"));
  QTest::mouseClick(wizard->createButton(), Qt::LeftButton);
  // The click only begins the request, so the test spins the event loop until a code is minted.
  // The asserts stop the test here, before a missing invitation is dereferenced below.
  ASSERT_TRUE(waitUntil([&] { return wizard->minted().has_value(); }));
  ASSERT_TRUE(rig.members.lastInvite);
  EXPECT_EQ(rig.members.lastInvite->role, UserRole::dentist);
  EXPECT_TRUE(rig.members.lastInvite->isProvider);
  EXPECT_EQ(rig.members.lastInvite->providerId, std::optional<QString>(QStringLiteral("p2")));
  EXPECT_EQ(rig.members.lastInvite->doctorMemberId, std::nullopt);
  EXPECT_EQ(rig.members.lastInvite->displayName, std::optional<QString>(QStringLiteral("Sara")));
  EXPECT_EQ(rig.members.lastInvite->contactPhone, std::optional<QString>(QStringLiteral("0912 123")));

  // The receptionist chip: no provider sent even though one was picked under the dentist chip.
  auto front = rig.wizard();
  front->show();
  front->chooseProvider(QStringLiteral("p2"));
  QTest::mouseClick(front->chip(InviteWizard::Preset::frontDesk), Qt::LeftButton);
  EXPECT_EQ(front->preset(), InviteWizard::Preset::frontDesk);
  QTest::keyClicks(front->nameField()->lineEdit(), QStringLiteral("Mina"));
  QTest::keyClicks(front->nameField()->lineEdit(), QStringLiteral(" "));
  QTest::mouseClick(front->createButton(), Qt::LeftButton);
  // The rig is shared, so lastInvite still holds the first wizard's request at this point. Waiting
  // for this wizard's own minted code is what makes the checks below read the new request.
  ASSERT_TRUE(waitUntil([&] { return front->minted().has_value(); }));
  EXPECT_EQ(rig.members.lastInvite->role, UserRole::receptionist);
  EXPECT_FALSE(rig.members.lastInvite->isProvider);
  EXPECT_EQ(rig.members.lastInvite->providerId, std::nullopt);
  EXPECT_EQ(rig.members.lastInvite->contactPhone, std::nullopt) << "a blank phone is none";

  // An assistant for a linkable doctor only.
  auto assistant = rig.wizard();
  assistant->show();
  assistant->choosePreset(InviteWizard::Preset::assistant);
  // Dr Unlinked is missing because that member has no provider id; the roster's other dentist, Dr
  // Ali, is linked to p1. The general choice comes first.
  EXPECT_EQ(comboItems(assistant->doctorList()),
            (QStringList{QStringLiteral("All providers (general)"), QStringLiteral("Dr Ali")}));
  assistant->chooseDoctor(QStringLiteral("doc"));
  QTest::keyClicks(assistant->nameField()->lineEdit(), QStringLiteral("Roya"));
  QTest::mouseClick(assistant->createButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return assistant->minted().has_value(); }));
  EXPECT_EQ(rig.members.lastInvite->role, UserRole::assistant);
  // What is sent is the doctor's member id, "doc", not the id of the linked provider, "p1".
  EXPECT_EQ(rig.members.lastInvite->doctorMemberId, std::optional<QString>(QStringLiteral("doc")));
}

TEST(TeamInviteWizard, AdvancedLabLocksTheProviderSwitchAndANameOfSpacesIsRefused) {
  WizardRig rig;
  auto wizard = rig.wizard();
  wizard->show();
  wizard->choosePreset(InviteWizard::Preset::advanced);
  // value(0) gives an empty string for an empty list, so a missing role list fails the comparison
  // instead of reading out of range.
  EXPECT_EQ(comboItems(wizard->roleList()).value(0), u"Manager") << "the owner may invite a manager";
  wizard->chooseAdvancedRole(UserRole::dentist);
  EXPECT_TRUE(wizard->providerSwitch()->isChecked());
  wizard->chooseAdvancedRole(UserRole::lab);
  EXPECT_FALSE(wizard->providerSwitch()->isChecked());
  EXPECT_FALSE(wizard->providerSwitch()->isEnabled());
  // The resolved pair is the role and the provider flag that follow from the current choices. It
  // must agree with the locked switch: lab, and not a provider.
  EXPECT_EQ(wizard->resolved(), std::make_pair(UserRole::lab, false));
  // Going back from lab to dentist must turn the switch on again, so the forced "off" does not
  // outlast the role that caused it.
  wizard->chooseAdvancedRole(UserRole::dentist);
  EXPECT_TRUE(wizard->providerSwitch()->isChecked());

  QTest::keyClicks(wizard->nameField()->lineEdit(), QStringLiteral("   "));
  QTest::mouseClick(wizard->createButton(), Qt::LeftButton);
  EXPECT_EQ(wizard->nameError(), u"Enter the person's name.");
  // An empty lastInvite shows that the name was refused in the wizard itself, before the members
  // fake was asked to invite anyone.
  EXPECT_FALSE(rig.members.lastInvite);
  QTest::keyClicks(wizard->nameField()->lineEdit(), QStringLiteral("x"));
  EXPECT_TRUE(wizard->nameError().isEmpty());

  // Changed before the second wizard is made, since each wizard takes its copy of the viewer at
  // creation. The list expected below is the owner's without "Manager".
  rig.viewer.isOwner = false;
  auto managers = rig.wizard();
  managers->choosePreset(InviteWizard::Preset::advanced);
  EXPECT_EQ(comboItems(managers->roleList()),
            (QStringList{QStringLiteral("Dentist"), QStringLiteral("Assistant"), QStringLiteral("Receptionist"),
                         QStringLiteral("Lab technician")}));
}

TEST(TeamInviteWizard, ARefusalKeepsTheValuesAndTheBusyWizardCannotBeLeft) {
  WizardRig rig;
  // The gate and the refusal are set only after the rig is built, so its start() has already
  // finished and only the invite call meets them.
  rig.members.callsGated = true;
  rig.members.refuse = QStringLiteral("provider_taken");
  auto wizard = rig.wizard();
  wizard->show();
  QTest::keyClicks(wizard->nameField()->lineEdit(), QStringLiteral("Sara"));
  QTest::mouseClick(wizard->createButton(), Qt::LeftButton);
  // Checked straight after the click with no wait: the wizard must turn busy within the press
  // itself, or a second press could slip in before the lock.
  ASSERT_TRUE(wizard->busy());
  // QDialog routes the Escape key to reject(), so calling it directly stands for the user trying
  // to leave.
  wizard->reject();
  EXPECT_TRUE(wizard->isVisible()) << "busy: the back key does nothing";
  // Opening the gate lets the held call go on to its refusal. The wizard must then unlock, show
  // the sentence for "provider_taken" and keep the typed name, with no code minted.
  rig.members.callGate.open();
  ASSERT_TRUE(waitUntil([&] { return !wizard->busy(); }));
  EXPECT_EQ(wizard->shownError(),
            u"That schedule provider is already linked to someone or held by a pending invitation.");
  EXPECT_EQ(wizard->nameField()->lineEdit()->text(), u"Sara");
  EXPECT_FALSE(wizard->minted());
}

TEST(TeamTransferDialog, SendsThePasswordAsTypedAndAWrongOneStaysWithItsSentence) {
  // These locals are captured by reference and read on each call, so changing `refuse` or `gated`
  // later alters how the next attempt behaves. They are declared before the dialog and so outlive
  // it.
  QStringList sent;
  QString refuse = QStringLiteral("reauth_failed");
  TestGate gate;
  bool gated = false;
  TransferDialog dialog(QStringLiteral("Sima"), [&](QString password) -> QCoro::Task<> {
    // Recorded before the possible suspension, so an attempt held at the gate already counts in
    // `sent`. The password is a by-value parameter, which the coroutine frame keeps across the
    // wait.
    sent.append(password);
    if (gated) co_await qCoro(&gate, &TestGate::opened);
    if (!refuse.isEmpty()) throw MemberAdminException(refuse);
  });
  dialog.show();
  EXPECT_FALSE(dialog.transferButton()->isEnabled()) << "empty password";
  // Two spaces are enough to enable the button: a password is not trimmed, so only a truly empty
  // field counts as empty. The same spaces must reach the callback, as "  bad" shows.
  QTest::keyClicks(dialog.passwordField()->lineEdit(), QStringLiteral("  "));
  EXPECT_TRUE(dialog.transferButton()->isEnabled());
  QTest::keyClicks(dialog.passwordField()->lineEdit(), QStringLiteral("bad"));
  QTest::mouseClick(dialog.transferButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !dialog.shownError().isEmpty(); }));
  EXPECT_EQ(sent, QStringList{QStringLiteral("  bad")});
  EXPECT_EQ(dialog.shownError(), u"Re-authentication failed — wrong password.");
  EXPECT_EQ(dialog.passwordField()->lineEdit()->text(), u"  bad");
  QTest::keyClicks(dialog.passwordField()->lineEdit(), QStringLiteral("!"));
  EXPECT_TRUE(dialog.shownError().isEmpty()) << "an edit clears the sentence";

  // From here the callback succeeds, but only once the gate opens, which leaves time to test the
  // lock. Return in the password field must submit just as the button does.
  refuse.clear();
  gated = true;
  QTest::keyClick(dialog.passwordField()->lineEdit(), Qt::Key_Return);
  ASSERT_TRUE(dialog.busy());
  dialog.reject();
  QTest::mouseClick(dialog.transferButton(), Qt::LeftButton);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_FALSE(dialog.cancelButton()->isEnabled());
  // The two entries are the refused "  bad" and the attempt now held at the gate. The click made
  // while busy must not add a third.
  EXPECT_EQ(sent.size(), 2) << "a second press while busy sends nothing";
  gate.open();
  // With `refuse` empty the callback returns normally after the gate, and that normal return is
  // what closes the dialog as accepted.
  ASSERT_TRUE(waitUntil([&] { return !dialog.isVisible(); }));
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// The inked columns of each of `count` equal line bands of a picture, top to
// bottom; a band without ink is left out.
QList<std::pair<int, int>> inkedColumns(const QImage& picture, int count, const QColor& ground) {
  // Returns one (leftmost, rightmost) pair per band with ink, so a result shorter than `count`
  // tells the caller that some line was not drawn. `count` must be above zero, as the height is
  // divided by it.
  QList<std::pair<int, int>> lines;
  for (int band = 0; band < count; ++band) {
    // Start values for an empty band: left is past the last column and right is before the first,
    // so any inked pixel replaces both, and right stays -1 when there is none.
    int left = picture.width(), right = -1;
    // Multiplying before dividing shares out the remainder with no gap or overlap: a height of 50
    // in 3 bands gives rows 0-15, 16-32 and 33-49.
    for (int y = band * picture.height() / count; y < (band + 1) * picture.height() / count; ++y)
      for (int x = 0; x < picture.width(); ++x)
        if (std::abs(qGray(picture.pixel(x, y)) - qGray(ground.rgb())) > 60) {
          // A pixel counts as ink when its grey value differs from the ground by more than 60 of
          // 255, so the faint edge of a smoothed glyph does not widen the line.
          left = std::min(left, x);
          right = std::max(right, x);
        }
    if (right >= 0) lines.append({left, right});
  }
  return lines;
}

TEST(TeamTransferDialog, TheParagraphWrapsInsideItsLabelWithTheNameInOrder) {
  // A Latin name, so that the Persian sentence mixes both directions and the order of its two
  // words can be tested.
  const QString name = QStringLiteral("Sara Karimi");
  for (const bool fa : {true, false}) {
    SCOPED_TRACE(fa ? "Persian" : "English");
    TransferDialog dialog(name, [](QString) -> QCoro::Task<> { co_return; });
    applyLook(&dialog, fa, false);
    dialog.show();
    auto* body = dialog.findChild<ThemedLabel*>(QStringLiteral("transfer:body"));
    ASSERT_NE(body, nullptr);
    const QString text = body->text();
    // Widths where a line fills the label but for a few pixels: the first
    // lines break at a space and are drawn a space's width aside.
    for (const int width : {392, 300, 260, 240}) {
      SCOPED_TRACE(width);
      // The height is the label's own answer for this width. If that answer were too small, the
      // last line would be cut off and its band would come out empty below.
      body->setFixedSize(width, body->heightForWidth(width));
      const QImage picture = body->grab().toImage();
      // A second layout of the same text, font and width, made apart from the label. It tells how
      // many lines to expect in the picture and where the name falls.
      QTextLayout layout(text, body->font());
      QTextOption option;
      option.setTextDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
      option.setWrapMode(QTextOption::WordWrap);
      layout.setTextOption(option);
      layout.beginLayout();
      int laidOut = 0;
      // createLine() gives an invalid line once the text is used up, which ends the loop. Each
      // line needs its width set before it can be measured and before the next one is made,
      // because the width decides where the text breaks.
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine(), ++laidOut) {
        line.setLineWidth(width);
        EXPECT_LE(line.naturalTextWidth(), width);
      }
      layout.endLayout();
      // A paragraph that fits on one line would prove nothing about wrapping. This also keeps the
      // band count above zero.
      ASSERT_GT(laidOut, 1);
      const auto lines = inkedColumns(picture, laidOut, body->palette().color(QPalette::Window));
      // An assert rather than an expect: if a band were missing, the line numbers reported below
      // would no longer match the lines of the text.
      ASSERT_EQ(lines.size(), laidOut) << "every line within the label's height";
      for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto [left, right] = lines[i];
        // Each line starts at the label's reading edge (a glyph's side
        // bearing away) and none is cut at the other.
        if (fa) {
          // At width 392 the columns run from 0 to 391. A Persian line must have ink at column 389
          // or beyond and none in column 0; an English one must start by column 2 and have no ink
          // in column 391.
          EXPECT_GE(right, width - 3) << "line " << i << " begins short of the right edge";
          EXPECT_GT(left, 0) << "line " << i << " cut at the left edge";
        } else {
          EXPECT_LE(left, 2) << "line " << i;
          EXPECT_LT(right, width - 1) << "line " << i << " cut at the right edge";
        }
      }
      // The name reads left to right inside the sentence, in either language.
      const int first = int(text.indexOf(u"Sara")) + 1, last = int(text.indexOf(u"Karimi")) + 1;
      const QTextLine nameLine = layout.lineForTextPosition(first);
      // Horizontal positions can be compared only within one line, so a width that splits the name
      // between two lines skips this check.
      if (nameLine.lineNumber() == layout.lineForTextPosition(last).lineNumber())
        EXPECT_LT(nameLine.cursorToX(first), nameLine.cursorToX(last));
    }
  }
  applyLook(nullptr, false, false);
}

TEST(TeamResetDialog, AProvidersPasswordIsRefusedInsideTheDialog) {
  ResetPasswordDialog dialog(QStringLiteral("Dr Ali"), []() -> QCoro::Task<QString> {
    throw MemberAdminException(QStringLiteral("provider_protected"));
    // Not reached, but needed: without a co_return the lambda would not be a coroutine, and the
    // exception would leave the call itself instead of being kept in the task until the dialog
    // awaits it.
    co_return QString();
  });
  dialog.show();
  QTest::mouseClick(dialog.resetButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !dialog.shownError().isEmpty(); }));
  EXPECT_EQ(dialog.shownError(),
            u"A provider's password can't be reset here; they recover it with their own recovery codes.");
  EXPECT_TRUE(dialog.isVisible());
  // A refused reset must leave no password behind, so a caller reading this afterwards cannot take
  // the attempt for a success.
  EXPECT_TRUE(dialog.temporaryPassword().isEmpty());
}

TEST(TeamLinksDialog, AStaleDoctorIsShownCheckedAndSavingDropsIt) {
  AdminTeamState state;
  const ClinicMember doc = teamMember(QStringLiteral("doc"), UserRole::dentist, QStringLiteral("Dr Ali"),
                                      MemberStatus::active, true, QStringLiteral("p1"));
  const ClinicMember gone = teamMember(QStringLiteral("old"), UserRole::dentist, QStringLiteral("Dr Old"),
                                       MemberStatus::disabled, true, QStringLiteral("p2"));
  ClinicMember assistant = teamMember(QStringLiteral("as"), UserRole::assistant, QStringLiteral("Roya"));
  // The stale doctor comes first, so the expected list also shows that dropping "old" leaves "doc"
  // in place.
  assistant.assignedDoctorMemberIds = {QStringLiteral("old"), QStringLiteral("doc")};
  state.members = {doc, gone, assistant};
  LinksDialog dialog(state, assistant);
  dialog.show();
  ASSERT_NE(dialog.rowFor(QStringLiteral("old")), nullptr);
  EXPECT_TRUE(dialog.rowFor(QStringLiteral("old"))->isChecked());
  EXPECT_EQ(dialog.rowFor(QStringLiteral("old"))->text(), u"Dr Old");
  EXPECT_TRUE(dialog.warnsStale());
  // The stale row stays checked on screen, yet the list to store already leaves it out: the checks
  // show what is linked now, not what will be saved.
  EXPECT_EQ(dialog.linksToStore(), QStringList{QStringLiteral("doc")});
  QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
  // This result() is an optional list of doctor ids, not QDialog's integer code, and it has no
  // value until a save goes through.
  ASSERT_TRUE(waitUntil([&] { return dialog.result().has_value(); }));
  EXPECT_EQ(*dialog.result(), QStringList{QStringLiteral("doc")});
}

TEST(TeamLinksDialog, UncheckingTheLastLinkAsksBeforeMakingAGeneralAssistant) {
  AdminTeamState state;
  const ClinicMember gone = teamMember(QStringLiteral("old"), UserRole::dentist, QStringLiteral("Dr Old"),
                                       MemberStatus::disabled, true, QStringLiteral("p2"));
  ClinicMember assistant = teamMember(QStringLiteral("as"), UserRole::assistant, QStringLiteral("Roya"));
  // The assistant's only link is to a disabled doctor, so unchecking that one row leaves nothing
  // checked, and the summary then reads "All providers".
  assistant.assignedDoctorMemberIds = {QStringLiteral("old")};
  state.members = {gone, assistant};
  LinksDialog dialog(state, assistant);
  dialog.show();
  clickMark(dialog.rowFor(QStringLiteral("old")));
  EXPECT_FALSE(dialog.rowFor(QStringLiteral("old"))->isChecked());
  EXPECT_EQ(dialog.summary(), u"All providers");
  QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
  TeamConfirmDialog* ask = nullptr;
  // The question opens some time after the click. The condition looks it up on each turn and
  // leaves the pointer in `ask` for the lines below.
  ASSERT_TRUE(waitUntil([&] {
    ask = dialog.findChild<TeamConfirmDialog*>();
    return ask && ask->isVisible();
  }));
  EXPECT_TRUE(ask->windowTitle().startsWith(u"Make "));
  QTest::mouseClick(ask->cancelButton(), Qt::LeftButton);
  // Waits until the question is no longer a child of the dialog, not merely hidden. Otherwise the
  // next search could find the old one, and `ask` must be looked up again because its earlier
  // object is gone.
  ASSERT_TRUE(waitUntil([&] { return !dialog.findChild<TeamConfirmDialog*>(); }));
  EXPECT_TRUE(dialog.isVisible()) << "cancelled: the links dialog stays";
  EXPECT_FALSE(dialog.result());
  QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] {
    ask = dialog.findChild<TeamConfirmDialog*>();
    return ask && ask->isVisible();
  }));
  QTest::mouseClick(ask->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return dialog.result().has_value(); }));
  // An empty list is a real answer, "no links", and differs from the empty optional seen after the
  // cancel, which meant that nothing was saved.
  EXPECT_TRUE(dialog.result()->isEmpty());
}

TEST(TeamProviderLinkDialog, TakenAndHeldProvidersAreDisabledAndSaveWaitsForAChange) {
  AdminTeamState state;
  const ClinicMember me = teamMember(QStringLiteral("me"), UserRole::dentist, QStringLiteral("Sara"),
                                     MemberStatus::active, true, QStringLiteral("p1"));
  // This member is disabled but still carries p2, and that is enough to keep p2 from being offered
  // to anyone else.
  const ClinicMember other = teamMember(QStringLiteral("ot"), UserRole::dentist, QStringLiteral("Dr Ali"),
                                        MemberStatus::disabled, true, QStringLiteral("p2"));
  state.members = {me, other};
  state.providers = {Provider{QStringLiteral("p1"), QStringLiteral("Sara"), QString(), std::nullopt, true},
                     Provider{QStringLiteral("p2"), QStringLiteral("Ali"), QString(), std::nullopt, true},
                     Provider{QStringLiteral("p3"), QStringLiteral("Neda"), QString(), std::nullopt, true},
                     Provider{QStringLiteral("p4"), QStringLiteral("Omid"), QString(), std::nullopt, true}};
  state.pending = {PendingInvitation{
      QStringLiteral("i"), UserRole::dentist, true, QStringLiteral("Neda"), {}, QStringLiteral("p3"), std::nullopt}};
  ProviderLinkDialog dialog(me, state);
  dialog.show();
  // p1 is taken as well, but by the member being edited, so its row must stay usable and start out
  // checked.
  EXPECT_TRUE(dialog.rowFor(QStringLiteral("p1"))->isEnabled());
  EXPECT_TRUE(dialog.rowFor(QStringLiteral("p1"))->isChecked());
  EXPECT_FALSE(dialog.rowFor(QStringLiteral("p2"))->isEnabled());
  EXPECT_TRUE(dialog.subtitleOf(QStringLiteral("p2")).startsWith(u"Linked to "));
  EXPECT_FALSE(dialog.rowFor(QStringLiteral("p3"))->isEnabled());
  EXPECT_TRUE(dialog.subtitleOf(QStringLiteral("p3")).startsWith(u"Held for "));
  EXPECT_FALSE(dialog.saveButton()->isEnabled());
  // The row with an empty id stands for "no provider". Choosing it differs from the current p1,
  // and that difference is what enables the save button.
  clickMark(dialog.rowFor(QString()));
  ASSERT_TRUE(dialog.saveButton()->isEnabled());
  QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
  // Two levels of optional: the outer one tells whether a choice was saved, the inner one which
  // provider it names. A saved choice without a provider id means unlink, and it must be set by
  // the time the click returns.
  ASSERT_TRUE(dialog.choice());
  EXPECT_EQ(dialog.choice()->providerId, std::nullopt) << "unlink";
}

TEST(TeamRoleDialog, AProvidersLabRowIsDisabledWithItsReason) {
  // A provider by flag alone, with no provider id: the flag is enough to block the lab row.
  const ClinicMember dentist =
      teamMember(QStringLiteral("d"), UserRole::dentist, QStringLiteral("Sara"), MemberStatus::active, true);
  RoleDialog dialog(dentist, assignableRoles(TeamViewer{QString(), false, false}));
  dialog.show();
  // rowFor() gives null for a role that was not offered, while a role that is offered but not
  // allowed has a disabled row with its reason, as lab does.
  EXPECT_EQ(dialog.rowFor(UserRole::manager), nullptr) << "a manager's list has no manager";
  EXPECT_FALSE(dialog.rowFor(UserRole::lab)->isEnabled());
  EXPECT_EQ(dialog.subtitleOf(UserRole::lab), u"Remove provider status first.");
  clickMark(dialog.rowFor(UserRole::assistant));
  EXPECT_EQ(dialog.chosen(), std::optional<UserRole>(UserRole::assistant));
}

TEST(TeamOneTimeDialogs, OnlyDoneClosesAndTheShareTextKeepsTheCodeLeftToRight) {
  ShareCodeDialog share(QStringLiteral("7K3M9PQ1"), DateTime::utc(2026, 12, 25), QStringLiteral("Nika Dental"));
  share.show();
  // The raw eight characters are shown with the QIV prefix and in two groups of four.
  EXPECT_EQ(share.shownCode(), u"QIV-7K3M-9PQ1");
  share.reject();
  EXPECT_TRUE(share.isVisible()) << "the back key leaves it open";
  QTest::mouseClick(share.doneButton(), Qt::LeftButton);
  EXPECT_FALSE(share.isVisible());

  TempPasswordDialog temp(QStringLiteral("Sima"), QStringLiteral("tmp-1"));
  temp.show();
  temp.reject();
  EXPECT_TRUE(temp.isVisible());
  EXPECT_EQ(temp.shownPassword(), u"tmp-1");
  QTest::mouseClick(temp.doneButton(), Qt::LeftButton);
  EXPECT_FALSE(temp.isVisible());

  const QString code = QStringLiteral("QIV-7K3M-9PQ1");
  // U+2066 opens a left-to-right isolate and U+2069 closes it. Inside a right-to-left sentence
  // they keep the hyphenated groups of the code in order, whatever text stands around them.
  const QString ltr = QChar(0x2066) + code + QChar(0x2069);
  // A clinic name of spaces counts as no name, so the sentence falls back to "our clinic". The
  // code and the date are passed in already formatted and appear as given.
  EXPECT_EQ(
      ShareCodeDialog::shareText(false, QStringLiteral("  "), code, QStringLiteral("Dec 25")),
      QStringLiteral("Join our clinic on Qiv: install the app, sign in with your own account, then enter the code ") +
          ltr + QStringLiteral(". It works until Dec 25."));
  EXPECT_TRUE(ShareCodeDialog::shareText(true, QStringLiteral("مطب نیکا"), code, QStringLiteral("۴ دی")).contains(ltr));
}

// A flow waiting on a dialog ends when the dialog's window goes: while it
// is still open, and after it answered but before the answer was handled.
TEST(TeamDialogWait, AFlowWaitingOnADialogEndsWhenItsWindowGoes) {
  const struct {
    const char* name;
    bool answered;
    int expected;
  } cases[] = {
      {"still open", false, QDialog::Rejected},
      {"answered, not yet handled", true, QDialog::Accepted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto window = std::make_unique<QWidget>();
    // The window owns the dialog, so destroying the window deletes it too. The raw pointer must
    // not be used after the reset below.
    auto* share = new ShareCodeDialog(QStringLiteral("7K3M9PQ1"), DateTime::utc(2026, 12, 25),
                                      QStringLiteral("Nika Dental"), {}, window.get());
    // The flow starts at once and shows the dialog before the call returns, which is why the
    // visibility can be checked without a wait.
    QCoro::Task<int> flow = runDialog(share);
    ASSERT_TRUE(share->isVisible());
    // The window is destroyed straight after this click, with no turn of the event loop made by
    // the test in between, so the answer is given but the waiting flow has not yet taken it up.
    if (c.answered) QTest::mouseClick(share->doneButton(), Qt::LeftButton);
    window.reset();
    settleEvents();
    // Checked before runTask, which would otherwise be left waiting on a flow that does not end.
    // An unanswered dialog must give Rejected, while a "Done" already pressed must still count as
    // Accepted.
    ASSERT_TRUE(flow.isReady()) << "the flow still waits on a dialog that is gone";
    EXPECT_EQ(runTask(std::move(flow)), c.expected);
  }
}

}  // namespace
}  // namespace qiv::test
