// The price list: typed fees and the currency around the field as tables,
// and the page driven by events over the settings held in memory (its
// writes in order, on the stored row, a failure not stopping the next).
#include "presentation/features/settings/services_fees_page.h"
#include "support/backend/run_task.h"

#include "core/utils/detached_task.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "domain/access/access_refused.h"
#include "settings_test_repository.h"
#include "support/qstring_printer.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/app_text_field.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

namespace qiv::test {
namespace {

// A fee and the amount it should parse to. Units are ten-thousandths of the currency, so
// "12,500.50" has to come out as 125005000 and "80" as 800000.
struct FeeInputCase {
  const char16_t* typed;
  std::optional<qint64> units;  // none: refused
};

// GoogleTest finds this overload through the namespace of the type and prints the typed text when
// a row fails. Without it the report would show the raw bytes of the struct.
void PrintTo(const FeeInputCase& c, std::ostream* os) { *os << QString::fromUtf16(c.typed).toStdString(); }

class ParseFeeInputTest : public ::testing::TestWithParam<FeeInputCase> {};

TEST_P(ParseFeeInputTest, ReadsTypedFees) {
  const FeeInputCase& c = GetParam();
  const std::optional<Money> fee = parseFeeInput(QString::fromUtf16(c.typed));
  // A refused amount is an empty optional, which is different from a zero fee: "-5" must give
  // nothing, while "0" must give a value holding 0 units.
  if (!c.units) {
    EXPECT_FALSE(fee) << QString::fromUtf16(c.typed).toStdString();
  } else {
    // This has to be an ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(fee) << QString::fromUtf16(c.typed).toStdString();
    EXPECT_EQ(fee->units(), *c.units);
  }
}

// Empty and blank text read as zero, not as an error, and the page relies on that to remove a fee.
// Persian and Arabic digits are both read, with the Arabic thousands and decimal separators as
// well as the Latin ones. Refused are negatives, words, "inf", a second decimal point and numbers
// too large to hold: "1e400" is beyond a double and twenty nines are beyond 64 bits.
INSTANTIATE_TEST_SUITE_P(Table, ParseFeeInputTest,
                         ::testing::Values(FeeInputCase{u"", 0}, FeeInputCase{u"   ", 0}, FeeInputCase{u"0", 0},
                                           FeeInputCase{u"12500", 125000000}, FeeInputCase{u" 80 ", 800000},
                                           FeeInputCase{u"۱۲٬۵۰۰", 125000000}, FeeInputCase{u"١٢٣", 1230000},
                                           FeeInputCase{u"12,500.50", 125005000}, FeeInputCase{u"۱۲٫۵", 125000},
                                           FeeInputCase{u"-5", std::nullopt}, FeeInputCase{u"abc", std::nullopt},
                                           FeeInputCase{u"inf", std::nullopt}, FeeInputCase{u"1e400", std::nullopt},
                                           FeeInputCase{u"99999999999999999999", std::nullopt},
                                           FeeInputCase{u"12.5.1", std::nullopt}));

// The script of the symbol picks the side, and the language picks only the wording. "تومان"
// therefore stays a suffix for an English reader but is spelled Toman.
TEST(FeeFieldAffixes, TheSymbolStandsAfterAnArabicScriptAmountAndBeforeOthersInTheReadersWords) {
  struct Case {
    const char16_t* symbol;
    bool fa;
    const char16_t* prefix;
    const char16_t* suffix;
  };
  // The separating space is part of the affix. The symbol is trimmed first, so " € " gives the
  // prefix "€ ", and a symbol of nothing but spaces leaves both sides empty instead of adding a
  // stray gap.
  const Case cases[] = {
      {u"تومان", true, u"", u" تومان"}, {u"تومان", false, u"", u" Toman"}, {u"ریال", true, u"", u" ریال"},
      {u"ریال", false, u"", u" Rial"},  {u"$", true, u"$ ", u""},          {u"$", false, u"$ ", u""},
      {u" € ", false, u"€ ", u""},      {u"  ", false, u"", u""},          {u"", true, u"", u""}};
  for (const Case& c : cases) {
    ClinicConfig config;
    config.currencySymbol = QString::fromUtf16(c.symbol);
    // The extra parentheses keep the comma inside the braces from being taken as a separator
    // between macro arguments.
    EXPECT_EQ(feeFieldAffixes(config, c.fa),
              (FeeFieldAffixes{QString::fromUtf16(c.prefix), QString::fromUtf16(c.suffix)}))
        << config.currencySymbol.toStdString() << (c.fa ? " fa" : " en");
  }
}

TEST(CustomServiceCode, IsCuAndEightLowercaseHexCharactersAndNewEachTime) {
  const QRegularExpression form(QStringLiteral("^CU-[0-9a-f]{8}$"));
  QSet<QString> seen;
  for (int i = 0; i < 20; ++i) {
    const QString code = newCustomServiceCode();
    EXPECT_TRUE(form.match(code).hasMatch()) << code.toStdString();
    // A set drops repeats, so its size reaches 20 only if no two of the generated codes were
    // equal.
    seen.insert(code);
  }
  EXPECT_EQ(seen.size(), 20);
}

// ---- the page

ClinicSettings feesRow() {
  ClinicSettings s;
  s.clinicId = QStringLiteral("c1");
  s.clinicName = QStringLiteral("Lotus Dental");
  s.currencySymbol = QStringLiteral("$");
  s.procedureCatalogJson = QStringLiteral(R"({"fees":{"D0150":80}})");
  return s;
}

// Answers the dialog the page opened next with the text typed into its fee field.
template <typename Dialog>
Dialog* openDialog() {
  // Stays null if no visible dialog of the type turns up within five seconds, so callers assert on
  // the result before using it. If several are visible the last one met wins, which is why a test
  // closes its dialog before it opens the next of the same type.
  Dialog* found = nullptr;
  (void)waitUntil(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* d = qobject_cast<Dialog*>(w); d && d->isVisible()) found = d;
        // The second pass over all widgets also finds a dialog that is embedded as a child of the
        // page's window and so is not a top-level widget.
        for (QWidget* w : QApplication::allWidgets())
          if (auto* d = qobject_cast<Dialog*>(w); d && d->isVisible()) found = d;
        return found != nullptr;
      },
      std::chrono::seconds(5));
  return found;
}

