// The application's loads as the runtime stands them up, for tests of what
// fetches through them: a platform object (without a script engine) whose
// loads go over the real communication side, with its own cookie jar, and
// end through a headless platform window.
#ifndef TESTS_COMMON_TEST_APPLOADS_H
#define TESTS_COMMON_TEST_APPLOADS_H

#include "common/test_loadswindow.h"
#include "host/jx_platformglobal.h"
#include "net/jx_commmanager.h"
#include "net/jx_cookiemanager.h"
#include "net/jx_jobqueue.h"
#include "net/jx_platformloads.h"
#include "port/jx_port_http.h"

// The loads' road behind a platform object's loads: the load queue, the
// communication side with its own cookie jar and session, and a headless
// platform window that ends the loads.
class JxTestLoadsRoad {
 public:
  void Start(Jx_PlatformGlobal* platform, Jx_PlatformLoads* loads) {
    JxTestLoadsWindow::Loads() = loads;
    loads->SetWindowSink(&m_Sink);
    loads->SetLoadManager(&m_Manager);
    m_Manager.SetPool(&m_Pool);
    m_Manager.SetCommSubmitter(&m_Http);
    m_Http.SetPools(&m_CommPool, &m_Pool);
    m_Http.SetSession(&m_Session);
    m_Http.SetCookieManager(&m_Jar);
    m_Http.SetAllowedCerts(Jx_MakeAllowedCertQuery(platform));
    m_CommPool.SetHandler(&m_Http);
    m_CommPool.SetAbortsWorkersOnStop(true);
    m_Pool.Start(1);
    m_CommPool.Start(2);
  }
  void Stop() {
    m_CommPool.Stop(-1);
    m_Pool.Stop(-1);
    JxTestLoadsWindow::Loads() = nullptr;
  }

 private:
  JxTestLoadsWindow m_Sink;
  Jx_LoadManager m_Manager;
  JobManager m_Pool{u"dv-loadq-test"};
  Jx_CommManager m_Http;
  Jx_CookieManager m_Jar;
  JxPortHttpSession m_Session{kJxHttpUserAgent};
  JobManager m_CommPool{u"dv-commq-test"};
};

class JxTestAppLoads {
 public:
  JxTestAppLoads() : m_Platform(new Jx_PlatformGlobal), m_Loads(new Jx_PlatformLoads(*m_Platform)) {
    Jx_Object::AddRef(m_Platform);
    m_Platform->SetLoadLink(m_Loads);  // owned by the platform object
    m_Road.Start(m_Platform, m_Loads);
  }
  ~JxTestAppLoads() {
    m_Road.Stop();
    m_Platform->SetLoadLink(nullptr);
    Jx_Object::Release(m_Platform);
  }
  Jx_PlatformGlobal* platform() { return m_Platform; }
  Jx_PlatformLoads* loads() { return m_Loads; }

 private:
  Jx_PlatformGlobal* m_Platform;
  Jx_PlatformLoads* m_Loads;
  JxTestLoadsRoad m_Road;
};

#endif  // TESTS_COMMON_TEST_APPLOADS_H
