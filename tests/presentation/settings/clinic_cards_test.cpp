// The clinic's own settings cards (logo and colour, online booking, the
// status colours and the e-mail preview) and the colour dialog, driven by
// events over the settings held in memory, a real picker copy and a store
// that keeps what it was given.
#include "core/utils/completer.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "domain/appointments/booking_link.h"
#include "l10n/app_localizations.h"
#include "presentation/features/documents/stored_files.h"
#include "presentation/features/patients/patient_photo.h"
#include "presentation/features/settings/booking_settings_card.h"
#include "presentation/features/settings/clinic_settings_editor.h"
#include "presentation/features/settings/email_preview_card.h"
#include "presentation/features/settings/logo_colour_card.h"
#include "presentation/features/settings/settings_colour_dialog.h"
#include "presentation/features/settings/settings_edit_guard.h"
#include "presentation/features/settings/settings_entries.h"
#include "presentation/features/settings/settings_services.h"
#include "presentation/features/settings/status_colour_card.h"
#include "settings_test_repository.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/theme/orvane_theme.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace qiv::test {
namespace {

// Runs the event loop until the condition holds or ten seconds have passed. The result has to be
// checked, as a timeout gives false and does not stop the test.
bool clinicCardsWait(const std::function<bool()>& condition) { return waitUntil(condition, std::chrono::seconds(10)); }

ClinicSettings clinicCardsRow() {
  ClinicSettings s;
  s.clinicId = QStringLiteral("c1");
  s.clinicName = QStringLiteral("Lotus Dental");
  s.operatories = {QStringLiteral("Op 1")};
  return s;
}

// The colour dialog open over the window, once it shows.
SettingsColourDialog* openColourDialog() {
  // Stays null when no dialog shows in time, so callers assert on the result before they use it.
  SettingsColourDialog* found = nullptr;
  clinicCardsWait([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<SettingsColourDialog*>(w); d && d->isVisible()) found = d;
    return found != nullptr;
  });
  return found;
}

// The comparison is made on text, and colorToHex writes capitals, so the hex has to be given as
// "#38BDF8" and not in small letters. A colour that is no preset clicks nothing.
void tapSwatch(SettingsColourDialog* dialog, const QString& hex) {
  for (SettingsColourSwatch* s : dialog->swatches())
    if (colorToHex(s->colour()) == hex) QTest::mouseClick(s, Qt::LeftButton);
}

// The picker over a file the user has: it makes the real private copy.
class ClinicCardsPicker : public PhotoPicker {
 public:
  // Empty stands for a user who closed the picker without choosing.
  std::optional<QString> picked;
  // Kept so that a test can check afterwards whether the temporary copy was removed.
  std::optional<QString> lastCopy;
  int maxWidth = 0;
  int quality = 0;
  bool hasCamera() const override { return false; }
  QCoro::Task<std::optional<QString>> pickImage(PhotoSource, int width, int q, QWidget*) override {
    // The limits the card asked for are noted even when nothing is picked.
    maxWidth = width;
    quality = q;
    if (!picked) co_return std::nullopt;
    lastCopy = makePickerCopy(*picked, width, q);
    std::optional<QString> copy = lastCopy;
    co_return copy;
  }
};

// Object storage that keeps each upload, answers an address, and can be held
// open or made to fail.
class ClinicCardsStore : public ObjectFileStore {
 public:
  QStringList extensions;
  QList<QByteArray> uploads;
  int uploadsEnded = 0;  // answered or refused
  bool fail = false;
  // Without a gate an upload is answered at once. With one it stays suspended until the test
  // completes it.
  std::optional<Completer<bool>> gate;
  QCoro::Task<std::optional<QString>> signedDownloadUrl(QString) override { co_return std::nullopt; }
  QCoro::Task<QString> uploadBytes(QByteArray bytes, QString extension) override {
    // Extension and bytes are recorded before the gate, so a test can see that an upload has begun
    // while it is still held.
    extensions << extension;
    uploads << bytes;
    if (gate) co_await gate->future();
    // Counted before the refusal is thrown, so the counter moves for both outcomes and a test can
    // wait for either.
    ++uploadsEnded;
    if (fail) throw AppException(QStringLiteral("storage refused"));
    // The number in the address is the count of uploads so far, so the first one is stored as
    // logo-1.jpg and a second gets another address.
    co_return QStringLiteral("https://storage.test/c1/record/logo-%1%2").arg(uploads.size()).arg(extension);
  }
};

// Holds everything a settings card works with. The services and each scope keep plain pointers to
// these members, so cards must be gone before the members are. The window is declared last for
// that reason, which makes it the first to be destroyed.
struct ClinicCardsTest : ::testing::Test {
  InMemorySettingsRepository repo;
  SettingsServices services;
  std::unique_ptr<ClinicSettingsEditor> editor;
  SettingsEditGuard guard;
  ClinicCardsPicker picker;
  ClinicCardsStore store;
  // Read through a function each time the right is asked for, so a test can withdraw it halfway by
  // changing this flag.
  bool mayChange = true;
  std::unique_ptr<QWidget> window;

