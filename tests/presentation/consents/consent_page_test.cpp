// The consents page as staff use it, offscreen over the real store: the
// empty state, the type picker, signing with a drawn signature (wording
// locked while ink is on the pad), the signed consent listed and viewed, the
// signature stored in the app's folders, who may delete which consent, and
// the page in English and Persian.

#include "support/chart_store_fixture.h"
#include "support/painted_text.h"
#include "support/store_work_back.h"
#include "support/ui_test_helpers.h"

#include "data/consents/offline_consent_repository.h"
#include "data/documents/document_storage.h"
#include "data/local/tables/consents_table.h"
#include "data/patients/offline_patient_repository.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/consents/consent_page.h"
#include "presentation/features/consents/consent_templates.h"
#include "presentation/features/documents/stored_files.h"
#include "presentation/shared/records/record_delete.h"
#include "support/store_unit.h"
#include "uikit/components/async_icon_button.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/pdf/pdf_readback.h"
#include "uikit/signature/signature_pad.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace qiv::test {
namespace {

// Object storage that takes every upload, or refuses them all; `meanwhile`
// runs while an upload goes (what else reaches the server in that time).
class UploadStore : public ObjectFileStore {
 public:
  QCoro::Task<std::optional<QString>> signedDownloadUrl(QString) override { co_return std::nullopt; }
  QCoro::Task<QString> uploadBytes(QByteArray bytes, QString extension) override {
    if (refuse) throw std::runtime_error("offline");
    uploads << bytes.size();
    if (meanwhile) co_await meanwhile();
    co_return QStringLiteral("signatures/") + QString::number(uploads.size()) + extension;
  }
  bool refuse = false;
  QList<qsizetype> uploads;
  std::function<QCoro::Task<>()> meanwhile;
};

class ConsentPageTest : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    setLanguage(false);
    consents_ = std::make_unique<OfflineConsentRepository>(*db_, *engine_, session_, *permissions_);
    patients_ = std::make_unique<OfflinePatientRepository>(*db_, *engine_, session_, *permissions_);
    RecordDelete::setPermissionCheck([this](const QString& capability, bool) {
      if (capability == QStringLiteral("patientRecordsWrite")) return true;
      return capability == QStringLiteral("clinicSettingsWrite") && settingsRight_;
    });
    AccessibleNavigation::overrideForTesting(false);
    sql(
        QStringLiteral("INSERT INTO patients (id, clinic_id, first_name, last_name, updated_at, created_at) VALUES "
                       "('patient-1', 'clinic-1', 'Sara', 'Karimi', 0, 0);"));
  }
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    QApplication::processEvents();
    page_.reset();
    patients_.reset();
    consents_.reset();
    RecordDelete::setPermissionCheck({});
    AccessibleNavigation::overrideForTesting(std::nullopt);
    QDir(QDir(AppSupportDirPath()).filePath(QStringLiteral("radiographs"))).removeRecursively();
    setLanguage(false);
    ChartStoreFixture::TearDown();
  }
  static QString AppSupportDirPath() { return QFileInfo(DocumentStorage::folder()).path(); }
  void setLanguage(bool fa, bool dark = false) { test::applyLook(page_.get(), fa, dark); }
  void open() {
    ConsentDeps deps;
    deps.repository = consents_.get();
    deps.patients = patients_.get();
    deps.files = &store_;
    deps.now = [] { return DateTime::now(); };
    page_ = std::make_unique<ConsentPage>(QStringLiteral("patient-1"), std::move(deps));
    page_->setLocale(QLocale());
    page_->setLayoutDirection(QLocale().textDirection());
    page_->resize(1000, 760);
    page_->show();
    ASSERT_TRUE(waitUntil([&] { return page_->cubit().state().consents.has_value(); }));
  }
  void shoot(const QString& name) {
    test::shootEveryLook(QStringLiteral("consents"), name, page_.get(),
                         [this](bool fa, bool dark) { setLanguage(fa, dark); });
  }
  void sign(SignaturePad* pad) {
    QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(60, 90));
    for (int x = 70; x <= 260; x += 10) {
      QMouseEvent move(QEvent::MouseMove, QPointF(x, 90 + (x % 40) - 20), pad->mapToGlobal(QPointF(x, 90)),
                       Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(pad, &move);
    }
    QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(260, 90));
  }
  // The notice showing now (over a dialog or as a snack bar), or none.
  NoticeCard* notice() {
    if (NoticeCard* card = OverlayNotice::current(); card && !card->closing()) return card;
    SnackBarHost* host = SnackBarHost::of(page_->window());
    return host ? host->current() : nullptr;
  }
  // The text of the notice showing now; it is closed, so the next one shows.
  QString lastNotice() {
    NoticeCard* card = notice();
    if (!card) return QString();
    const QString message = card->request().message;
    card->close(false);
    QApplication::processEvents();
    return message;
  }
  // The row's lines under its title, top to bottom.
  static QString textsOf(ListRow* row) {
    if (!row->subtitleWidget()) return QString();
    QStringList texts;
    for (QLabel* label : row->subtitleWidget()->findChildren<QLabel*>())
      if (!label->text().isEmpty()) texts << label->text();
    if (auto* label = qobject_cast<QLabel*>(row->subtitleWidget())) texts << label->text();
    // The locale's narrow space before "AM" reads as a space, whichever the ICU at hand writes.
    return texts.join(u'|').replace(QChar(0x202F), u' ');
  }
  std::vector<ConsentRow> rows() {
    return onStore(*db_, [](Connection& c) { return c.selectRows<ConsentsTable>(QString(), {}); });
  }

  std::unique_ptr<OfflineConsentRepository> consents_;
  std::unique_ptr<OfflinePatientRepository> patients_;
  std::unique_ptr<ConsentPage> page_;
  UploadStore store_;
  bool settingsRight_ = false;
};

