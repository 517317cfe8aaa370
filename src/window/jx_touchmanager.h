// Gestures from a stream of touch contacts: one or more fingers sliding pan
// the window's content, two fingers pinching change its zoom, and lifting
// the last finger after a fast slide starts a fling.
//
// Threads: the window's thread only (the touch stream, the window's
// gesture operations and its fling timers all run there).
#ifndef JX_TOUCHMANAGER_H
#define JX_TOUCHMANAGER_H

#include <cstdint>
#include <vector>

#include "render/jx_rect.h"

// What the gestures act on (the window).
class Jx_TouchGestureTarget {
 public:
  virtual ~Jx_TouchGestureTarget() = default;
  virtual int OnSlide(Jx_Point from, Jx_Point to) = 0;
  virtual int OnPinch(Jx_Point centre, double previousDistance, double currentDistance) = 0;
  virtual int OnFlingStart(double distanceX, double distanceY, double velocityX, double velocityY, int duration) = 0;
};

class Jx_TouchManager {
 public:
  // At most this many fingers are followed; a start beyond is refused.
  static constexpr int kMaxContacts = 32;

  explicit Jx_TouchManager(Jx_TouchGestureTarget* target) : m_pTarget(target) {}

  // -1 for an id that is down already (or too many fingers), else 0.
  int OnTouchStart(int id, int a, int x, int y, int b, int c, int d);
  // -1 for an id without a contact, else 0. With several fingers only a
  // move with `multi` non-zero slides and pinches.
  int OnTouchMove(int id, int a, int x, int y, int b, int c, int multi);
  // -1 for an id without a contact, else 0.
  int OnTouchEnd(int id, int a = 0, int x = 0, int y = 0, int b = 0, int c = 0, int d = 0);

  // The fling of a slide's samples {x, y, time ms}: per axis distance and
  // velocity (pixels per ms) and the duration in ms (0: no fling).
  struct Sample {
    int x, y;
    double time;
  };
  struct Fling {
    double distanceX = 0, distanceY = 0, velocityX = 0, velocityY = 0;
    int duration = 0;
  };
  static Fling ComputeFling(const std::vector<Sample>& history);

  // The clock of the slide samples (milliseconds); tests set their own.
  static void SetClock(double (*clock)());
  static double Now();

  int GetContactCount() const { return static_cast<int>(m_Contacts.size()); }

 private:
  struct Contact {
    int id, a, b, c;
    int x, y, px, py;
  };
  struct Pinch {
    int cx, cy;
    double previous, current;
  };
  // The centroids of the previous and current positions; false when equal.
  bool Movement(Jx_Point* from, Jx_Point* to) const;
  Contact* Find(int id);

  Jx_TouchGestureTarget* m_pTarget;
  std::vector<Contact> m_Contacts;
  bool m_bPinch = false;
  Pinch m_Pinch{};
  bool m_bSlide = false;
  std::vector<Sample> m_History;
};

#endif  // JX_TOUCHMANAGER_H