  void SetUp() override {
    // Back to English and the light theme, since the tests compare English texts and theme colours
    // and an earlier one may have changed the look.
    applyLook(nullptr, false, false);
    // The row has to be in place before startEditor(), because the editor loads it when it starts.
    repo.row = clinicCardsRow();
    services.repository = &repo;
    services.mayChangeClinicSettings = [this] { return mayChange; };
    services.canSeeSurface = [](const QString&) { return true; };
    services.photoPicker = &picker;
    services.fileStore = &store;
    startEditor();
  }
  void TearDown() override {
    // Destroys the cards while the editor, the guard and the services they point to are still
    // there.
    window.reset();
    applyLook(nullptr, false, false);
  }
  // Replaces the editor with one that has loaded the present row. After a direct change to
  // repo.row call this first and build the card from a new scope(), which carries the new editor's
  // pointer.
  void startEditor() {
    editor = std::make_unique<ClinicSettingsEditor>(QStringLiteral("c1"), repo, QStringList{});
    runTask(editor->start());
  }
  SettingsScope scope(bool fa = false) {
    return SettingsScope{&lookupAppLocalizations(fa ? QLocale(QLocale::Persian, QLocale::Iran)
                                                    : QLocale(QLocale::English, QLocale::UnitedStates)),
                         editor.get(), &guard, &services};
  }
  // The card in a window of its own, shown, so its notices have a place.
  template <typename Card>
  Card* host(Card* card) {
    // Assigning the new window deletes the one before it together with its card, so a pointer from
    // an earlier host() call is no longer valid after this.
    window = std::make_unique<QWidget>();
    window->resize(760, 700);
    auto* column = new QVBoxLayout(window.get());
    // The layout gives the card to the window, which owns it from here on. That is why the tests
    // create cards with new and don't delete them.
    column->addWidget(card);
    column->addStretch(1);
    // A child of a hidden window reports isVisible() as false, so the visibility checks mean
    // something only once the window shows.
    window->show();
    return card;
  }
  // The text of the notice now showing in the current window, or an empty string when there is
  // none.
  QString notice() const {
    auto* snack = SnackBarHost::of(window.get());
    return snack && snack->current() ? snack->current()->request().message : QString();
  }
};

// ---- the colour dialog ----

TEST(SettingsColourPresets, SixteenOpaqueNamedColoursInOrder) {
  const auto& presets = settingsPresetColours();
  ASSERT_EQ(presets.size(), 16);
  EXPECT_EQ(colorToHex(presets.first().colour()), u"#38BDF8");
  EXPECT_EQ(presets.first().name(false), u"Sky blue");
  EXPECT_EQ(presets.first().name(true), u"آبی آسمانی");
  EXPECT_EQ(colorToHex(presets.last().colour()), u"#111827");
  EXPECT_EQ(presets.last().name(true), u"مشکی");
  // The hex form has no place for transparency, so a preset that was not opaque would come back
  // from storage as another colour.
  for (const auto& p : presets) EXPECT_EQ(p.colour().alpha(), 255) << p.name(false).toStdString();
}

TEST(SettingsColourPresets, TheCheckMarkIsBlackOnLightColoursAndWhiteOnDarkOnes) {
  const struct {
    const char* hex;
    bool black;
  } cases[] = {{"#EAB308", true}, {"#38BDF8", true}, {"#111827", false}, {"#6366F1", false}, {"#FFFFFF", true}};
  // White and #111827 pin the two ends. The two blues fall on different sides: #38BDF8 takes a
  // black mark and #6366F1 a white one.
  for (const auto& c : cases)
    EXPECT_EQ(settingsCheckIsBlack(*colorFromHex(QString::fromLatin1(c.hex))), c.black) << c.hex;
}

TEST_F(ClinicCardsTest, TheDialogMarksTheCurrentColourAndAnswersTheTappedOneOrNoneOnCancel) {
  window = std::make_unique<QWidget>();
  window->show();
  // The task runs as soon as it is made, up to the open dialog. It is kept here unfinished while
  // the test works the dialog, and runTask collects the answer later. The colour is given in small
  // letters and must still match its preset.
  auto picked = pickSettingsColor(window.get(), colorFromHex(QStringLiteral("#0ea5e9")));
  SettingsColourDialog* dialog = openColourDialog();
  ASSERT_TRUE(dialog);
  // Counting the marked swatches catches both a missing mark and a second one.
  int selected = 0;
  for (SettingsColourSwatch* s : dialog->swatches())
    if (s->selected()) {
      ++selected;
      EXPECT_EQ(colorToHex(s->colour()), u"#0EA5E9");
      EXPECT_EQ(s->accessibleName(), u"Deep sky blue");
    }
  EXPECT_EQ(selected, 1);
  saveScreenshot(dialog, QStringLiteral("settings_colour_dialog"));
  // The tap alone ends the choice; no confirming button is pressed before the result is read.
  tapSwatch(dialog, QStringLiteral("#38BDF8"));
  const std::optional<QColor> chosen = runTask(std::move(picked));
  ASSERT_TRUE(chosen);
  EXPECT_EQ(colorToHex(*chosen), u"#38BDF8");

  // With no current colour no swatch may be marked, and cancelling gives an empty answer, which
  // differs from any chosen colour.
  auto cancelled = pickSettingsColor(window.get(), std::nullopt);
  dialog = openColourDialog();
  ASSERT_TRUE(dialog);
  for (SettingsColourSwatch* s : dialog->swatches()) EXPECT_FALSE(s->selected());
  QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
  EXPECT_FALSE(runTask(std::move(cancelled)));
}

// ---- the status colour cards ----

TEST_F(ClinicCardsTest, AStoredBoardColourShowsWithItsOwnResetAndTheMapsResetWritesTheEmptyMap) {
  repo.row->visitStatusColors = {{QStringLiteral("no_show"), QStringLiteral("#FF0000")}};
  // The row was changed after SetUp started its editor, so a new editor has to load it before the
  // card is built.
  startEditor();
  auto* card = host(new StatusColourCard(StatusColourMap::board, scope()));
  EXPECT_EQ(card->swatch(QStringLiteral("no_show"))->colour(), QColor(255, 0, 0));
  for (const QString& status : statusColourStatuses(StatusColourMap::board)) {
    // A reset button belongs to an override: only no_show has a stored colour, so only its button
    // shows.
    EXPECT_EQ(card->resetButton(status)->isVisible(), status == u"no_show") << status.toStdString();
    EXPECT_TRUE(card->swatch(status)->editable());
  }
  EXPECT_TRUE(card->resetAllButton()->isVisible());
  EXPECT_EQ(card->swatch(QStringLiteral("no_show"))->accessibleName(), u"Color for No-show");
  saveScreenshot(card, QStringLiteral("settings_board_colours"));

  // The click goes to the button of no_show alone. That was the only entry, so removing it leaves
  // the map empty, and the button that resets everything disappears too.
  QTest::mouseClick(card->resetButton(QStringLiteral("no_show")), Qt::LeftButton);
  ASSERT_TRUE(clinicCardsWait([&] { return repo.row->visitStatusColors.isEmpty(); }));
  EXPECT_FALSE(card->resetAllButton()->isVisible());
  EXPECT_NE(card->swatch(QStringLiteral("no_show"))->colour(), QColor(255, 0, 0));
}

