// A framework window under a window handle whose scene-graph side is a
// recording window, with the pre-render thread (in pump mode for most): the set-up of
// the tests that create elements in a window and run their commands.
#ifndef TESTS_BINDINGS_LINKED_WINDOW_H
#define TESTS_BINDINGS_LINKED_WINDOW_H

#include <gtest/gtest.h>

#include "bindings/elements/jx_elementhandles.h"
#include "common/test_prerender.h"
#include "framework_fixture.h"
#include "scenegraph/jx_prerendermanager.h"
#include "scenegraph/recording_window.h"
#include "window/jx_window.h"

namespace linked_window {

inline RecordingWindow* g_link;
inline Jx_Window* g_window;

inline Jx_SGWindowLink* LinkOf(Jx_Window* window) { return window == g_window ? g_link : nullptr; }

// Binds the framework, registers the window under `handle` and starts the
// pre-render thread, in pump mode unless asked otherwise.
inline void SetUp(uint32_t handle, bool pumped = true) {
  ASSERT_EQ(framework_fixture::Framework(), 1);
  g_link = new RecordingWindow;
  g_link->m_pPlatform = engine_fixture::Platform();
  g_window = new Jx_Window;
  Jx_Window::WindowHandleMap().SetHandle(handle, g_window);
  JxSetWindowLinkResolver(LinkOf);
  ASSERT_EQ(JxTestStartPreRender(pumped), 0);
}

inline void TearDown(uint32_t handle) {
  Jx_PreRenderManager::GetManager()->Stop();
  JxSetWindowLinkResolver(nullptr);
  Jx_Window::WindowHandleMap().RemoveHandle(handle);
  delete g_link;
}

}  // namespace linked_window

#endif  // TESTS_BINDINGS_LINKED_WINDOW_H
