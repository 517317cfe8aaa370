// One script engine for a benchmark program: the platform, an entered
// isolate and an entered context, made once and kept to the end.
#ifndef BENCH_BENCH_V8_H
#define BENCH_BENCH_V8_H

#include <libplatform/libplatform.h>
#include <v8.h>

#include <memory>

struct BenchV8 {
  std::unique_ptr<v8::Platform> platform;
  v8::Isolate* isolate = nullptr;
  v8::ArrayBuffer::Allocator* allocator = nullptr;
  v8::Global<v8::Context> context;

  // The context's global object is made from `global` when one is given.
  explicit BenchV8(v8::Local<v8::ObjectTemplate> (*global)(v8::Isolate*) = nullptr) {
    platform = v8::platform::NewDefaultPlatform();
    v8::V8::InitializePlatform(platform.get());
    v8::V8::Initialize();
    allocator = v8::ArrayBuffer::Allocator::NewDefaultAllocator();
    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = allocator;
    isolate = v8::Isolate::New(params);
    isolate->Enter();
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> local =
        v8::Context::New(isolate, nullptr, global ? global(isolate) : v8::Local<v8::ObjectTemplate>());
    local->Enter();
    context.Reset(isolate, local);
  }
};

#endif  // BENCH_BENCH_V8_H