TEST_F(ClinicCardsTest, TappingASwatchWritesTheChosenColourIntoACopyOfTheMapAndCancelWritesNothing) {
  repo.row->confirmationStatusColors = {{QStringLiteral("sent"), QStringLiteral("#123456")}};
  // A colour in a map this card does not show. It is there to prove that saving one map leaves the
  // others as they were.
  repo.row->toothStatusColors = {{QStringLiteral("WATCH"), QStringLiteral("#ABCDEF")}};
  startEditor();
  auto* card = host(new StatusColourCard(StatusColourMap::confirmation, scope()));
  QTest::mouseClick(card->swatch(QStringLiteral("declined")), Qt::LeftButton);
  SettingsColourDialog* dialog = openColourDialog();
  ASSERT_TRUE(dialog);
  tapSwatch(dialog, QStringLiteral("#EF4444"));
  // One entry was stored and another is added, so a size of two means that the choice was merged
  // in. A write that replaced the map would leave one.
  ASSERT_TRUE(clinicCardsWait([&] { return repo.row->confirmationStatusColors.size() == 2; }));
  EXPECT_EQ(repo.row->confirmationStatusColors.value(QStringLiteral("declined")), u"#EF4444");
  EXPECT_EQ(repo.row->confirmationStatusColors.value(QStringLiteral("sent")), u"#123456");
  EXPECT_EQ(repo.row->toothStatusColors.value(QStringLiteral("WATCH")), u"#ABCDEF") << "other maps stay";

  // Taken after the first write, so that the later comparison counts only what the cancelled
  // choice might save.
  const int saves = repo.saves;
  QTest::mouseClick(card->swatch(QStringLiteral("sent")), Qt::LeftButton);
  dialog = openColourDialog();
  ASSERT_TRUE(dialog);
  // The stored #123456 is shown on the card, but the dialog has only the presets to mark, so none
  // is selected.
  EXPECT_TRUE(std::none_of(dialog->swatches().begin(), dialog->swatches().end(), [](SettingsColourSwatch* s) {
    return s->selected();
  })) << "#123456 is no preset";
  QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(clinicCardsWait([&] { return !dialog->isVisible(); }));
  settleEvents();  // the cancelled choice has ended, and what it set off has run
  EXPECT_EQ(repo.saves, saves);
}

TEST_F(ClinicCardsTest, AMemberWithoutTheRightSeesTheColoursOnlyAndAnUnreadableColourShowsTheDefault) {
  repo.row->toothStatusColors = {{QStringLiteral("PLANNED"), QStringLiteral("not a colour")}};
  startEditor();
  auto* card = host(new StatusColourCard(StatusColourMap::chart, scope()));
  const auto theme = OrvaneThemeX::of(card);
  // Text that is not a colour falls back to the theme's default for that status, so the swatch
  // still has something to show.
  EXPECT_EQ(card->swatch(QStringLiteral("PLANNED"))->colour(),
            statusDefaultColour(StatusColourMap::chart, *theme, QStringLiteral("PLANNED")));
  // The button follows the presence of an entry in the map, not whether its text can be read as a
  // colour. Otherwise such an entry could not be removed from here.
  EXPECT_TRUE(card->resetButton(QStringLiteral("PLANNED"))->isVisible()) << "the stored text can still be reset";

  // The PLANNED entry is still stored, so reset buttons that are hidden now are hidden for want of
  // the right and not because there is nothing to reset.
  mayChange = false;
  auto* readOnly = new StatusColourCard(StatusColourMap::chart, scope());
  host(readOnly);
  for (const QString& status : statusColourStatuses(StatusColourMap::chart)) {
    EXPECT_FALSE(readOnly->swatch(status)->editable());
    EXPECT_FALSE(readOnly->swatch(status)->isEnabled());
    EXPECT_FALSE(readOnly->resetButton(status)->isVisible());
  }
  EXPECT_FALSE(readOnly->resetAllButton()->isVisible());
  // The swatch is disabled and must ignore the click. After the events have run, no colour dialog
  // may be showing among the top level windows.
  QTest::mouseClick(readOnly->swatch(QStringLiteral("WATCH")), Qt::LeftButton);
  settleEvents();  // what the click set off has run
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(qobject_cast<SettingsColourDialog*>(w) && w->isVisible());
}

TEST_F(ClinicCardsTest, ARefusedColourWriteShowsTheErrorAndTheStoredColoursStay) {
  repo.row->visitStatusColors = {{QStringLiteral("arrived"), QStringLiteral("#00FF00")}};
  startEditor();
  auto* card = host(new StatusColourCard(StatusColourMap::board, scope()));
  // Makes the next write throw. It is set after the card is built, so it is the reset that meets
  // it.
  repo.failNext = std::make_exception_ptr(SettingsNotReadyException());
  QTest::mouseClick(card->resetAllButton(), Qt::LeftButton);
  ASSERT_TRUE(clinicCardsWait([&] { return !notice().isEmpty(); }));
  // The expected text comes from the same function that words errors for the user, so the check
  // holds when the wording changes.
  EXPECT_EQ(notice(), appErrorMessage(*scope().texts, std::make_exception_ptr(SettingsNotReadyException())));
  EXPECT_EQ(repo.row->visitStatusColors.value(QStringLiteral("arrived")), u"#00FF00");
  // After the refusal the card must agree with the stored row again: the swatch is still green and
  // there is still something to reset.
  EXPECT_EQ(card->swatch(QStringLiteral("arrived"))->colour(), QColor(0, 255, 0));
  EXPECT_TRUE(card->resetAllButton()->isVisible());
}

