// A test adapter. Verbs (the first value):
//   "init", "release"  append a line to $EXAPI_TEST_LOG
//   "kinds"            result: a text "kind:value" per value ("_" for a null slot)
//   "result" N         result: a record of kind N (9: the text "r", 1: kind 1, ...)
//   "raise" [local]    raises, from a thread of its own, an event of records of
//                      every kind; with any second value the array starts with a
//                      number instead of a text
//   "later"            keeps the event function and context for "fire"
//   "fire"             raises an event through what "later" kept
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "devices/extapi/drovana_extapi.h"

namespace {

void* g_context = nullptr;
ExAPIEventFunction g_raise = nullptr;

std::string Utf8(const char16_t* t) {
  std::string out;
  for (; t && *t; ++t) out += static_cast<char>(*t < 128 ? *t : '?');
  return out;
}

ExVariant* Text(const char* s) {
  auto* r = new ExVariant{};
  r->type = 9;
  const size_t n = std::strlen(s);
  r->text = static_cast<char16_t*>(std::malloc((n + 1) * sizeof(char16_t)));
  for (size_t i = 0; i <= n; ++i) r->text[i] = static_cast<unsigned char>(s[i]);
  r->length = static_cast<int32_t>(n + 1);
  return r;
}

ExVariant* Kind(uint16_t kind) {
  auto* r = new ExVariant{};
  r->type = kind;
  return r;
}

ExVariant** Array(std::initializer_list<ExVariant*> records) {
  auto** a = static_cast<ExVariant**>(std::malloc((records.size() + 1) * sizeof(ExVariant*)));
  size_t i = 0;
  for (ExVariant* r : records) a[i++] = r;
  a[i] = Text("EXAPI_END_OF_ARRAY");
  return a;
}

ExVariant** EveryKind(bool numberFirst) {
  ExVariant* first = numberFirst ? Kind(4) : Text("ev");
  ExVariant* allBits = Kind(4);
  allBits->intValue = -1;
  ExVariant* f = Kind(7);
  f->floatValue = 1.5f;
  ExVariant* d = Kind(8);
  d->doubleValue = 2.25;
  ExVariant* nullText = Kind(9);
  return Array({first, allBits, f, d, nullText, Kind(2), Kind(1), Kind(42)});
}

bool Is(ExVariant* r, const char* text) { return r && r->type == 9 && Utf8(r->text) == text; }

}  // namespace

extern "C" __attribute__((visibility("default"))) void DrovanaExtendedAPIFunction(void* context, ExVariant** values,
                                                                                 ExVariant** result,
                                                                                 ExAPIEventFunction raise) {
  ExVariant* verb = values[0];
  if (Is(verb, "init") || Is(verb, "release")) {
    if (const char* log = std::getenv("EXAPI_TEST_LOG")) {
      if (FILE* f = std::fopen(log, "a")) {
        std::fprintf(f, "%s\n", Utf8(verb->text).c_str());
        std::fclose(f);
      }
    }
  } else if (Is(verb, "kinds") && result) {
    std::string out;
    for (int i = 1; !Is(values[i], "EXAPI_END_OF_ARRAY"); ++i) {
      ExVariant* r = values[i];
      if (!out.empty()) out += ",";
      if (!r) {
        out += "_";
      } else if (r->type == 9) {
        out += "9:" + Utf8(r->text);
      } else if (r->type == 8) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "8:%g", r->doubleValue);
        out += buf;
      } else {
        out += std::to_string(r->type) + ":" + std::to_string(r->intValue);
      }
    }
    *result = Text(out.c_str());
  } else if (Is(verb, "result") && result) {
    const int kind = values[1] ? values[1]->intValue : 0;
    *result = kind == 9 ? Text("r") : Kind(static_cast<uint16_t>(kind));
    if (kind == 4) (*result)->intValue = 77;
  } else if (Is(verb, "raise")) {
    const bool numberFirst = !Is(values[1], "EXAPI_END_OF_ARRAY");
    std::thread([context, raise, numberFirst] { raise(context, EveryKind(numberFirst)); }).join();
  } else if (Is(verb, "later")) {
    g_context = context;
    g_raise = raise;
  } else if (Is(verb, "fire") && g_raise) {
    g_raise(g_context, Array({Text("late")}));
  }
}

// What a second library of the test exports: no entry point.
extern "C" __attribute__((visibility("default"))) int ExtApiTestNothing() { return 0; }
