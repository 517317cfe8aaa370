// A bare script engine for one test: the platform, V8 and one isolate,
// started in the constructor and shut down, in the reverse order, in the
// destructor. V8 starts once per process, so a test program holds at most
// one at a time and no other engine.
#ifndef TESTS_COMMON_TEST_ISOLATE_H
#define TESTS_COMMON_TEST_ISOLATE_H

#include <libplatform/libplatform.h>
#include <v8.h>

#include <memory>

class JxTestIsolate {
 public:
  JxTestIsolate() : m_platform(v8::platform::NewDefaultPlatform()) {
    v8::V8::InitializePlatform(m_platform.get());
    m_started = v8::V8::Initialize();
    m_allocator.reset(v8::ArrayBuffer::Allocator::NewDefaultAllocator());
    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = m_allocator.get();
    m_isolate = v8::Isolate::New(params);
  }
  ~JxTestIsolate() {
    m_isolate->Dispose();
    v8::V8::Dispose();
    v8::V8::DisposePlatform();
  }
  JxTestIsolate(const JxTestIsolate&) = delete;
  JxTestIsolate& operator=(const JxTestIsolate&) = delete;

  // False when V8 did not start.
  bool Started() const { return m_started; }
  v8::Isolate* Get() const { return m_isolate; }

 private:
  std::unique_ptr<v8::Platform> m_platform;
  std::unique_ptr<v8::ArrayBuffer::Allocator> m_allocator;
  bool m_started = false;
  v8::Isolate* m_isolate = nullptr;
};

#endif  // TESTS_COMMON_TEST_ISOLATE_H