TEST(StatusColourDefaults, TheBoardsFollowTheThemesBrightnessTheChartsDoNot) {
  const auto light = OrvaneTheme::light(std::nullopt);
  const auto dark = OrvaneTheme::dark(std::nullopt);
  // Each differing status adds one. The test asks for at least one difference, since some statuses
  // may well look alike in both themes.
  int boardDiffers = 0;
  for (const QString& status : statusColourStatuses(StatusColourMap::board))
    boardDiffers += statusDefaultColour(StatusColourMap::board, *light, status) !=
                    statusDefaultColour(StatusColourMap::board, *dark, status);
  EXPECT_GT(boardDiffers, 0);
  // Chart colours are compared status by status, and here a single difference between the themes
  // is a failure.
  for (const QString& status : statusColourStatuses(StatusColourMap::chart))
    EXPECT_EQ(statusDefaultColour(StatusColourMap::chart, *light, status),
              statusDefaultColour(StatusColourMap::chart, *dark, status));
  EXPECT_EQ(statusColourMapText(StatusColourMap::confirmation), u"StatusColourMap.confirmation");
}

// ---- the e-mail preview ----

TEST(EmailPreviewLines, TheGreetingTakesTheSampleNameAndEmptyTextsAreLeftOut) {
  const struct {
    const char16_t* greeting;
    const char16_t* footer;
    const char16_t* signOff;
    bool fa;
    QStringList lines;
  } cases[] = {
      {u"Hi {name}, dear {name}",
       u"",
       u"",
       false,
       {QStringLiteral("Hi Sarah Miller, dear Sarah Miller"), QStringLiteral("…the reminder itself…")}},
      {u"",
       u"Park at the back",
       u"Lotus Dental",
       false,
       {QStringLiteral("…the reminder itself…"), QStringLiteral("Park at the back"), QStringLiteral("Lotus Dental")}},
      {u"سلام {name}",
       u"",
       u"با احترام",
       true,
       {QStringLiteral("سلام سارا احمدی"), QStringLiteral("…متن خود یادآوری…"), QStringLiteral("با احترام")}},
  };
  for (const auto& c : cases) {
    ReminderEmailCopy copy;
    copy.greeting = QString::fromUtf16(c.greeting);
    copy.footerNote = QString::fromUtf16(c.footer);
    copy.signOff = QString::fromUtf16(c.signOff);
    EXPECT_EQ(emailPreviewLines(copy, c.fa), c.lines);
  }
}

TEST_F(ClinicCardsTest, ThePreviewFollowsTheStoredTextsEachLineInItsOwnDirection) {
  repo.row->reminderEmail.greeting = QStringLiteral("Hello {name}");
  repo.row->reminderEmail.footerNote = QStringLiteral("لطفاً ده دقیقه زودتر بیایید");
  startEditor();
  auto* card = host(new EmailPreviewCard(scope()));
  const auto& lines = card->preview()->lineLabels();
  // Greeting, reminder and footer make three lines, as no sign-off is stored.
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0]->text(), u"Hello Sarah Miller");
  EXPECT_EQ(lines[0]->layoutDirection(), Qt::LeftToRight);
  // The last line is the Persian footer, which reads from the right although the app is in
  // English. Direction follows each line's own text.
  EXPECT_EQ(lines[2]->layoutDirection(), Qt::RightToLeft);
  shootEveryLook(QStringLiteral("clinic_cards"), QStringLiteral("email_preview"), card,
                 [&](bool fa, bool dark) { applyLook(window.get(), fa, dark); });

  ClinicSettings next = *repo.row;
  next.reminderEmail.signOff = QStringLiteral("Lotus Dental");
  // The row arrives as a change from elsewhere, with no new editor and no new card. The preview on
  // screen has to grow from three lines to four by itself.
  repo.arrive(next);
  ASSERT_TRUE(clinicCardsWait([&] { return card->preview()->lineLabels().size() == 4; }));
  EXPECT_EQ(card->preview()->lineLabels().last()->text(), u"Lotus Dental");
}

// ---- the booking card ----

TEST(BookingSlugFormatterTest, FoldsTypingAndKeepsTheSelection) {
  // Each character is replaced by exactly one other: "Smile Dental 24" has 15 characters and so
  // has "smile-dental-24". This is what lets the selection stay where it was.
  const struct {
    const char16_t* typed;
    const char16_t* shown;
  } cases[] = {
      {u"Smile Dental 24", u"smile-dental-24"},
      {u"clinic_۱۲۳", u"clinic-123"},
      {u"dr\u00A0ali", u"dr-ali"},
      {u"smile-dental", u"smile-dental"},
  };
  for (const auto& c : cases) {
    const QString typed = QString::fromUtf16(c.typed);
    // The caret stands at the end of the text, as it does after typing, and is expected at the
    // same position afterwards.
    const TextEditValue out =
        BookingSlugFormatter::shared().formatEditUpdate({}, {typed, int(typed.size()), int(typed.size())});
    EXPECT_EQ(out.text, QString::fromUtf16(c.shown));
    EXPECT_EQ(out.selectionStart, typed.size());
  }
}

struct BookingCase {
  const char* name;
  bool storedOn;
  const char16_t* storedSlug;
  // Empty means that the switch is not touched, which is not the same as being set to the stored
  // value.
  std::optional<bool> turnOn;
  const char16_t* typed;  // null: not typed
  bool pending;
};

