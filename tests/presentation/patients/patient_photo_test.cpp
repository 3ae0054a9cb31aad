/*
 * Follows a patient photo from the picked file to the stored record: the pick becomes a scaled
 * JPEG copy, the form page reads that copy into memory, and saving hands the bytes to an uploader
 * whose result ends up in the patient's photoKey. The first test calls the copy functions alone.
 * The fixture tests drive PatientFormPage with FilePicker, first with R2 storage behind the
 * uploader, then with no uploader and with one that throws. Pages get a plain pointer to the
 * picker, so the picker is declared before them and outlives them.
 */
#include "presentation/features/patients/patient_photo.h"

#include "backend/backend_client.h"
#include "data/imaging/r2_storage_datasource.h"
#include "presentation/features/patients/patient_form_page.h"
#include "support/backend/run_task.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"
#include "support/ui_test_helpers.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/theme/glass_sheet.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace qiv {
namespace {

using test::PatientFixture;
using test::runTask;
using test::waitUntil;

// The ellipse lies on a transparent ground, so the source has an alpha channel that a JPEG can't
// keep. A failed save is reported through EXPECT_TRUE, yet the path is still returned and the test
// goes on.
QString writePicture(const QString& path, QSize size) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setBrush(QColor("#42A5F5"));
  p.drawEllipse(QRect(QPoint(), size));
  p.end();
  EXPECT_TRUE(image.save(path));
  return path;
}

TEST(PickerCopyTest, AWideImageIsCopiedScaledAsJpegAndTheCopyAloneIsDeleted) {
  QTemporaryDir dir;
  // Twice as wide as high, and wider than the limit of 1024: the scale is 1024 / 2000 = 0.512, so
  // the height becomes 1000 * 0.512 = 512.
  const QString source = writePicture(dir.filePath(QStringLiteral("face.png")), {2000, 1000});
  const auto copy = makePickerCopy(source, 1024, 85);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->endsWith(QStringLiteral("/face.jpg")));
  // The suffix alone would not prove that a JPEG was written, so the file itself is opened and
  // asked for its format and size.
  QImageReader reader(*copy);
  EXPECT_EQ(reader.format(), QByteArray("jpeg"));
  EXPECT_EQ(reader.size(), QSize(1024, 512));
  // A small image keeps its size.
  const auto small = makePickerCopy(writePicture(dir.filePath(QStringLiteral("s.png")), {300, 200}), 1024, 85);
  ASSERT_TRUE(small);
  EXPECT_EQ(QImageReader(*small).size(), QSize(300, 200));

  // Taken from the path before the copy goes. The folder is checked after both copies are deleted,
  // so the check holds whether or not they share one.
  const QString folder = QFileInfo(*copy).absolutePath();
  deletePickerCopy(*copy);
  deletePickerCopy(*small);
  EXPECT_FALSE(QFile::exists(*copy));
  EXPECT_FALSE(QDir(folder).exists());
  // The user's own file is never deleted, and a non-image gives no copy.
  deletePickerCopy(source);
  // The source lies in a temporary directory as well, so deletePickerCopy can't tell a copy from a
  // user's file by the temporary location alone.
  EXPECT_TRUE(QFile::exists(source));
  // Named .png but holding text: the refusal has to come from the content, not from the suffix.
  QFile text(dir.filePath(QStringLiteral("notes.png")));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a picture");
  // Closing flushes the text to disk before makePickerCopy opens the file by name.
  text.close();
  EXPECT_FALSE(makePickerCopy(text.fileName(), 1024, 85));
}

// The picker of a desk without a camera, handing over copies of a test file
// as the desktop picker hands over the user's pick.
class FilePicker : public PhotoPicker {
 public:
  explicit FilePicker(QString file) : file_(std::move(file)) {}
  bool hasCamera() const override { return false; }
  // Ignores the source and the parent widget, and notes each path so that a test can check later
  // whether the page deleted the copy. When no copy could be made, an empty string is noted and
  // returned, not nullopt.
  QCoro::Task<std::optional<QString>> pickImage(PhotoSource, int maxWidth, int quality, QWidget*) override {
    copies.append(makePickerCopy(file_, maxWidth, quality).value_or(QString()));
    co_return copies.last();
  }
  QString file_;
  // Paths handed out so far, the newest last.
  QStringList copies;
};

