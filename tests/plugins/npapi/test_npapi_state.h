// What the test plug-in records of the host's calls, read by the tests
// through the plug-in's exported JxTestNpapiState.
#ifndef TESTS_PLUGINS_NPAPI_TEST_NPAPI_STATE_H
#define TESTS_PLUGINS_NPAPI_TEST_NPAPI_STATE_H

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "port/jx_port_npapi.h"

struct JxTestNpState {
  NPNetscapeFuncs* browser = nullptr;
  uint16_t pluginFuncsSize = 0;
  int initializes = 0, shutdowns = 0, live = 0;
  std::string mime;
  uint16_t mode = 0;
  std::vector<std::string> argn, argv;
  // "new", "setwindow <type> <w>x<h>[ null]", "event <id>", "newstream <end>",
  // "write <offset> <len>", "asfile", "click <x> <y>", "destroy", in order.
  std::vector<std::string> calls;
  NPP lastInstance = nullptr;
  NPWindow window{};
  NPSetWindowCallbackStruct windowInfo{};
  std::string received, file;
  std::thread::id asyncThread;
  void* asyncData = nullptr;
  int asyncAtOnce = 0;
  // A windowed instance with xembed=1 plugged its window in.
  bool plugged = false;
};

using JxTestNpapiStateFunc = JxTestNpState* (*)();

#endif  // TESTS_PLUGINS_NPAPI_TEST_NPAPI_STATE_H