TEST_F(ClinicCardsTest, PendingFollowsTheSwitchAndTheLinkNameMadeFromTheField) {
  const BookingCase cases[] = {
      {"untouched", true, u"smile-dental", std::nullopt, nullptr, false},
      {"a trailing dash is dropped", true, u"smile-dental", std::nullopt, u"smile-dental-", false},
      {"another name", true, u"smile-dental", std::nullopt, u"smile-dental-2", true},
      {"switched off", true, u"smile-dental", false, nullptr, true},
      {"switched to what is stored", false, u"", false, nullptr, false},
      {"a name while none is stored", false, u"", std::nullopt, u"abc", true},
  };
  for (const BookingCase& c : cases) {
    repo.row->publicBookingEnabled = c.storedOn;
    // An empty text in the table stands for no stored name, so the row gets an empty optional and
    // not an empty string.
    repo.row->publicBookingSlug =
        QString::fromUtf16(c.storedSlug).isEmpty() ? std::nullopt : std::optional(QString::fromUtf16(c.storedSlug));
    startEditor();
    auto* card = host(new BookingSettingsCard(scope()));
    if (c.turnOn) {
      // The switch is first put on the opposite side, so the real click lands on the wanted value
      // whatever was stored. In the case stored off and turned to off it goes on, then off, and
      // nothing may be pending.
      card->enabledSwitch()->setChecked(!*c.turnOn);
      card->enabledSwitch()->click();
    }
    if (c.typed) {
      // Typing adds to what the field holds, so the stored name is cleared first.
      card->slugController()->setText(QString());
      QTest::keyClicks(card->slugField()->lineEdit(), QString::fromUtf16(c.typed));
    }
    // The card, the guard, the save button and flush() must tell the same story. For
    // "smile-dental-" over a stored "smile-dental" the dash at the end is dropped before
    // comparing, so none of them sees a change.
    EXPECT_EQ(card->pending(), c.pending) << c.name;
    EXPECT_EQ(guard.pending(), c.pending) << c.name;
    EXPECT_EQ(card->saveButton()->isVisible(), c.pending) << c.name;
    // Answers true when the card has nothing waiting, and false while an edit is still open.
    EXPECT_EQ(runTask(card->flush()), !c.pending) << c.name;
  }
}

TEST_F(ClinicCardsTest, TheHintFollowsTheStoredRowTheTypedNameAndTheLinksWayToTheServer) {
  // The hint depends on three things together: the stored row, what the card shows now, and
  // whether the server has the name. A refusal belongs to the stored name, so with "lotus" refused
  // the hint says it is taken, but after typing "lotus-2" it asks to save instead.
  const struct {
    const char* what;
    bool storedOn;
    const char16_t* storedSlug;
    bool switchOn;
    const char16_t* typed;
    BookingLinkSync sync;
    const char16_t* hint;  // null: none
    bool linkRow;
  } cases[] = {
      {"off, nothing typed", false, u"", false, u"", {}, nullptr, false},
      {"on, a valid name not saved", false, u"", true, u"lotus", {}, u"Save to get your link.", false},
      {"on, an invalid name", false, u"", true, u"ab", {}, nullptr, false},
      {"saved and sent", true, u"lotus", true, u"lotus", {}, nullptr, true},
      {"saved, the switch waits",
       true,
       u"lotus",
       true,
       u"lotus",
       {.enabled = true},
       u"Your link isn't confirmed yet",
       false},
      {"saved, the name waits",
       true,
       u"lotus",
       true,
       u"lotus",
       {.slug = true},
       u"Your link isn't confirmed yet",
       false},
      {"saved, the name refused",
       true,
       u"lotus",
       true,
       u"lotus",
       {.refused = true},
       u"That booking link name is already taken — try another.",
       false},
      {"saved, another name typed",
       true,
       u"lotus",
       true,
       u"lotus-2",
       {.refused = true},
       u"Save to get your link.",
       false},
      {"saved, switched off unsaved", true, u"lotus", false, u"lotus", {}, nullptr, false},
  };
  // Each row gets its own editor and card, so no edit or sync state from the case before carries
  // over.
  for (const auto& c : cases) {
    repo.row->publicBookingEnabled = c.storedOn;
    const QString stored = QString::fromUtf16(c.storedSlug);
    repo.row->publicBookingSlug = stored.isEmpty() ? std::nullopt : std::optional(stored);
    repo.linkSync = c.sync;
    startEditor();
    auto* card = host(new BookingSettingsCard(scope()));
    // Clicks only when the card does not already show the wanted state, since a click toggles.
    if (card->enabledShown() != c.switchOn) card->enabledSwitch()->click();
    card->slugController()->setText(QString::fromUtf16(c.typed));
    EXPECT_EQ(card->hint(), c.hint ? std::optional(QString::fromUtf16(c.hint)) : std::nullopt) << c.what;
    EXPECT_EQ(card->hintLabel()->isVisible(), c.hint != nullptr) << c.what;
    EXPECT_EQ(card->linkRow()->isVisible(), c.linkRow) << c.what;
    // The share button is tied to link() and not to the table, so the two can't drift apart in any
    // of these states.
    EXPECT_EQ(card->shareButton()->isVisible(), card->link().has_value()) << c.what;
  }
}