// Replaces whatever the field holds. With an empty text only the deletion happens, and that is how
// the tests clear a fee.
void typeInto(AppTextField* field, const QString& text) {
  field->lineEdit()->setFocus();
  field->lineEdit()->selectAll();
  QTest::keyClick(field->lineEdit(), Qt::Key_Delete);
  // Key by key with the character as the key's text: Persian letters have no key code.
  for (const QChar ch : text) {
    // sendEvent delivers before it returns, so the events can live on the stack and the field has
    // handled each character before the next one is sent.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(field->lineEdit(), &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(field->lineEdit(), &release);
  }
}

// The stored row read with a turn of the event loop, as the store reads it.
class SlowReadRepository : public InMemorySettingsRepository {
 public:
  QCoro::Task<std::optional<ClinicSettings>> get(QString) override {
    QTimer turn;
    turn.setSingleShot(true);
    turn.start(0);
    // Awaiting a zero timer hands control back to the event loop, so the caller sees the read as
    // pending. A read that finished at once would leave no loading state to look at.
    co_await turn;
    // The row is copied after the wait, so the result is what is stored when the read completes,
    // not when it was asked for.
    std::optional<ClinicSettings> copy = row;
    co_return copy;
  }
};

// Builds a page over an in-memory repository and tears it down again for each test. The window
// owns the page through Qt's parent link, so the raw page pointer is valid only until the window
// is reset.
struct FeesPageFixture : ::testing::Test {
  InMemorySettingsRepository repo;
  ClinicSession session;
  // The configuration is one instance shared by the whole process. SetUp and TearDown both clear
  // it, otherwise a currency or fee from one test would show up in the next.
  ClinicConfig& config = ClinicConfig::instance();
  std::unique_ptr<QWidget> window;
  ServicesFeesPage* page = nullptr;

