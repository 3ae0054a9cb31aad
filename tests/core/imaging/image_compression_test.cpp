// Pictures made ready to leave the device: turned upright, scaled to their
// longest allowed side, re-encoded as JPEG without any metadata; anything
// else comes back as it was.
#include "core/imaging/image_compression.h"

#include "image_fixtures.h"
#include "support/ui_test_helpers.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace qiv {
namespace {

QImage decodedUpright(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  return reader.read();
}

// No EXIF block (APP1 "Exif"), no comment, no camera text left anywhere.
void expectBare(const QByteArray& jpeg) {
  EXPECT_TRUE(jpeg.startsWith("\xff\xd8\xff"));
  EXPECT_FALSE(jpeg.contains("Exif"));
  EXPECT_FALSE(jpeg.contains("QivCam"));
  EXPECT_FALSE(jpeg.contains("2026:05:01"));
}

TEST(ImageCompressionTest, ALargeCameraPhotoLeavesUprightScaledAndBare) {
  // Stored 4000 x 3000, to be shown turned a quarter clockwise (orientation 6).
  const QByteArray photo = cameraJpeg(4000, 3000, 6);
  ASSERT_TRUE(photo.contains("QivCam"));
  ASSERT_GE(photo.size(), 262144 / 8) << "a real camera file";
  const QByteArray out = test::waitFor(compressImageForUpload(photo, 1024), 30000);
  expectBare(out);
  const QImage image = decodedUpright(out);
  EXPECT_EQ(image.size(), QSize(768, 1024));
  // The stored left half (black) is now the top: the pixels were turned, not tagged.
  EXPECT_LT(qGray(image.pixel(384, 100)), 40);
  EXPECT_GT(qGray(image.pixel(384, 924)), 215);
}

TEST(ImageCompressionTest, SizesFollowTheLongerSide) {
  struct Case {
    QSize stored;
    int orientation;
    int maxDimension;
    QSize upright;
  };
  for (const Case& c : {Case{{3000, 4000}, 1, 1024, {768, 1024}}, Case{{500, 400}, 1, 1024, {500, 400}},
                        Case{{2000, 1000}, 1, 1600, {1600, 800}}, Case{{1000, 3001}, 1, 1600, {533, 1600}},
                        Case{{300, 200}, 8, 1024, {200, 300}}}) {
    const auto out = reencodeForUpload(cameraJpeg(c.stored.width(), c.stored.height(), c.orientation), c.maxDimension);
    ASSERT_TRUE(out);
    expectBare(*out);
    EXPECT_EQ(decodedUpright(*out).size(), c.upright) << c.stored.width() << "x" << c.stored.height();
  }
}

TEST(ImageCompressionTest, WhatIsNoPictureComesBackUnchanged) {
  for (const QByteArray& bytes :
       {QByteArray("%PDF-1.4 not a picture"), QByteArray(), QByteArray("\xff\xd8\xff\xe0", 4)}) {
    EXPECT_EQ(test::waitFor(compressImageForUpload(bytes, 1024)), bytes);
    EXPECT_FALSE(reencodeForUpload(bytes, 1024));
  }
  // A small picture is re-encoded too: its metadata goes with it.
  const QByteArray small = cameraJpeg(64, 48, 1);
  const QByteArray out = test::waitFor(compressImageForUpload(small, 1024));
  EXPECT_NE(out, small);
  expectBare(out);
}

}  // namespace
}  // namespace qiv