TEST_F(ConsentPageTest, SigningANewConsentStoresItsTextSignerAndSignatureAndListsIt) {
  // The signing reaches the server while its picture goes up.
  store_.meanwhile = [this]() -> QCoro::Task<> {
    co_await db_->run(
        [](Connection& c) { c.execute(QStringLiteral("DELETE FROM outbox_entries WHERE remote_table = 'consents'")); });
  };
  open();
  EXPECT_TRUE(page_->showsEmpty());
  EXPECT_EQ(page_->emptyState()->title(), "No consent forms yet.");
  shoot(QStringLiteral("empty"));

  // Whose consents they are: the page, the type picker and the signing view
  // name the patient, not only the signer's box.
  const auto names = [](const QString& title) { return QString(title).remove(QChar(0x2068)).remove(QChar(0x2069)); };
  ASSERT_TRUE(waitUntil([&] { return names(page_->windowTitle()) == u"Consents — Sara Karimi"; }))
      << page_->windowTitle().toStdString();
  page_->emptyState()->primaryButton()->click();
  ASSERT_TRUE(waitUntil([&] { return page_->picker() != nullptr && page_->picker()->isVisible(); }));
  EXPECT_EQ(names(page_->picker()->windowTitle()), u"New consent — Sara Karimi");
  QTest::mouseClick(page_->picker()->rowOf(ConsentType::treatment), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return page_->signView() != nullptr && page_->signView()->isVisible(); }));
  ConsentSignView* view = page_->signView();
  ASSERT_TRUE(waitUntil([&] { return names(view->header()->titleLabel()->text()).endsWith(u" — Sara Karimi"); }))
      << view->header()->titleLabel()->text().toStdString();
  // The patient's name comes in by itself.
  ASSERT_TRUE(waitUntil([&] { return view->signerField()->text() == u"Sara Karimi"; }));
  EXPECT_FALSE(view->nameWarning()->isVisible());

  // Nothing is saved without ink.
  view->saveButton()->click();
  EXPECT_EQ(lastNotice(), "Please sign before saving.");
  EXPECT_TRUE(rows().empty());

  // The wording can be changed until someone signs; ink closes the editor and keeps the text.
  view->editButton()->click();
  ASSERT_TRUE(view->textEditor()->isVisible());
  view->textEditor()->setPlainText(QStringLiteral("I consent to the extraction of tooth 38."));
  sign(view->pad());
  EXPECT_FALSE(view->editing());
  EXPECT_FALSE(view->editButton()->isEnabled());
  EXPECT_TRUE(view->inkHint()->isVisible());
  EXPECT_EQ(view->textView()->text(), "I consent to the extraction of tooth 38.");
  shoot(QStringLiteral("signing"));

  view->saveButton()->click();
  ASSERT_TRUE(waitUntil([&] { return page_->showsList(); }));
  const auto stored = rows();
  ASSERT_EQ(stored.size(), 1u);
  const ConsentRow& c = stored.front();
  EXPECT_EQ(c.type, "treatment");
  EXPECT_EQ(c.title, "Treatment consent");
  EXPECT_EQ(c.body, "I consent to the extraction of tooth 38.");
  EXPECT_EQ(c.status, "signed");
  EXPECT_EQ(c.signerName, "Sara Karimi");
  EXPECT_TRUE(c.signedAt.has_value());
  ASSERT_TRUE(c.signaturePath);
  EXPECT_TRUE(c.signaturePath->startsWith(AppSupportDirPath() + QStringLiteral("/radiographs/")));
  EXPECT_FALSE(QImage(*c.signaturePath).isNull());
  // The upload ran after the page closed and recorded its reference once,
  // on the signing the server took while the picture went up.
  ASSERT_TRUE(waitUntil([&] { return rows().front().signatureUrl.has_value(); }));
  EXPECT_EQ(rows().front().signatureUrl, "signatures/1.png");
  EXPECT_EQ(store_.uploads.size(), 1);

  ListRow* row = page_->rowOf(c.id);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->title(), "Treatment consent");
  EXPECT_TRUE(textsOf(row).contains(QStringLiteral("\u2068I consent to the extraction of tooth 38.\u2069|Signed · ")))
      << textsOf(row).toStdString();
  // A signed consent needs the settings right to be deleted.
  EXPECT_EQ(page_->deleteButtonOf(c.id), nullptr);
  shoot(QStringLiteral("list"));

  // The read-only view shows the signed text and the signature from this device.
  QTest::mouseClick(row, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return page_->consentView() != nullptr && page_->consentView()->isVisible(); }));
  EXPECT_EQ(page_->consentView()->bodyLabel()->text(), "I consent to the extraction of tooth 38.");
  EXPECT_TRUE(page_->consentView()->signedLine()->text().contains(QStringLiteral("Sara Karimi")));
  EXPECT_NE(qobject_cast<QLabel*>(page_->consentView()->signatureWidget()), nullptr);
  shoot(QStringLiteral("view"));
}