class PatientPhotoTest : public PatientFixture {
 protected:
  // Reads a stored photo back in two steps: the function exchanges the stored URL for a download
  // URL, and the bytes are then fetched from that one. runTask finishes the first step before the
  // second starts.
  QByteArray downloaded(const QString& publicUrl) {
    const FunctionResponse signedUrl = runTask(
        device_->client->functions().invoke(QStringLiteral("generate-r2-download-url"), Json{{"url", publicUrl}}));
    return runTask(
        device_->client->storage().download(QUrl(jsonString(signedUrl.data, "url")), std::chrono::seconds(10)));
  }
  QTemporaryDir dir_;
};

TEST_F(PatientPhotoTest, APhotoPickedFromTheGalleryIsStoredWithTheNewPatient) {
  FilePicker picker(writePicture(dir_.filePath(QStringLiteral("me.png")), {1600, 1200}));
  PatientFormServices services;
  services.picker = &picker;
  R2StorageDatasource storage(*device_->client);
  // Holds storage by reference, so storage has to outlive the pages that may call this. The first
  // argument is not used for the upload.
  services.uploader = [&storage](QString, QByteArray bytes, QString ext) {
    return uploadPatientPhoto(storage, std::move(bytes), std::move(ext));
  };
  // The English pass goes on to save the patient. The Persian pass ends after removing the photo,
  // so one patient is saved in all.
  for (const bool fa : {false, true}) {
    // A default-constructed QLocale is the current default, kept here to be restored. The Persian
    // default is in force just while the page is constructed; afterwards the page carries its own
    // locale.
    const QLocale before;
    if (fa) QLocale::setDefault(QLocale(QLocale::Persian, QLocale::Iran));
    auto p = std::make_unique<PatientFormPage>(*device_->patients, *device_->families, true, std::nullopt, services);
    QLocale::setDefault(before);
    if (fa) {
      p->setLocale(QLocale(QLocale::Persian, QLocale::Iran));
      p->setLayoutDirection(Qt::RightToLeft);
    }
    p->resize(640, 900);
    p->show();
    QDialog* sheet = nullptr;
    QObject::connect(p.get(), &PatientFormPage::dialogOpened, [&](QDialog* d) { sheet = d; });
    ASSERT_TRUE(p->photoButton()->isEnabled());
    QTest::mouseClick(p->photoButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet != nullptr; }));
    EXPECT_EQ(sheet->objectName(), QStringLiteral("photoSheet"));
    // No camera on this desk; nothing to remove yet.
    EXPECT_FALSE(sheet->findChild<QPushButton*>(QStringLiteral("camera"))->isEnabled());
    EXPECT_EQ(sheet->findChild<QPushButton*>(QStringLiteral("removePhoto")), nullptr);
    sheet->findChild<QPushButton*>(QStringLiteral("gallery"))->click();
    ASSERT_TRUE(waitUntil([&] { return p->pickedPhoto().has_value(); }));
    // The picked file was me.png; the extension is that of the JPEG copy, which is what gets
    // uploaded.
    EXPECT_EQ(p->pickedExtension(), QStringLiteral("jpg"));
    // The page holds the bytes by now, so the copy on disk is already gone.
    EXPECT_FALSE(QFile::exists(picker.copies.last()));
    EXPECT_TRUE(p->isDirty());
    const QString shots = qiv::test::testBuildDir() + QStringLiteral("/../shots");
    QDir().mkpath(shots);
    test::savePicture(p->grab(), shots + (fa ? QStringLiteral("/patient_form_photo_fa.png")
                                             : QStringLiteral("/patient_form_photo_en.png")));

    // The sheet now offers to remove it.
    sheet = nullptr;
    QTest::mouseClick(p->photoButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet != nullptr; }));
    QPushButton* remove = sheet->findChild<QPushButton*>(QStringLiteral("removePhoto"));
    ASSERT_NE(remove, nullptr);
    if (fa) {
      remove->click();
      ASSERT_TRUE(waitUntil([&] { return !p->pickedPhoto().has_value(); }));
      continue;
    }
    sheet->findChild<QPushButton*>(QStringLiteral("gallery"))->click();
    // The first pick is still set, so waiting for pickedPhoto() to have a value would return
    // immediately; a fixed wait gives the second pick time to finish.
    QTest::qWait(50);
    ASSERT_TRUE(p->pickedPhoto());
    const QByteArray bytes = *p->pickedPhoto();

    // The first std::pair fixes the element type of the list; the plain braces after it convert to
    // that type.
    for (const auto& [field, text] : {std::pair{PatientFormPage::firstName, "Mina"},
                                      {PatientFormPage::lastName, "Tavakoli"},
                                      {PatientFormPage::phone, "09127770000"},
                                      {PatientFormPage::kinPhone, "09127770001"}})
      p->field(field)->controller()->setText(QString::fromLatin1(text));
    // Attached before save(), so that the signal can't be missed.
    QSignalSpy saved(p.get(), &PatientFormPage::saved);
    p->save();
    ASSERT_TRUE(waitUntil([&] { return saved.count() == 1; }, std::chrono::seconds(20)));
    const Patient patient = saved.first().first().value<Patient>();
    ASSERT_TRUE(patient.photoKey);
    // Kept as one of the clinic's records, under a name of the storage's own.
    EXPECT_TRUE(patient.photoKey->contains(QStringLiteral("/record/"))) << patient.photoKey->toStdString();
    EXPECT_FALSE(patient.photoKey->contains(patient.id));
    EXPECT_FALSE(p->bloc()->state().photoFailed);
    // Read again from the repository: the key must be in the stored record, not just in the
    // patient that the signal carries.
    EXPECT_EQ(runTask(device_->patients->getPatientById(patient.id))->photoKey, patient.photoKey);
    EXPECT_EQ(downloaded(*patient.photoKey), bytes);
  }
}