  void SetUp() override {
    applyLook(nullptr, false, false);
    session.clinicId = QStringLiteral("c1");
    repo.row = feesRow();
    config.clear();
    // The configuration starts out equal to the stored row, so the page has a catalog to show
    // before its own read has finished.
    config.apply(*repo.row);
  }
  void TearDown() override {
    // The window goes first, so the page is gone before the configuration it points to is emptied.
    window.reset();
    config.clear();
    applyLook(nullptr, false, false);
  }
  void open(bool fa = false) {
    window = std::make_unique<QWidget>();
    window->resize(1100, 800);
    auto* layout = new QVBoxLayout(window.get());
    // The look is applied before the page is constructed, so the page is built in Persian from the
    // start instead of being switched afterwards.
    if (fa) applyLook(window.get(), true, false);
    page = new ServicesFeesPage({&repo, &session, &config}, window.get());
    layout->addWidget(page);
    window->show();
    // Edits and clicks should start from a loaded page. A fatal assertion leaves only this helper,
    // not the test that called it, so a timeout here is recorded while the test body still goes
    // on.
    ASSERT_TRUE(waitUntil([&] { return !page->loading(); }, std::chrono::seconds(5)));
  }
  // Clicks the procedure's row.
  void tapRow(const QString& code) {
    // Only blocks now on screen are searched, so a row filtered out by the search field counts as
    // missing. indexOf gives a negative number when a block lacks the code.
    for (ServiceFeeBlock* b : page->shownBlocks())
      if (const int i = b->indexOf(code); i >= 0) {
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rowRect(i).center());
        return;
      }
    ADD_FAILURE() << "no row for " << code.toStdString();
  }
  // The pointer leads into the block's own rows. Look the row up again after an edit instead of
  // keeping the old pointer.
  const ServiceFeeBlock::Row* rowOf(const QString& code) const {
    for (ServiceFeeBlock* b : page->shownBlocks())
      if (const int i = b->indexOf(code); i >= 0) return &b->rows()[i];
    return nullptr;
  }
  // Parses the JSON held by the repository, so it proves what was written, whatever the page or
  // the configuration show.
  std::optional<Money> storedFee(const QString& code) const {
    return ProcedureCatalog::fromSettingsJson(repo.row->procedureCatalogJson).feeFor(code);
  }
};

TEST_F(FeesPageFixture, ShowsTheConfigurationsCatalogWhileLoadingAndKeepsItWhenThereIsNoRow) {
  // Its row is never set, so the read ends without a result and the catalog taken from the
  // configuration has to stay.
  SlowReadRepository slow;
  window = std::make_unique<QWidget>();
  page = new ServicesFeesPage({&slow, &session, &config}, window.get());
  // Nothing has turned the event loop since the constructor, so the read is still waiting on its
  // timer here.
  EXPECT_TRUE(page->loading());
  EXPECT_EQ(page->catalog().feeFor(QStringLiteral("D0150")), Money::fromReal(80));
  ASSERT_TRUE(waitUntil([&] { return !page->loading(); }, std::chrono::seconds(5)));
  EXPECT_EQ(page->catalog().feeFor(QStringLiteral("D0150")), Money::fromReal(80));
}