// The wording stands at the edge its own letters read from, on either
// screen: a Persian text at the right, an English one at the left, in the
// signing view and in the signed consent's view.
TEST_F(ConsentPageTest, TheWordingStandsAtTheEdgeItsOwnLettersReadFrom) {
  const struct {
    bool faScreen;
    const char16_t* wording;
    bool right;
  } cases[] = {
      {true, u"اینجانب با کشیدن دندان ۳۸ موافقم.", true},
      {false, u"اینجانب با کشیدن دندان ۳۸ موافقم.", true},
      {true, u"I consent to the extraction of tooth 38.", false},
      {false, u"I consent to the extraction of tooth 38.", false},
  };
  // Which edge the painted words keep: the room on each side of them.
  const auto standsRight = [](QLabel* label) -> std::optional<bool> {
    const QList<PaintedRun> runs = paintedRuns(label, false);
    if (runs.isEmpty()) return std::nullopt;
    qreal left = label->width(), right = 0;
    for (const PaintedRun& r : runs) {
      left = std::min(left, r.at.x());
      right = std::max(right, r.at.x() + r.width);
    }
    return label->width() - right < left;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.wording).toStdString() + (c.faScreen ? " on a Persian screen" : " in English"));
    setLanguage(c.faScreen);
    open();
    page_->emptyState()->primaryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return page_->picker() != nullptr && page_->picker()->isVisible(); }));
    QTest::mouseClick(page_->picker()->rowOf(ConsentType::treatment), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page_->signView() != nullptr && page_->signView()->isVisible(); }));
    ConsentSignView* view = page_->signView();
    view->editButton()->click();
    view->textEditor()->setPlainText(QString::fromUtf16(c.wording));
    view->editButton()->click();
    ASSERT_FALSE(view->editing());
    EXPECT_EQ(standsRight(view->textView()), c.right) << "signing";
    sign(view->pad());
    view->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return page_->showsList(); }));
    const auto stored = rows();
    ASSERT_FALSE(stored.empty());
    QTest::mouseClick(page_->rowOf(stored.back().id), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page_->consentView() != nullptr && page_->consentView()->isVisible(); }));
    EXPECT_EQ(standsRight(page_->consentView()->bodyLabel()), c.right) << "signed";
    if (c.faScreen && c.right) shoot(QStringLiteral("persian_wording"));
    page_.reset();
    sql(QStringLiteral("DELETE FROM consents;"));
  }
}

