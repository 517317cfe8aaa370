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
    loads->SetWindowSink(&sink_);
    loads->SetLoadManager(&manager_);
    manager_.SetPool(&pool_);
    manager_.SetCommSubmitter(&http_);
    http_.SetPools(&commPool_, &pool_);
    http_.SetSession(&session_);
    http_.SetCookieManager(&jar_);
    http_.SetAllowedCerts(Jx_MakeAllowedCertQuery(platform));
    commPool_.SetHandler(&http_);
    commPool_.SetAbortsWorkersOnStop(true);
    pool_.Start(1);
    commPool_.Start(2);
  }
  void Stop() {
    commPool_.Stop(-1);
    pool_.Stop(-1);
    JxTestLoadsWindow::Loads() = nullptr;
  }

 private:
  JxTestLoadsWindow sink_;
  Jx_LoadManager manager_;
  JobManager pool_{u"dv-loadq-test"};
  Jx_CommManager http_;
  Jx_CookieManager jar_;
  JxPortHttpSession session_{kJxHttpUserAgent};
  JobManager commPool_{u"dv-commq-test"};
};

class JxTestAppLoads {
 public:
  JxTestAppLoads() : platform_(new Jx_PlatformGlobal), loads_(new Jx_PlatformLoads(*platform_)) {
    Jx_Object::AddRef(platform_);
    platform_->SetLoadLink(loads_);  // owned by the platform object
    road_.Start(platform_, loads_);
  }
  ~JxTestAppLoads() {
    road_.Stop();
    platform_->SetLoadLink(nullptr);
    Jx_Object::Release(platform_);
  }
  Jx_PlatformGlobal* platform() { return platform_; }
  Jx_PlatformLoads* loads() { return loads_; }

 private:
  Jx_PlatformGlobal* platform_;
  Jx_PlatformLoads* loads_;
  JxTestLoadsRoad road_;
};

#endif  // TESTS_COMMON_TEST_APPLOADS_H