TEST_F(FeesPageFixture, ATappedRowsFeeIsSavedAndAnEmptyOrZeroFieldRemovesIt) {
  open();
  const ServiceFeeBlock::Row* row = rowOf(QStringLiteral("D0150"));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->fee, QStringLiteral("$80"));
  struct Case {
    QString typed;
    std::optional<Money> stored;
  };
  // The order matters, since each case starts from what the one before left: a fee is set, removed
  // by an empty field, set again and removed by a zero. A removal is thus tested against a fee
  // that really exists.
  const Case cases[] = {{QStringLiteral("۱۲٬۵۰۰"), Money::fromReal(12500)},
                        {QString(), std::nullopt},
                        {QStringLiteral("95.5"), Money::fromReal(95.5)},
                        {QStringLiteral("0"), std::nullopt}};
  for (const Case& c : cases) {
    tapRow(QStringLiteral("D0150"));
    FeeDialog* dialog = openDialog<FeeDialog>();
    ASSERT_TRUE(dialog);
    typeInto(dialog->field(), c.typed);
    QTest::keyClick(dialog->field()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return storedFee(QStringLiteral("D0150")) == c.stored; }, std::chrono::seconds(5)))
        << c.typed.toStdString();
    // The page is waited for separately, because its catalog may follow the stored row a little
    // later.
    ASSERT_TRUE(waitUntil([&] { return page->catalog().feeFor(QStringLiteral("D0150")) == c.stored; },
                          std::chrono::seconds(5)));
    EXPECT_EQ(config.procedureCatalog.feeFor(QStringLiteral("D0150")), c.stored) << "plans price with it at once";
    // A removed fee leaves the row itself in place with no amount, so the service can be tapped
    // again in the next round.
    EXPECT_EQ(rowOf(QStringLiteral("D0150"))->fee.has_value(), c.stored.has_value());
  }
}

TEST_F(FeesPageFixture, ARefusedAmountKeepsTheDialogOpenUntilTheFieldChanges) {
  open();
  for (const QString& typed : {QStringLiteral("-5"), QStringLiteral("abc"), QStringLiteral("1e400")}) {
    tapRow(QStringLiteral("D0150"));
    FeeDialog* dialog = openDialog<FeeDialog>();
    ASSERT_TRUE(dialog);
    typeInto(dialog->field(), typed);
    dialog->submit();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->invalid());
    EXPECT_EQ(dialog->field()->shownError(), u"Enter a valid amount");
    // One Backspace turns "-5" into "-" and "1e400" into "1e40", which are still no valid fees.
    // The error clears all the same, so it is the change that clears it and not a new check of the
    // text.
    QTest::keyClick(dialog->field()->lineEdit(), Qt::Key_Backspace);
    EXPECT_FALSE(dialog->invalid());
    EXPECT_TRUE(dialog->field()->shownError().isEmpty());
    // Closing the dialog ends the pending edit, and the next round then finds its own dialog and
    // not this one.
    dialog->reject();
    settleEvents();  // the refused edit has ended, and what it set off has run
  }
  EXPECT_EQ(repo.saves, 0);
}

TEST_F(FeesPageFixture, ThreeQuickEditsAreWrittenInOrderEachOnTopOfTheOneBefore) {
  open();
  repo.saveTurns = 3;
  QStringList seen;
  // Each edit is a function from the catalog text to a new one, and it notes the text it was
  // given. Code and fee are captured by value because a queued edit can run after setFee has
  // returned, while seen outlives all three tasks.
  auto setFee = [&](const QString& code, double fee) {
    return page->editCatalog([&seen, code, fee](const QString& text) {
      seen << text;
      return ProcedureCatalog::withFee(text, code, Money::fromReal(fee));
    });
  };
  // Started one after another without waiting, as three dialogs closed in a row.
  QCoro::Task<bool> first = setFee(QStringLiteral("D0120"), 40);
  QCoro::Task<bool> second = setFee(QStringLiteral("D0150"), 90);
  QCoro::Task<bool> third = setFee(QStringLiteral("D0120"), 45);
  // The tasks start when they are created, so all three are already under way before the first is
  // awaited.
  EXPECT_TRUE(runTask(std::move(first)));
  EXPECT_TRUE(runTask(std::move(second)));
  EXPECT_TRUE(runTask(std::move(third)));
  EXPECT_EQ(repo.saves, 3);
  ASSERT_EQ(seen.size(), 3);
  // The recorded inputs show the chain. The first edit sees no D0120, the second sees the 40
  // written by the first, and the third sees the 90 on D0150 from the second. Had they all read
  // the same starting text, the last write would have lost the 90.
  EXPECT_FALSE(ProcedureCatalog::fromSettingsJson(seen[0]).feeFor(QStringLiteral("D0120")));
  EXPECT_EQ(ProcedureCatalog::fromSettingsJson(seen[1]).feeFor(QStringLiteral("D0120")), Money::fromReal(40));
  EXPECT_EQ(ProcedureCatalog::fromSettingsJson(seen[2]).feeFor(QStringLiteral("D0150")), Money::fromReal(90));
  EXPECT_EQ(storedFee(QStringLiteral("D0120")), Money::fromReal(45));
  EXPECT_EQ(storedFee(QStringLiteral("D0150")), Money::fromReal(90));
}