// The first stroke shows the hint without moving anything: the pad under the
// pen and "Sign & save" stay where they were.
TEST_F(ConsentPageTest, TheFirstStrokeMovesNeitherThePadNorTheSaveButton) {
  open();
  page_->emptyState()->primaryButton()->click();
  ASSERT_TRUE(waitUntil([&] { return page_->picker() != nullptr && page_->picker()->isVisible(); }));
  QTest::mouseClick(page_->picker()->rowOf(ConsentType::treatment), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return page_->signView() != nullptr && page_->signView()->isVisible(); }));
  ConsentSignView* view = page_->signView();
  // Where they stand once the view's reads are back and laid out: one turn
  // of the event loop was not always enough on two loaded cores, and a later
  // read's line moved them both by then.
  ASSERT_TRUE(waitForStoreWorkBack(*db_));
  const QPoint pad = view->pad()->mapTo(view, QPoint(0, 0));
  const QPoint save = view->saveButton()->mapTo(view, QPoint(0, 0));
  EXPECT_FALSE(view->inkHint()->isVisible());
  sign(view->pad());
  QApplication::processEvents();
  EXPECT_TRUE(view->inkHint()->isVisible());
  EXPECT_EQ(view->pad()->mapTo(view, QPoint(0, 0)), pad);
  EXPECT_EQ(view->saveButton()->mapTo(view, QPoint(0, 0)), save);
}

// A stroke that closes the wording's editor does not move the pad from under
// the pen: the text keeps the editor's room while ink lies on the pad, and
// the stroke is taken whole.
TEST_F(ConsentPageTest, AStrokeThatClosesTheEditorLeavesThePadUnderThePen) {
  open();
  page_->emptyState()->primaryButton()->click();
  ASSERT_TRUE(waitUntil([&] { return page_->picker() != nullptr && page_->picker()->isVisible(); }));
  QTest::mouseClick(page_->picker()->rowOf(ConsentType::treatment), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return page_->signView() != nullptr && page_->signView()->isVisible(); }));
  ConsentSignView* view = page_->signView();
  ASSERT_TRUE(waitForStoreWorkBack(*db_));
  view->editButton()->click();
  ASSERT_TRUE(view->textEditor()->isVisible());
  QApplication::processEvents();
  const QPoint pad = view->pad()->mapTo(view, QPoint(0, 0));
  // The pen goes down: the editor closes under the first touch.
  QTest::mousePress(view->pad(), Qt::LeftButton, {}, QPoint(60, 90));
  QApplication::processEvents();
  EXPECT_FALSE(view->editing());
  EXPECT_EQ(view->pad()->mapTo(view, QPoint(0, 0)), pad) << "the pad stays under the pen";
  for (int x = 70; x <= 260; x += 10) {
    QMouseEvent move(QEvent::MouseMove, QPointF(x, 90), view->pad()->mapToGlobal(QPointF(x, 90)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->pad(), &move);
    QApplication::processEvents();
    EXPECT_EQ(view->pad()->mapTo(view, QPoint(0, 0)), pad) << x;
  }
  QTest::mouseRelease(view->pad(), Qt::LeftButton, {}, QPoint(260, 90));
  QApplication::processEvents();
  EXPECT_EQ(view->pad()->mapTo(view, QPoint(0, 0)), pad);
  shoot(QStringLiteral("signing_after_editing"));
}