TEST_F(ClinicCardsTest, TypingSmileDentalSavesItsFoldedNameAfterTheServerSaysItIsFree) {
  // The server's answer about a name: true for free, false for taken, and empty when no answer
  // could be had.
  repo.slugAnswer = true;
  auto* card = host(new BookingSettingsCard(scope()));
  EXPECT_FALSE(card->slugField()->isVisible()) << "booking off and no name: no field";
  card->enabledSwitch()->click();
  ASSERT_TRUE(card->slugField()->isVisible());
  // Typed key by key so that each letter passes through the field's formatter, which makes it
  // small and turns the space into a dash.
  QTest::keyClicks(card->slugField()->lineEdit(), QStringLiteral("Smile Dental"));
  EXPECT_EQ(card->slugController()->text(), u"smile-dental");
  EXPECT_EQ(card->hint().value_or(QString()), u"Save to get your link.");
  QTest::mouseClick(card->saveButton(), Qt::LeftButton);
  // The save is counted before the card has finished its own work, so the wait also covers the end
  // of saving(). The notice is checked after that.
  ASSERT_TRUE(clinicCardsWait([&] { return repo.saves == 1 && !card->saving(); }));
  // Asked once, and with the folded name, not with what was typed.
  EXPECT_EQ(repo.slugAsks, QStringList{QStringLiteral("smile-dental")});
  EXPECT_TRUE(repo.row->publicBookingEnabled);
  EXPECT_EQ(repo.row->publicBookingSlug.value_or(QString()), u"smile-dental");
  EXPECT_EQ(notice(), u"Settings saved.");
  EXPECT_FALSE(card->pending());
  // Booking on, a stored name, nothing waiting: the link and the share button, no hint.
  ASSERT_TRUE(card->link());
  // The language of the link comes from the texts in the scope, English here, and the stored name
  // goes in as the clinic parameter.
  EXPECT_EQ(*card->link(), BookingLink::kSiteBase + QStringLiteral("/en/book?c=smile-dental"));
  EXPECT_FALSE(card->hint());
  EXPECT_TRUE(card->linkRow()->isVisible());
  EXPECT_TRUE(card->shareButton()->isVisible());
  EXPECT_FALSE(card->saveButton()->isVisible());
  // Emptied first, so that a text left from before can't pass for a copied link.
  QApplication::clipboard()->clear();
  QTest::mouseClick(card->linkRow()->copyButton(), Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), *card->link());
  shootEveryLook(QStringLiteral("clinic_cards"), QStringLiteral("booking_link"), card,
                 [&](bool fa, bool dark) { applyLook(window.get(), fa, dark); });

  // The outbox still holds the name, then the server refuses it.
  repo.setLinkSync({.enabled = false, .slug = true, .refused = false});
  EXPECT_EQ(card->hint().value_or(QString()), u"Your link isn't confirmed yet");
  EXPECT_FALSE(card->linkRow()->isVisible());
  repo.setLinkSync({.enabled = false, .slug = false, .refused = true});
  // A refusal is more than another hint text: it has a flag of its own and is drawn in the danger
  // colour.
  EXPECT_TRUE(card->hintIsRefusal());
  EXPECT_EQ(card->hint().value_or(QString()), u"That booking link name is already taken — try another.");
  EXPECT_EQ(card->hintLabel()->shownColor(), OrvaneThemeX::mc(card).dangerDeep);
}

// An empty name gets its own message. The others break the form: "ab" has 2 characters where 3 is
// the least, the long one has 42 where 40 is the most, and the Persian word has no allowed letter.
TEST_F(ClinicCardsTest, NamesOfTheWrongFormAreRefusedBeforeAnyCallAndNothingIsSaved) {
  const struct {
    const char16_t* typed;
    const char16_t* notice;
  } cases[] = {
      {u"", u"Enter a booking link name to enable public booking."},
      {u"ab", u"Use 3–40 lowercase letters, numbers or hyphens."},
      {u"a23456789012345678901234567890123456789012", u"Use 3–40 lowercase letters, numbers or hyphens."},
      {u"دندان", u"Use 3–40 lowercase letters, numbers or hyphens."},
  };
  // The server would accept anything here, so a refusal can only come from the card's own check.
  repo.slugAnswer = true;
  for (const auto& c : cases) {
    auto* card = host(new BookingSettingsCard(scope()));
    card->enabledSwitch()->click();
    // Set, not typed: the test's key table has no Persian letters.
    card->slugController()->setText(QString::fromUtf16(c.typed));
    runTask(card->save());
    EXPECT_EQ(notice(), QString::fromUtf16(c.notice)) << QString::fromUtf16(c.typed).toStdString();
    EXPECT_TRUE(card->pending()) << "the edits stay";
  }
  // Checked after the whole loop, so this covers all four names: none led to a question to the
  // server or to a write.
  EXPECT_TRUE(repo.slugAsks.isEmpty());
  EXPECT_EQ(repo.saves, 0);

  // Leading and trailing dashes go before the test.
  auto* card = host(new BookingSettingsCard(scope()));
  card->enabledSwitch()->click();
  QTest::keyClicks(card->slugField()->lineEdit(), QStringLiteral("-abc-"));
  // What is tested, asked about and stored is "abc", the typed text without its outer dashes.
  runTask(card->save());
  EXPECT_EQ(repo.row->publicBookingSlug.value_or(QString()), u"abc");
  EXPECT_EQ(repo.slugAsks, QStringList{QStringLiteral("abc")});
}

TEST_F(ClinicCardsTest, ATakenNameIsReportedAndNotSavedAndOfflineANewNameSavesToBeCheckedLater) {
  auto* card = host(new BookingSettingsCard(scope()));
  card->enabledSwitch()->click();
  QTest::keyClicks(card->slugField()->lineEdit(), QStringLiteral("lotus"));
  // The answer is set before save(), which asks the server and only then decides whether to write.
  repo.slugAnswer = false;
  runTask(card->save());
  EXPECT_EQ(notice(), u"That booking link name is already taken — try another.");
  EXPECT_EQ(repo.saves, 0);
  // After a refused name the card has to leave its saving state, or the user could not try another
  // one.
  EXPECT_FALSE(card->saving());
  EXPECT_TRUE(card->saveButton()->isEnabled());

  // A new card replaces the first one and its unsaved "lotus", so this part starts from the stored
  // row again.
  card = host(new BookingSettingsCard(scope()));
  card->enabledSwitch()->click();
  QTest::keyClicks(card->slugField()->lineEdit(), QStringLiteral("lotus-dental"));
  // No answer is not a refusal. The name is saved, and the notice says that the check is still to
  // come.
  repo.slugAnswer = std::nullopt;
  runTask(card->save());
  EXPECT_EQ(notice(), u"Settings saved. The link name will be checked when this device is online.");
  EXPECT_EQ(repo.row->publicBookingSlug.value_or(QString()), u"lotus-dental");
}

