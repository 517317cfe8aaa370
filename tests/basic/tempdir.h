// A temporary folder for one test, removed with everything inside.
#ifndef TESTS_BASIC_TEMPDIR_H
#define TESTS_BASIC_TEMPDIR_H

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <string>

#include "basic/jx_xstring.h"
#include "common/test_scratch.h"

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    made_ = JxTestMakeScratch("jxbasic");
    ASSERT_FALSE(made_.empty());
    char real[PATH_MAX];
    ASSERT_NE(realpath(made_.c_str(), real), nullptr);
    root_ = real;
  }
  void TearDown() override { JxTestRemoveScratch(made_); }
  // The UTF-8 path of `rel` inside the folder, and the same as a string.
  std::string S(const std::string& rel) const { return root_ + rel; }
  Jx_XString P(const std::string& rel) const { return Jx_XString::FromUtf8(root_ + rel); }

  std::string root_;
  std::string made_;
};

#endif  // TESTS_BASIC_TEMPDIR_H