TEST_F(ConsentPageTest, ASignatureWaitsOnThisDeviceWhenTheUploadFailsAndEmptyWordingIsRefused) {
  store_.refuse = true;
  open();
  page_->startSigning(ConsentType::privacy);
  ConsentSignView* view = page_->signView();
  ASSERT_NE(view, nullptr);
  view->signerField()->setText(QStringLiteral("Guardian"));  // typed before the patient was read: kept
  QApplication::processEvents();
  view->editButton()->click();
  view->textEditor()->setPlainText(QStringLiteral("   "));
  sign(view->pad());
  view->saveButton()->click();
  EXPECT_EQ(lastNotice(), "This consent has no text to sign.");
  EXPECT_TRUE(rows().empty());

  view->clearButton()->click();
  EXPECT_TRUE(view->editButton()->isEnabled());
  view->editButton()->click();
  view->textEditor()->setPlainText(ConsentTemplates::bodyFor(ConsentType::privacy, false));
  sign(view->pad());
  view->saveButton()->click();
  ASSERT_TRUE(waitUntil([&] { return rows().size() == 1u; }));
  QApplication::processEvents();
  EXPECT_EQ(rows().front().signerName, "Guardian");
  EXPECT_EQ(rows().front().signatureUrl, std::nullopt);  // left to the pending-upload retrier
  EXPECT_TRUE(QFile::exists(*rows().front().signaturePath));
}

// Two treatment consents signed on one day read apart in the list: each
// row says its time, its signer and what its text names beyond the built-in
// wording; a text left as built in adds no line.
TEST_F(ConsentPageTest, TwoTreatmentConsentsOfOneDaySayTheirTimeSignerAndTreatment) {
  const QString builtIn = ConsentTemplates::bodyFor(ConsentType::treatment, false);
  const struct {
    const char* id;
    DateTime at;
    const char* signer;
    QString body;
  } signedToday[] = {
      {"morning", DateTime::local(2026, 12, 30, 9, 5), "Sara Karimi",
       builtIn + QStringLiteral("\nExtraction of tooth 38.")},
      {"noon", DateTime::local(2026, 12, 30, 11, 40), "Reza Karimi",
       QStringLiteral("I consent to the proposed dental treatment: root canal treatment of tooth 16 under local "
                      "anaesthetic, with a crown at a later visit. ") +
           builtIn.section(QStringLiteral(". "), 1)},
      {"plain", DateTime::local(2026, 12, 30, 8, 0), "Sara Karimi", builtIn},
  };
  for (const auto& c : signedToday)
    runTask(consents_->saveConsent(Consent{.id = QString::fromLatin1(c.id),
                                           .patientId = QStringLiteral("patient-1"),
                                           .type = ConsentType::treatment,
                                           .title = QStringLiteral("Treatment consent"),
                                           .body = c.body,
                                           .status = QStringLiteral("signed"),
                                           .signedAt = c.at,
                                           .signerName = QString::fromLatin1(c.signer),
                                           .createdAt = c.at},
                                   std::nullopt));
  open();
  ASSERT_TRUE(waitUntil([&] { return page_->showsList(); }));
  EXPECT_EQ(textsOf(page_->rowOf(QStringLiteral("morning"))),
            QStringLiteral("\u2068Extraction of tooth 38.\u2069|Signed · Dec 30, 2026 \u20689:05 AM\u2069 · Signer: "
                           "\u2068Sara Karimi\u2069"));
  EXPECT_EQ(textsOf(page_->rowOf(QStringLiteral("noon"))),
            QStringLiteral("\u2068I consent to the proposed dental treatment: root canal treatment of tooth 16 under "
                           "local…\u2069|"
                           "Signed · Dec 30, 2026 \u206811:40 AM\u2069 · Signer: \u2068Reza Karimi\u2069"));
  EXPECT_EQ(page_->rowOf(QStringLiteral("plain"))->subtitle().replace(QChar(0x202F), u' '),
            QStringLiteral("Signed · Dec 30, 2026 \u20688:00 AM\u2069 · Signer: \u2068Sara Karimi\u2069"));
  test::shootAndCheckEveryLook(
      QStringLiteral("consents"), QStringLiteral("list_same_day"), page_.get(),
      [this](bool fa, bool dark) { setLanguage(fa, dark); },
      [](bool fa) {
        return fa ? QStringList{QStringLiteral("امضاکننده: \u2068Reza Karimi\u2069"),
                                QStringLiteral("Extraction of tooth 38.")}
                  : QStringList{QStringLiteral("Signer: \u2068Reza Karimi\u2069"),
                                QStringLiteral("Extraction of tooth 38.")};
      });
  setLanguage(true);
  settleEvents();
  EXPECT_TRUE(textsOf(page_->rowOf(QStringLiteral("morning"))).contains(QStringLiteral("\u2068۹:۰۵\u2069")))
      << textsOf(page_->rowOf(QStringLiteral("morning"))).toStdString();
  setLanguage(false);
}