TEST_F(FeesPageFixture, AnEditAppliesToTheStoredRowAndAFailedWriteDoesNotStopTheNext) {
  open();
  // Another device's fee arrived after the page read the row.
  ClinicSettings pulled = *repo.row;
  // The fee for D1110 is put in the row alone and the page is not told. An edit built on the
  // page's own catalog would erase it.
  pulled.procedureCatalogJson =
      ProcedureCatalog::withFee(pulled.procedureCatalogJson, QStringLiteral("D1110"), Money::fromReal(60));
  repo.arrive(pulled);
  // The failure hits one save only: the first edit uses it up and the second goes through.
  repo.failNext = std::make_exception_ptr(SettingsNotReadyException());
  QCoro::Task<bool> failing = page->editCatalog(
      [](const QString& text) { return ProcedureCatalog::withFee(text, QStringLiteral("D0120"), Money::fromReal(1)); });
  QCoro::Task<bool> next = page->editCatalog([](const QString& text) {
    return ProcedureCatalog::withFee(text, QStringLiteral("D0140"), Money::fromReal(70));
  });
  // A failed write comes back as false and not as an exception. The notice checked at the end is
  // how the user learns of it.
  EXPECT_FALSE(runTask(std::move(failing)));
  EXPECT_TRUE(runTask(std::move(next)));
  EXPECT_FALSE(storedFee(QStringLiteral("D0120")));
  EXPECT_EQ(storedFee(QStringLiteral("D0140")), Money::fromReal(70));
  EXPECT_EQ(storedFee(QStringLiteral("D1110")), Money::fromReal(60)) << "the pulled fee survives";
  SnackBarHost* host = SnackBarHost::of(page->window());
  ASSERT_TRUE(host && host->current());
  EXPECT_EQ(host->current()->request().message, u"Settings are still loading — try again in a moment.");
}

TEST_F(FeesPageFixture, AMemberTheStoreRefusesGetsTheRefusalNoticeAndNothingChanges) {
  open();
  repo.failNext = std::make_exception_ptr(AccessRefused(Capability::clinicSettingsWrite, AccessRefusal::notHeld));
  EXPECT_FALSE(runTask(page->editCatalog([](const QString& text) {
    return ProcedureCatalog::withFee(text, QStringLiteral("D0150"), Money::fromReal(5));
  })));
  EXPECT_EQ(storedFee(QStringLiteral("D0150")), Money::fromReal(80));
  // The page must fall back to the stored 80 and not keep the 5 that was refused.
  EXPECT_EQ(page->catalog().feeFor(QStringLiteral("D0150")), Money::fromReal(80));
  SnackBarHost* host = SnackBarHost::of(page->window());
  ASSERT_TRUE(host && host->current());
  EXPECT_TRUE(host->current()->request().message.startsWith(u"You don't have permission to change the price list"));
}

TEST_F(FeesPageFixture, SavingTheFeeAlreadyStoredWritesNothing) {
  open();
  // The result is true although nothing is saved: an edit that leaves the text as it was counts as
  // done.
  EXPECT_TRUE(runTask(page->editCatalog([](const QString& text) {
    return ProcedureCatalog::withFee(text, QStringLiteral("D0150"), Money::fromReal(80));
  })));
  EXPECT_EQ(repo.saves, 0);
}