TEST_F(PatientPhotoTest, WithoutAnUploaderNoPhotoIsOfferedAndAFailedUploadStillSavesThePatient) {
  FilePicker picker(writePicture(dir_.filePath(QStringLiteral("me.png")), {64, 64}));
  {
    PatientFormServices services;
    services.picker = &picker;
    PatientFormPage p(*device_->patients, *device_->families, true, std::nullopt, services);
    // A picker is present here, so it is the missing uploader that disables the button.
    EXPECT_FALSE(p.photoButton()->isEnabled());
    EXPECT_EQ(p.photoButton()->toolTip(), QStringLiteral("Photos can't be stored from this device yet."));
  }
  PatientFormServices services;
  services.picker = &picker;
  // The co_return after the throw is never reached, but it makes this lambda a coroutine: the
  // exception is stored in the returned task and appears when the task is awaited, as with a real
  // upload that fails midway.
  services.uploader = [](QString, QByteArray, QString) -> QCoro::Task<QString> {
    throw AppException(QStringLiteral("storage unreachable"));
    co_return QString();
  };
  PatientFormPage p(*device_->patients, *device_->families, true, std::nullopt, services);
  p.show();
  p.pickPhoto(PhotoSource::gallery);
  ASSERT_TRUE(waitUntil([&] { return p.pickedPhoto().has_value(); }));
  for (const auto& [field, text] : {std::pair{PatientFormPage::firstName, "Omid"},
                                    {PatientFormPage::lastName, "Nazari"},
                                    {PatientFormPage::phone, "09127771111"},
                                    {PatientFormPage::kinPhone, "09127771112"}})
    p.field(field)->controller()->setText(QString::fromLatin1(text));
  QSignalSpy saved(&p, &PatientFormPage::saved);
  p.save();
  // The failed upload doesn't hold back the saved signal. It shows in photoFailed, and the stored
  // patient has no photoKey.
  ASSERT_TRUE(waitUntil([&] { return saved.count() == 1; }));
  EXPECT_TRUE(p.bloc()->state().photoFailed);
  const Patient patient = saved.first().first().value<Patient>();
  EXPECT_FALSE(runTask(device_->patients->getPatientById(patient.id))->photoKey);
}

}  // namespace
}  // namespace qiv
