// A test device bridge: answers each command from a thread of its own with
// {"id", "windowhandle", "div", "method", "params": {"eventid", "flag"}}
// taken from the command ("eventid" from its "params"), and records the
// methods it was given in $UWP_TEST_LOG.
#include <jansson.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

std::string Ascii(const char16_t* t) {
  std::string out;
  for (; t && *t; ++t) out += static_cast<char>(*t < 128 ? *t : '?');
  return out;
}

std::u16string Wide(const char* t) {
  std::u16string out;
  for (; t && *t; ++t) out += static_cast<char16_t>(static_cast<unsigned char>(*t));
  return out;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void DrovanaUWPFunction(const char16_t* command,
                                                                         int (*result)(const char16_t*),
                                                                         uint8_t flag) {
  const std::string text = Ascii(command);
  // Logged from the text: the shut-down command is no strict JSON.
  const size_t at = text.find("\"method\":\"");
  const std::string method = at == std::string::npos ? "" : text.substr(at + 10, text.find('"', at + 10) - at - 10);
  if (const char* log = std::getenv("UWP_TEST_LOG")) {
    if (FILE* f = std::fopen(log, "a")) {
      std::fprintf(f, "%s %d\n", method.c_str(), flag);
      std::fclose(f);
    }
  }
  json_t* c = json_loads(text.c_str(), 0, nullptr);
  if (!c) return;
  json_t* params = json_object_get(c, "params");
  json_t* answer = json_pack("{s:O?,s:O?,s:O?,s:O?,s:{s:O?,s:i}}", "id", json_object_get(c, "id"), "windowhandle",
                             json_object_get(c, "windowhandle"), "div", json_object_get(c, "div"), "method",
                             json_object_get(c, "method"), "params", "eventid",
                             json_is_object(params) ? json_object_get(params, "eventid") : nullptr, "flag", flag);
  char* json = answer ? json_dumps(answer, JSON_COMPACT | JSON_PRESERVE_ORDER) : nullptr;
  const std::u16string wide = Wide(json);
  free(json);
  json_decref(answer);
  json_decref(c);
  std::thread([&wide, result] { result(wide.c_str()); }).join();
}
