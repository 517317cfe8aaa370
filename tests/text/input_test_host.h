// A recording stand-in for the input node that embeds an editing engine.
#ifndef DROVANA_TESTS_TEXT_INPUT_TEST_HOST_H
#define DROVANA_TESTS_TEXT_INPUT_TEST_HOST_H

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "text/jx_inputcontext.h"
#include "text/jx_inputhost.h"

// Answers the engine's calls from plain fields that a test sets beforehand, and appends what the
// engine sends to vectors that the test reads afterwards. Range, key, text, mouse and plain events
// share one list, so a test can check their order across kinds. A key or text event is cancelled
// by naming it in the same spelling that list uses.
struct RecordingHost : Jx_InputHost {
  int canPublish = 1;
  std::vector<std::unique_ptr<Jx_InputDrawInfo>> published;
  std::vector<std::pair<int, int>> scrolls;
  std::atomic<int> repaints{0};  // the caret thread asks too
  int linked = 0;

  int CanPublish() override { return canPublish; }
  int Publish(Jx_InputDrawInfo* record) override {
    // The unique_ptr takes ownership of the raw record, so clearing the vector frees every record
    // in it.
    published.emplace_back(record);
    return 1;
  }
  void RequestRepaint() override { ++repaints; }
  void LinkInputContext(Jx_InputContext*, int link) override { linked = link; }
  int PostScrollMessage(Jx_InputContext*, int h, int v) override {
    scrolls.emplace_back(h, v);
    return 1;
  }
  int GetAccessibleEnable() override { return accessible; }
  void FireRangeEvent(const char* event, int start, int end) override {
    events.push_back(std::string(event) + " " + std::to_string(start) + " " + std::to_string(end));
  }
  // 16, 17 and 18 are the Windows virtual-key codes of Shift, Ctrl and Alt; other keys read as not
  // held.
  int IsModifierHeld(int key) override { return (key == 16 && shift) || (key == 17 && ctrl) || (key == 18 && alt); }
  int FireKeyEvent(const char* event, int keyCode, int, int64_t) override {
    events.push_back(std::string(event) + " " + std::to_string(keyCode));
    // Compares with the entry just pushed, so the push must come first: key code 8 under
    // "onkeydown" matches a cancel of "onkeydown 8" and gives 1.
    return cancel == events.back() ? 1 : 0;
  }
  void FirePlainEvent(const char* event) override { events.emplace_back(event); }
  int IsClipboardRestricted() override { return restricted; }
  void Announce(const Jx_XString& label) override { announced.push_back(label.ToUtf8()); }
  void AccessibleTextChanged(int text, int caret) override { told.emplace_back(text, caret); }
  int FireMouseEvent(const char* event, uint64_t, int64_t) override {
    // Mouse events ignore the cancel string; mouseResult alone decides the answer.
    events.emplace_back(event);
    return mouseResult;
  }
  int FireTextEvent(const char* event, const Jx_XString& text) override {
    events.push_back(std::string(event) + " " + text.ToUtf8());
    // The opposite sense to FireKeyEvent: here a cancelled event gives 0 and one let through gives
    // 1.
    return cancel == events.back() ? 0 : 1;
  }
  int GetInputBlockBits() override { return blockBits; }
  int IsPrimaryButtonDown() override { return buttonDown; }
  void SetCursor(int id) override { cursor = id; }
  void ShowEditContextMenu(uint32_t bits) override { menus.push_back(static_cast<int>(bits)); }
  void* GetNativeWindow() override { return nativeWindow; }
  // With origin (10, 20), node point (3, 4) becomes (13, 24).
  Jx_Point NodeToWindow(const Jx_Point& point) override { return Jx_Point{point.x + origin.x, point.y + origin.y}; }
  // Where the node lies in its window.
  Jx_Point origin{0, 0};
  int mouseResult = 0, blockBits = 0, buttonDown = 0, cursor = 0;
  void* nativeWindow = nullptr;
  std::vector<int> menus;
  int accessible = 0, shift = 0, ctrl = 0, alt = 0, restricted = 0;
  std::string cancel;  // the one event ("onkeydown 8") whose handler cancels
  std::vector<std::string> events, announced;
  std::vector<std::pair<int, int>> told;  // (text changed, caret moved) each time
  // Needs at least one record. The reference outlives later publications, since growth moves only
  // the pointers, but not a clear of the vector.
  const Jx_InputDrawInfo& Last() const { return *published.back(); }
};

inline Jx_VGFontInfo Mono() { return Jx_VGFontInfo(Jx_XString(u"DejaVu Sans Mono"), -16, 0); }

#endif  // DROVANA_TESTS_TEXT_INPUT_TEST_HOST_H