TEST_F(ClinicCardsTest, TheStoredNameIsAskedAboutAgainOnlyWhileItWaitsToBeSentAndNotWhenBookingGoesOff) {
  // A name is stored while booking is off, so turning the switch on changes nothing about the name
  // itself.
  repo.row->publicBookingEnabled = false;
  repo.row->publicBookingSlug = QStringLiteral("lotus");
  startEditor();
  repo.slugAnswer = true;
  // Confirmed: turning booking on with the same name asks nothing.
  auto* card = host(new BookingSettingsCard(scope()));
  EXPECT_TRUE(card->slugField()->isVisible()) << "a stored name shows while booking is off";
  EXPECT_EQ(card->slugController()->text(), u"lotus");
  card->enabledSwitch()->click();
  runTask(card->save());
  EXPECT_TRUE(repo.slugAsks.isEmpty());
  EXPECT_TRUE(repo.row->publicBookingEnabled);

  // Still in the outbox: the same name is asked about.
  repo.setLinkSync({.enabled = true, .slug = true, .refused = false});
  // Two clicks, off and on again, leave the switch as stored, and "lotus-" reads as the stored
  // "lotus". The name has not changed, so the question is asked only because it still waits to be
  // sent.
  card->enabledSwitch()->click();
  card->enabledSwitch()->click();
  card->slugController()->setText(QStringLiteral("lotus-"));
  runTask(card->save());
  EXPECT_EQ(repo.slugAsks, QStringList{QStringLiteral("lotus")});

  // Off: the name stays, visible, and a name of an old form is not tested again.
  repo.setLinkSync({});
  repo.row->publicBookingSlug = QStringLiteral("ab");
  repo.arrive(*repo.row);
  // The arriving row replaces the text in the field, as the card has no edits of its own at this
  // point.
  ASSERT_TRUE(clinicCardsWait([&] { return card->slugController()->text() == u"ab"; }));
  card->enabledSwitch()->click();
  ASSERT_FALSE(card->enabledShown());
  // "ab" is too short to be accepted while booking is on. With booking off the form is not tested,
  // so the switch can still be saved without touching the name.
  runTask(card->save());
  EXPECT_FALSE(repo.row->publicBookingEnabled);
  EXPECT_EQ(repo.row->publicBookingSlug.value_or(QString()), u"ab");
  EXPECT_TRUE(card->slugField()->isVisible());
}

TEST_F(ClinicCardsTest, CancelPutsTheStoredNameBackAndAMemberWithoutTheRightCannotEdit) {
  repo.row->publicBookingEnabled = true;
  repo.row->publicBookingSlug = QStringLiteral("lotus");
  startEditor();
  auto* card = host(new BookingSettingsCard(scope()));
  card->slugController()->setText(QStringLiteral("other-name"));
  ASSERT_TRUE(card->pending());
  // Cancel has to clear the guard as well as the field, since the guard would go on reporting an
  // open edit.
  QTest::mouseClick(card->cancelButton(), Qt::LeftButton);
  EXPECT_EQ(card->slugController()->text(), u"lotus");
  EXPECT_FALSE(card->pending());
  EXPECT_FALSE(guard.pending());

  // The link is only read, not changed, so it stays visible for a member who can't edit, while the
  // switch and the field are disabled.
  mayChange = false;
  auto* readOnly = host(new BookingSettingsCard(scope()));
  EXPECT_FALSE(readOnly->enabledSwitch()->isEnabled());
  EXPECT_FALSE(readOnly->slugField()->isEnabled());
  EXPECT_TRUE(readOnly->linkRow()->isVisible());
}

// ---- the logo and colour card ----

TEST_F(ClinicCardsTest, ALogoIsPickedUploadedAsThePickersCopyAndStoredInBothFieldsThenReset) {
  QTemporaryDir userFolder(QDir::tempPath() + QStringLiteral("/logo.folder.with.dots-XXXXXX"));
  ASSERT_TRUE(userFolder.isValid());
  // A name that would give another extension if the path were parsed.
  const QString userFile = userFolder.path() + QStringLiteral("/clinic logo.png");
  // Wider than the 512 the card asks for, so the upload can show whether it was scaled.
  QImage art(900, 300, QImage::Format_ARGB32);
  art.fill(QColor(20, 120, 200));
  ASSERT_TRUE(art.save(userFile, "PNG"));
  picker.picked = userFile;

  auto* card = host(new LogoColourCard(scope()));
  EXPECT_EQ(card->logoLine()->text(), u"No logo — a placeholder is used");
  EXPECT_EQ(card->uploadButton()->text(), u"Upload");
  EXPECT_FALSE(card->resetLogoButton()->isVisible());
  QTest::mouseClick(card->uploadButton(), Qt::LeftButton);
  // The address is stored before the card has finished, so the wait goes on until it is no longer
  // busy. Only then is the copy expected to be gone.
  ASSERT_TRUE(clinicCardsWait([&] { return repo.row->logoUrl.has_value() && !card->busy(); }));
  EXPECT_EQ(picker.maxWidth, 512);
  EXPECT_EQ(picker.quality, 90);
  // The picked file is a PNG, but the extension is that of the picker's copy.
  EXPECT_EQ(store.extensions, QStringList{QStringLiteral(".jpg")});
  ASSERT_EQ(store.uploads.size(), 1);
  EXPECT_EQ(QImage::fromData(store.uploads.first()).width(), 512) << "the scaled copy went up";
  // One upload serves both fields, and the reset further down has to clear both.
  EXPECT_EQ(repo.row->logoUrl, repo.row->documentLogoUrl);
  ASSERT_TRUE(picker.lastCopy);
  EXPECT_FALSE(QFileInfo::exists(*picker.lastCopy)) << "the picker's copy is gone";
  EXPECT_TRUE(QFileInfo::exists(userFile)) << "the user's file stays";
  EXPECT_EQ(card->logoLine()->text(), u"Logo set");
  EXPECT_EQ(card->uploadButton()->text(), u"Replace");
  EXPECT_EQ(card->shownLogo(), repo.row->documentLogoUrl);

  QTest::mouseClick(card->resetLogoButton(), Qt::LeftButton);
  ASSERT_TRUE(clinicCardsWait([&] { return !repo.row->logoUrl && !repo.row->documentLogoUrl; }));
  EXPECT_FALSE(card->resetLogoButton()->isVisible());
}