TEST_F(ConsentPageTest, DraftsAreDeletedWithTheRecordsRightAndComeBackWithUndo) {
  runTask(consents_->saveConsent(Consent{.id = QStringLiteral("draft"),
                                         .patientId = QStringLiteral("patient-1"),
                                         .type = ConsentType::treatment,
                                         .title = QStringLiteral("رضایت درمان"),
                                         .body = ConsentTemplates::bodyFor(ConsentType::treatment, true),
                                         .createdAt = DateTime::now()},
                                 std::nullopt));
  runTask(consents_->saveConsent(Consent{.id = QStringLiteral("custom"),
                                         .patientId = QStringLiteral("patient-1"),
                                         .type = ConsentType::general,
                                         .title = QStringLiteral("Sedation consent"),
                                         .body = QStringLiteral("I agree to sedation."),
                                         .status = QStringLiteral("signed"),
                                         .signedAt = DateTime::now(),
                                         .createdAt = DateTime::now().subtract(std::chrono::hours(1))},
                                 std::nullopt));
  open();
  ASSERT_TRUE(waitUntil([&] { return page_->showsList(); }));
  EXPECT_EQ(page_->shownIds(), QStringList({"draft", "custom"}));  // newest first
  // A Persian built-in title is no custom title: the English list shows the type's title alone.
  EXPECT_EQ(page_->rowOf(QStringLiteral("draft"))->title(), "Treatment consent");
  EXPECT_TRUE(page_->rowOf(QStringLiteral("draft"))->subtitle().startsWith(QStringLiteral("Draft")));
  EXPECT_EQ(page_->rowOf(QStringLiteral("custom"))->title(), "General consent");
  EXPECT_NE(page_->deleteButtonOf(QStringLiteral("draft")), nullptr);
  EXPECT_EQ(page_->deleteButtonOf(QStringLiteral("custom")), nullptr);
  shoot(QStringLiteral("drafts"));

  page_->deleteButtonOf(QStringLiteral("draft"))->click();
  ASSERT_TRUE(waitUntil([] { return RecordDelete::openConfirmation() != nullptr; }));
  RecordDelete::openConfirmation()->findChild<QAbstractButton*>(QStringLiteral("delete"))->click();
  ASSERT_TRUE(waitUntil([&] { return page_->shownIds() == QStringList{QStringLiteral("custom")}; }));
  ASSERT_TRUE(waitUntil([&] { return notice() && notice()->request().message == u"Deleted"; }));
  QTest::mouseClick(notice()->actionButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return page_->shownIds().size() == 2; }));

  settingsRight_ = true;
  page_.reset();
  open();
  ASSERT_TRUE(waitUntil([&] { return page_->showsList(); }));
  EXPECT_NE(page_->deleteButtonOf(QStringLiteral("custom")), nullptr);
}

