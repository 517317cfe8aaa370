// Module handles: one handle names a library for both symbol lookup and the
// resource functions, loads are counted, and bad handles are refused.
#include <gtest/gtest.h>

#include <cstring>

#include "basic/jx_xstring.h"
#include "port/jx_port_module.h"
#include "port/jx_port_resource.h"

namespace {

TEST(PortModule, HandleIsTheImageTheResourceFunctionsName) {
  JX_HMODULE first = JxPortLoadModule(Jx_XString(u"libm.so.6"));
  ASSERT_NE(first, nullptr);
  void* cosine = JxPortGetProcAddress(first, "cos");
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(JxPortModuleOf(cosine), first);
  Jx_XString file;
  EXPECT_EQ(JxPortGetModuleFileName(first, file), 0u);
  EXPECT_NE(file.ToUtf8().find("libm"), std::string::npos) << file.ToUtf8();

  // A second load is the same library; it stays until freed as often.
  JX_HMODULE second = JxPortLoadModule(Jx_XString(u"libm.so.6"));
  EXPECT_EQ(second, first);
  EXPECT_EQ(JxPortFreeModule(second), 0);
  EXPECT_EQ(JxPortGetProcAddress(first, "sin") != nullptr, true);
  EXPECT_EQ(JxPortFreeModule(first), 0);
  EXPECT_EQ(JxPortFreeModule(first), -1);
}

TEST(PortModule, SymbolsOfLibrariesLoadedElsewhere) {
  // The C library was loaded by the program, not through JxPortLoadModule.
  JX_HMODULE libc = JxPortModuleOf(reinterpret_cast<const void*>(&strlen));
  ASSERT_NE(libc, nullptr);
  EXPECT_NE(JxPortGetProcAddress(libc, "strlen"), nullptr);
  EXPECT_EQ(JxPortFreeModule(libc), -1);  // not ours to unload
}

TEST(PortModule, FailuresSayWhy) {
  Jx_XString why;
  EXPECT_EQ(JxPortLoadModule(Jx_XString()), nullptr);
  EXPECT_EQ(JxPortLoadModule(Jx_XString(u"/nonexistent/libnothing.so")), nullptr);
  JxPortGetModuleError(why);
  EXPECT_FALSE(why.IsEmpty());
  EXPECT_EQ(JxPortGetProcAddress(nullptr, "cos"), nullptr);
  EXPECT_EQ(JxPortFreeModule(nullptr), -1);
}

}  // namespace
