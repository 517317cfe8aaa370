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
    m_Made = JxTestMakeScratch("jxbasic");
    ASSERT_FALSE(m_Made.empty());
    char real[PATH_MAX];
    ASSERT_NE(realpath(m_Made.c_str(), real), nullptr);
    m_Root = real;
  }
  void TearDown() override { JxTestRemoveScratch(m_Made); }
  // The UTF-8 path of `rel` inside the folder, and the same as a string.
  std::string S(const std::string& rel) const { return m_Root + rel; }
  Jx_XString P(const std::string& rel) const { return Jx_XString::FromUtf8(m_Root + rel); }

  std::string m_Root;
  std::string m_Made;
};

#endif  // TESTS_BASIC_TEMPDIR_H