// The store already holds the signature another device gave, pulled a
// moment before the page heard of it: Sign & save over the draft still on
// screen tells the member and shows the signed consent, where it said only
// that the change could not be saved, however often it was tried.
TEST_F(ConsentPageTest, SigningADraftTheStoreHoldsSignedShowsItAsSignedAndTells) {
  runTask(consents_->saveConsent(Consent{.id = QStringLiteral("draft"),
                                         .patientId = QStringLiteral("patient-1"),
                                         .type = ConsentType::treatment,
                                         .title = QStringLiteral("Extraction consent"),
                                         .body = QStringLiteral("Removal of tooth 38."),
                                         .createdAt = DateTime::now()},
                                 std::nullopt));
  open();
  ASSERT_TRUE(waitUntil([&] { return page_->rowOf(QStringLiteral("draft")) != nullptr; }));
  QTest::mouseClick(page_->rowOf(QStringLiteral("draft")), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return page_->signView() && page_->signView()->isVisible(); }));
  sign(page_->signView()->pad());
  // Written as a pull writes it, with no word to the page.
  sql(
      QStringLiteral("UPDATE consents SET status = 'signed', body = 'Removal of teeth 38 and 48.', "
                     "signer_name = 'Sara Karimi', signed_at = 1 WHERE id = 'draft';"));
  page_->signView()->saveButton()->click();
  ASSERT_TRUE(waitUntil([&] { return page_->consentView() && page_->consentView()->isVisible(); }));
  EXPECT_EQ(lastNotice(), "This consent was signed on another device. It is shown as it was signed.");
  EXPECT_EQ(page_->consentView()->bodyLabel()->text(), "Removal of teeth 38 and 48.");
  const std::vector<ConsentRow> stored = rows();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].body, "Removal of teeth 38 and 48.");
  EXPECT_EQ(stored[0].signerName, "Sara Karimi");
  // No signature image of this pad is left behind in the app's files.
  EXPECT_TRUE(QDir(QDir(AppSupportDirPath()).filePath(QStringLiteral("radiographs"))).entryList(QDir::Files).isEmpty());
}

class NoOpener : public FileOpener {
 public:
  bool open(const QString& path) override {
    opened = path;
    return true;
  }
  QString opened;
};

TEST_F(ConsentPageTest, TheViewExportsTheSignedConsentAsAPdfWithPatientAndSignature) {
  open();
  page_->startSigning(ConsentType::general);
  ConsentSignView* view = page_->signView();
  ASSERT_TRUE(waitUntil([&] { return view->signerField()->text() == u"Sara Karimi"; }));
  sign(view->pad());
  view->saveButton()->click();
  ASSERT_TRUE(waitUntil([&] { return page_->showsList(); }));
  const Consent signed_ = page_->cubit().state().consents->first();

  QTemporaryDir out;
  auto opener = std::make_shared<NoOpener>();
  ConsentDeps deps;
  deps.repository = consents_.get();
  deps.exporter = std::make_shared<PdfExport>();
  deps.exporter->setFileOpener(opener);
  deps.exporter->setFolders([&out] { return out.path(); }, [] { return QString(); });
  deps.pdf.patients = patients_.get();
  deps.pdf.chart = repo_.get();
  ConsentView consentView(signed_, deps);
  consentView.resize(800, 700);
  consentView.show();
  // The view's one action: the PDF icon, named by its tooltip.
  AsyncIconButton* exportButton = consentView.exportButton();
  EXPECT_EQ(exportButton->iconKind(), AppIconKind::pdf);
  EXPECT_EQ(exportButton->accessibleName(), QStringLiteral("Export PDF"));
  QTest::mouseClick(exportButton, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !opener->opened.isEmpty(); }, std::chrono::seconds(20)));
  EXPECT_TRUE(QFileInfo(opener->opened).fileName().startsWith(QStringLiteral("consent-")));
  QFile pdf(opener->opened);
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  const QString text = PdfReadback(pdf.readAll()).text(true).normalized(QString::NormalizationForm_KC);
  for (const char* expected : {"General consent", "Patient: Sara Karimi", "I give my consent to receive dental care.",
                               "Signed by: Sara Karimi"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("No signature on file")));
  EXPECT_FALSE(text.contains(QStringLiteral("could not be loaded")));  // the signature came from this device
}

}  // namespace
}  // namespace qiv::test
