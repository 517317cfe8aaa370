// The browser engine's module on a real display: a page of the test's own
// from a loopback server in a child window, its load reports, a message
// posted by the page, script results as JSON, a picture of the page read
// at known pixels, and calls dropped with their view.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/test_scratch.h"
#include "http_test_server.h"
#include "port/jx_port_webview.h"
#include "port/jx_port_window.h"
#include "port_gui_loop.h"

namespace {

// Loads one small page through the engine's function table and checks what comes back. The calls
// answer later through plain function pointers with a context pointer, so each result goes into a
// small struct that the test watches while JxPortRunUntil turns the window loop. The page calls on
// a variable set by an injected script, so its message also proves that the script ran first. The
// view is destroyed before its window, with one call still pending.
const char kPage[] =
    "<html><body style='margin:0;background:#2080c0'>"
    "<script>window.chrome.webview.postMessage('hello ' + fromStart);</script></body></html>";
// A start-of-document script the page relies on.
const char* const kScripts[] = {"var fromStart = 'start';"};

struct Seen {
  std::vector<std::string> committed, messages;
  int finished = 0;
};

struct ScriptResult {
  bool done = false;
  // Starts at a value that is neither success nor the expected failure, so an answer that never
  // set it is noticed.
  int error = -1;
  std::string json;
};

struct Picture {
  bool done = false;
  int error = -1;
  std::string png;
};

// Feeds cairo from a string; the closure holds the string and the offset reached. Cairo needs
// exactly the length it asks for, so running short is an error, not a partial read.
cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
  auto* in = static_cast<std::pair<const std::string*, size_t>*>(closure);
  if (in->second + length > in->first->size()) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, in->first->data() + in->second, length);
  in->second += length;
  return CAIRO_STATUS_SUCCESS;
}

