#pragma once

#include "core/utils/app_support_dir.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace qiv::test {

// A fixture whose application support folder is new and empty for each test.
class TempSupportDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    AppSupportDir::setResolver([path = dir_.path()] { return path; });
  }
  QString supportPath() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
};

}  // namespace qiv::test