TEST_F(FeesPageFixture, AnOwnServiceIsAddedEditedAndDeletedWithItsFee) {
  open();
  // Added.
  page->addButton()->click();
  auto* dialog = openDialog<CustomServiceDialog>();
  ASSERT_TRUE(dialog);
  // Submitted untouched, only the name is at fault, since an empty fee is allowed and means none.
  dialog->submit();
  EXPECT_TRUE(dialog->nameMissing());
  EXPECT_FALSE(dialog->feeInvalid());
  typeInto(dialog->feeField(), QStringLiteral("-1"));
  dialog->submit();
  EXPECT_TRUE(dialog->nameMissing()) << "both at once";
  EXPECT_TRUE(dialog->feeInvalid());
  // The spaces around the name are there to show that it is trimmed before it is stored.
  typeInto(dialog->nameField(), QStringLiteral("  سفید کردن  "));
  typeInto(dialog->feeField(), QStringLiteral("۱۲۰"));
  dialog->toothBox()->setChecked(true);
  dialog->submit();
  // A count of exactly one also shows that the two refused submits above wrote nothing.
  ASSERT_TRUE(waitUntil([&] { return repo.saves == 1; }, std::chrono::seconds(5)));
  const ProcedureCatalog stored = ProcedureCatalog::fromSettingsJson(repo.row->procedureCatalogJson);
  std::optional<DentalProcedure> own;
  for (const DentalProcedure& p : stored.procedures())
    if (p.custom) own = p;
  ASSERT_TRUE(own);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^CU-[0-9a-f]{8}$")).match(own->code).hasMatch());
  // The dialog has a single name field, so the same text is stored for both languages.
  EXPECT_EQ(own->nameEn, u"سفید کردن");
  EXPECT_EQ(own->nameFa, u"سفید کردن");
  // The dialog was given neither category nor minutes, so these are the defaults for an own
  // service: adjunct and 30 minutes.
  EXPECT_EQ(own->category, ProcedureCategory::adjunct);
  EXPECT_EQ(own->minutes, 30);
  EXPECT_TRUE(own->toothSpecific);
  EXPECT_EQ(stored.feeFor(own->code), Money::fromReal(120));
  ASSERT_TRUE(waitUntil([&] { return rowOf(own->code) != nullptr; }, std::chrono::seconds(5)));
  ServiceFeeBlock* other = page->block(ProcedureCategory::adjunct);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->label(), u"Other services");
  EXPECT_FALSE(other->menuRect(other->indexOf(own->code)).isEmpty());
  ServiceFeeBlock* exam = page->block(ProcedureCategory::exam);
  ASSERT_TRUE(exam);
  for (int i = 0; i < exam->rows().size(); ++i)
    EXPECT_TRUE(exam->menuRect(i).isEmpty()) << "built-in rows have no menu";

  // Edited: same code and minutes, both names the typed one, fee cleared.
  ClinicSettings longer = *repo.row;
  DentalProcedure sixty = *own;
  // The length is changed to 60 in the stored row because the test cannot type it in the dialog.
  // If editing rebuilt the entry from defaults, the later check would find 30.
  sixty.minutes = 60;
  longer.procedureCatalogJson = ProcedureCatalog::withCustom(longer.procedureCatalogJson, sixty);
  repo.arrive(longer);
  // An edit that returns its input saves nothing but makes the page take up the row that has just
  // arrived. The next lines need that, as they pass the page's own entry to the dialog.
  ASSERT_TRUE(runTask(page->editCatalog([](const QString& t) { return t; })));
  // Runs detached because the task finishes only after its dialog is answered, and the test has to
  // go on in order to answer it.
  startDetached(page->editCustom(page->catalog().byCode(own->code)), QStringLiteral("test"), QStringLiteral("edit"));
  dialog = openDialog<CustomServiceDialog>();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->feeField()->lineEdit()->text(), u"120");
  EXPECT_TRUE(dialog->toothBox()->isChecked());
  typeInto(dialog->nameField(), QStringLiteral("Whitening"));
  typeInto(dialog->feeField(), QString());
  dialog->submit();
  // Two saves in total, the adding and this edit. The arrived row and the unchanged edit in
  // between do not count.
  ASSERT_TRUE(waitUntil([&] { return repo.saves == 2; }, std::chrono::seconds(5)));
  const ProcedureCatalog edited = ProcedureCatalog::fromSettingsJson(repo.row->procedureCatalogJson);
  ASSERT_TRUE(edited.byCode(own->code));
  EXPECT_EQ(edited.byCode(own->code)->nameEn, u"Whitening");
  EXPECT_EQ(edited.byCode(own->code)->nameFa, u"Whitening");
  EXPECT_EQ(edited.byCode(own->code)->minutes, 60);
  EXPECT_FALSE(edited.feeFor(own->code));

  // Deleted: entry and fee.
  ASSERT_TRUE(runTask(page->editCatalog(
      [code = own->code](const QString& t) { return ProcedureCatalog::withFee(t, code, Money::fromReal(10)); })));
  startDetached(page->deleteCustom(*edited.byCode(own->code)), QStringLiteral("test"), QStringLiteral("delete"));
  QDialog* confirm = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        // Any visible dialog is taken for the confirmation, so the earlier ones must have closed
        // by now.
        for (QWidget* w : QApplication::allWidgets())
          if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) confirm = d;
        return confirm != nullptr;
      },
      std::chrono::seconds(5)));
  confirm->accept();
  ASSERT_TRUE(
      waitUntil([&] { return !ProcedureCatalog::fromSettingsJson(repo.row->procedureCatalogJson).byCode(own->code); },
                std::chrono::seconds(5)));
  EXPECT_FALSE(storedFee(own->code));
  // Stricter than the two checks before it: the code may not remain anywhere in the stored text,
  // not even as a leftover key.
  EXPECT_FALSE(repo.row->procedureCatalogJson.contains(own->code));
}