TEST(PortWebViewGui, PageScriptsMessagesAndPictures) {
  // Containers without user namespaces cannot start the page's sandbox.
  setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 0);
  ASSERT_TRUE(JxPortWndSetBackend(JX_PORT_WND_GTK));
  const Jx_PortWebViewApi* api = JxPortLoadWebView();
  ASSERT_NE(api, nullptr);
  EXPECT_GE(api->version, JX_WEBVIEW_MIN_VERSION);

  JxTestHttpServer server([](const std::string&) {
    JxTestReply r;
    // The -1 leaves the array's closing zero out, to match the body, which is appended as a C
    // string.
    r.bytes = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(sizeof kPage - 1) +
              "\r\nConnection: close\r\n\r\n" + kPage;
    return r;
  });

  Jx_PortWndClass cls;
  cls.name = u"WebViewGuiTest";
  cls.proc = JxPortDefWindowProc;
  ASSERT_TRUE(JxPortRegisterClass(cls));
  JX_HWND top = JxPortCreateWindow(0, u"WebViewGuiTest", u"web view test", 0, 30, 30, 240, 180, nullptr);
  // The view fills this 200 x 140 child, which gives the size expected of the picture below.
  JX_HWND child = JxPortCreateWindow(0, u"WebViewGuiTest", u"", JX_WS_CHILD | JX_WS_VISIBLE, 20, 20, 200, 140, top);
  ASSERT_NE(child, nullptr);
  JxPortShowWindow(top, JX_SW_SHOW);
  void* holder = JxPortWndToolkitHolder(child);
  ASSERT_NE(holder, nullptr);

  const std::string data = JxTestProgramScratch() + "/webview-data", cache = JxTestProgramScratch() + "/webview-cache";
  // The events point to this, so it has to outlive the view.
  Seen seen;
  Jx_PortWebViewEvents events;
  events.user = &seen;
  events.committed = [](void* u, const char* uri) { static_cast<Seen*>(u)->committed.push_back(uri); };
  events.finished = [](void* u, int) { ++static_cast<Seen*>(u)->finished; };
  events.message = [](void* u, const char* text, const char* uri) {
    static_cast<Seen*>(u)->messages.push_back(std::string(text) + " @" + uri);
  };
  Jx_PortWebView* view = api->create(holder, data.c_str(), cache.c_str(), nullptr, nullptr, kScripts, 1, &events);
  ASSERT_NE(view, nullptr);
  api->setBounds(view, 0, 0, 200, 140);
  const std::string url = server.Url("/page.html");
  api->navigate(view, url.c_str());
  // Waits for both, since the test assumes no order between the end of the load and the page's
  // message.
  ASSERT_TRUE(JxPortRunUntil(top, [&] { return seen.finished > 0 && !seen.messages.empty(); }));
  EXPECT_EQ(seen.committed, std::vector<std::string>{url});
  EXPECT_EQ(seen.messages, std::vector<std::string>{"hello start @" + url});

  // Results as JSON; a throw is an error with the engine's message.
  struct Case {
    const char* script;
    int error;
    const char* json;
  };
  // The second row passes two rounds of escaping: the script is 'a\nb\\', its value is a, line
  // feed, b, backslash, and JSON escapes the last two characters that need it again. JSON has no
  // undefined, so that comes back as null.
  const Case cases[] = {
      {"1 + 1", 0, "2"},
      {"'a\\nb\\\\'", 0, "\"a\\nb\\\\\""},
      {"({a: [1, 'x']})", 0, "{\"a\":[1,\"x\"]}"},
      {"undefined", 0, "null"},
      {"null", 0, "null"},
      {"fromStart", 0, "\"start\""},
      {"throw new Error('no')", 1, nullptr},
  };
  for (const Case& c : cases) {
    // The callback writes into this local, so each round waits for its answer before the next
    // begins.
    ScriptResult r;
    api->evaluate(
        view, c.script,
        [](void* ctx, int error, const char* json, const char*) {
          auto* out = static_cast<ScriptResult*>(ctx);
          out->done = true;
          out->error = error;
          if (json) out->json = json;
        },
        &r);
    EXPECT_FALSE(r.done);  // never during the call
    ASSERT_TRUE(JxPortRunUntil(top, [&] { return r.done; })) << c.script;
    // Only zero or not zero counts; the engine's exact error number is left open.
    EXPECT_EQ(r.error != 0, c.error != 0) << c.script;
    if (c.json) {
      EXPECT_EQ(r.json, c.json) << c.script;
    }
  }

  // A picture of the page: its background at known points.
  Picture pic;
  api->snapshot(
      view,
      [](void* ctx, int error, const unsigned char* png, size_t length) {
        auto* out = static_cast<Picture*>(ctx);
        out->done = true;
        out->error = error;
        // Copied, because the decoding happens after the callback has returned.
        if (png) out->png.assign(reinterpret_cast<const char*>(png), length);
      },
      &pic);
  ASSERT_TRUE(JxPortRunUntil(top, [&] { return pic.done; }));
  ASSERT_EQ(pic.error, 0);
  std::pair<const std::string*, size_t> in{&pic.png, 0};
  cairo_surface_t* image = cairo_image_surface_create_from_png_stream(ReadPng, &in);
  // Cairo reports a failed decode through the status of the surface, not by a null pointer.
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(image), 200);
  EXPECT_EQ(cairo_image_surface_get_height(image), 140);
  cairo_surface_flush(image);
  const auto* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(image));
  // Stride comes in bytes and may include padding, so rows are stepped by stride / 4 pixels and
  // not by the width.
  const int stride = cairo_image_surface_get_stride(image) / 4;
  // Two opposite corners, one pixel in, and the centre. The alpha byte is forced on before
  // comparing, since cairo leaves it undefined in an image without alpha.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{1, 1}, {100, 70}, {198, 138}})
    EXPECT_EQ(px[y * stride + x] | 0xFF000000u, 0xFF2080C0u) << x << "," << y;
  cairo_surface_destroy(image);

  // A call still on its way when the view goes fails then, once.
  ScriptResult late;
  // Used as a tally here: a failure adds 1 and a success 100. The final 1 therefore means one
  // failure and nothing else; two failures would give 2.
  late.error = 0;
  api->evaluate(
      view, "1",
      [](void* ctx, int error, const char*, const char*) {
        auto* out = static_cast<ScriptResult*>(ctx);
        out->error += error ? 1 : 100;
        out->done = true;
      },
      &late);
  api->destroy(view);
  // Checked before the loop runs again: destroy itself delivers the failure.
  EXPECT_TRUE(late.done);
  // The condition is false when first asked and true the second time, so the loop gets a turn in
  // which a second answer would show up.
  bool spun = false;
  JxPortRunUntil(top, [&] {
    const bool again = spun;
    spun = true;
    return again;
  });
  EXPECT_EQ(late.error, 1);
  JxPortDestroyWindow(top);
}

}  // namespace
