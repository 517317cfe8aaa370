// The pre-render manager as the tests start it: on its own thread, or in
// pump mode, where its commands run only when the test pumps them, on the
// test's thread.
#ifndef TESTS_COMMON_TEST_PRERENDER_H
#define TESTS_COMMON_TEST_PRERENDER_H

#include "scenegraph/jx_prerendermanager.h"

// Starts the manager, pumped or on its own thread; Start's result (0 when
// it started).
inline int JxTestStartPreRender(bool pumped) {
  Jx_PreRenderManager* m = Jx_PreRenderManager::GetManager();
  m->SetPumpMode(pumped ? 1 : 0);
  m->Init();
  return m->Start();
}

// Runs every command queued for a pumped manager, and what they queue.
inline void JxTestPumpPreRender() {
  while (Jx_PreRenderManager::GetManager()->Pump() > 0) {
  }
}

#endif  // TESTS_COMMON_TEST_PRERENDER_H