TEST_F(ClinicCardsTest, AFailedUploadSaysSoAndWritesNothingAndLeavingDuringAnUploadStoresNothing) {
  QTemporaryDir folder;
  // The name has no extension, so the format has to be given when the picture is saved.
  const QString userFile = folder.filePath(QStringLiteral("logo"));
  QImage art(100, 100, QImage::Format_RGB32);
  art.fill(Qt::red);
  ASSERT_TRUE(art.save(userFile, "PNG"));
  picker.picked = userFile;
  store.fail = true;
  auto* card = host(new LogoColourCard(scope()));
  runTask(card->pickLogo());
  EXPECT_EQ(notice(), u"Couldn't upload the logo. Try again.");
  EXPECT_FALSE(card->busy());
  EXPECT_EQ(repo.saves, 0);
  // The store notes an upload before it refuses it, so the extension can be checked even for the
  // failed one.
  EXPECT_EQ(store.extensions, QStringList{QStringLiteral(".jpg")}) << "a name without a dot";

  store.fail = false;
  // From here uploads are held open, which gives the test time to close the window in the middle
  // of one.
  store.gate = Completer<bool>();
  auto* leaving = host(new LogoColourCard(scope()));
  // Waiting for the task here would block, because it can't end before the gate is opened further
  // down.
  startDetached(leaving->pickLogo(), QStringLiteral("Test"), QStringLiteral("pick"));
  // The failed upload was the first, so a size of two means that this one has reached the store.
  ASSERT_TRUE(clinicCardsWait([&] { return store.uploads.size() == 2; }));
  EXPECT_TRUE(leaving->busy());
  EXPECT_FALSE(leaving->uploadButton()->isEnabled());
  // Destroys the card while its upload is suspended. When the answer comes, the rest of the task
  // must not use the card or write the address.
  window.reset();
  store.gate->complete(true);
  ASSERT_TRUE(clinicCardsWait([&] { return store.uploadsEnded == 2; }));
  settleEvents();  // the upload's waiter has taken its answer and ended
  EXPECT_EQ(repo.saves, 0);
  EXPECT_FALSE(repo.row->logoUrl);
}

TEST_F(ClinicCardsTest, TheColourIsChosenFromTheDialogStoredAsHexAndResetToTheDefault) {
  auto* card = host(new LogoColourCard(scope()));
  EXPECT_EQ(card->colourLine()->text(), u"Default colour");
  EXPECT_FALSE(card->resetColourButton()->isVisible());
  QTest::mouseClick(card->chooseButton(), Qt::LeftButton);
  SettingsColourDialog* dialog = openColourDialog();
  ASSERT_TRUE(dialog);
  const QString themeBrand = colorToHex(OrvaneThemeX::mc(card).brand);
  // No colour is stored, so the dialog starts from the brand colour of the theme. A swatch is
  // marked exactly when it has that colour.
  for (SettingsColourSwatch* s : dialog->swatches())
    EXPECT_EQ(s->selected(), colorToHex(s->colour()) == themeBrand) << colorToHex(s->colour()).toStdString();
  tapSwatch(dialog, QStringLiteral("#38BDF8"));
  ASSERT_TRUE(clinicCardsWait([&] { return repo.row->brandColor.has_value(); }));
  EXPECT_EQ(*repo.row->brandColor, u"#38BDF8");
  // The line shows the stored hex itself, where it said that the default is used before.
  EXPECT_EQ(card->colourLine()->text(), u"#38BDF8");
  EXPECT_TRUE(card->resetColourButton()->isVisible());
  shootEveryLook(QStringLiteral("clinic_cards"), QStringLiteral("logo_colour"), card,
                 [&](bool fa, bool dark) { applyLook(window.get(), fa, dark); });
  QTest::mouseClick(card->resetColourButton(), Qt::LeftButton);
  ASSERT_TRUE(clinicCardsWait([&] { return !repo.row->brandColor; }));

  // A stored text that does not parse reads as no colour.
  ClinicSettings odd = *repo.row;
  odd.brandColor = QStringLiteral("teal-ish");
  repo.arrive(odd);
  // Such a text counts as no colour at all on this card, so there is no reset button either. The
  // status colour card differs: it still offers the reset.
  ASSERT_TRUE(clinicCardsWait([&] { return card->colourLine()->text() == u"Default colour"; }));
  EXPECT_FALSE(card->resetColourButton()->isVisible());

  // Here the buttons are hidden for a member without the right, where the booking card keeps its
  // controls visible but disabled.
  mayChange = false;
  auto* readOnly = host(new LogoColourCard(scope()));
  EXPECT_FALSE(readOnly->uploadButton()->isVisible());
  EXPECT_FALSE(readOnly->chooseButton()->isVisible());
}

// ---- where the cards stand ----

TEST(ClinicCardEntries, TheEmailPreviewStandsOnlyWhileEmailIsTheChannel) {
  SettingsServices services;
  SettingsContext context{{}, &services};
  // Builds the list of entries anew on each call, so it sees the services as they are at that
  // moment.
  const auto shown = [&] {
    for (const SettingsEntry& e : entriesOn(SettingsPageId::patientMessages, context))
      if (e.id == u"emailPreview") return true;
    return false;
  };
  EXPECT_TRUE(shown()) << "no channel known yet";
  // The channel can be unknown, e-mail or something else. The preview is hidden only by a clear
  // no, which the last case gives; with no function set at all it still shows.
  services.emailIsChannel = []() -> std::optional<bool> { return true; };
  EXPECT_TRUE(shown());
  services.emailIsChannel = []() -> std::optional<bool> { return false; };
  EXPECT_FALSE(shown());
}

}  // namespace
}  // namespace qiv::test