TEST_F(FeesPageFixture, SearchFindsByCodeAndShowsNoBlocksWhenNothingMatches) {
  open();
  EXPECT_EQ(page->shownBlocks().size(), 14) << "every category";
  typeInto(page->searchField(), QStringLiteral("D0150"));
  // A search drops the blocks without a match and also narrows the rows inside the block that is
  // left.
  ASSERT_EQ(page->shownBlocks().size(), 1);
  ASSERT_EQ(page->shownBlocks().first()->rows().size(), 1);
  EXPECT_EQ(page->shownBlocks().first()->rows().first().procedure.code, u"D0150");
  typeInto(page->searchField(), QStringLiteral("zzzz-nothing"));
  EXPECT_TRUE(page->shownBlocks().isEmpty());
  // The field has to stay visible with no results, or the user could not change the search.
  EXPECT_TRUE(page->searchField()->isVisible());
}

TEST_F(FeesPageFixture, PersianFeesReadInPersianDigitsWithTheSymbolAfter) {
  ClinicSettings toman = *repo.row;
  toman.currencySymbol = QStringLiteral("تومان");
  toman.procedureCatalogJson = QStringLiteral(R"({"fees":{"D0150":12500}})");
  // Both the row and the configuration are replaced before the page opens, so the dollar values
  // from SetUp are never shown.
  repo.row = toman;
  config.apply(toman);
  open(true);
  const ServiceFeeBlock::Row* row = rowOf(QStringLiteral("D0150"));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->fee, QStringLiteral("۱۲٬۵۰۰ تومان"));
  tapRow(QStringLiteral("D0150"));
  FeeDialog* dialog = openDialog<FeeDialog>();
  ASSERT_TRUE(dialog);
  // The fee is typed in the screen's digits; the field still holds Latin ones.
  EXPECT_EQ(dialog->field()->lineEdit()->text(), u"۱۲۵۰۰");
  // The controller keeps Latin digits whatever the screen shows, so code reading the fee from it
  // gets "12500" in either language.
  EXPECT_EQ(dialog->field()->controller()->text(), u"12500");
  saveScreenshot(page->window(), QStringLiteral("services_fees_dialog_fa"));
  dialog->reject();
}

}  // namespace
}  // namespace qiv::test
