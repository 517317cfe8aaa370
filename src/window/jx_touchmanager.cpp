/*
 * Turns touch contacts into slide, pinch and fling calls on the target. OnTouchStart adds a
 * contact, OnTouchMove shifts its current position to the previous one and derives the gestures
 * from the difference, and OnTouchEnd removes it. Slides also leave timed centroid samples in
 * m_History, from which ComputeFling works out the motion that follows when the last finger lifts.
 * The gesture flags and the history last until then.
 */
#include "window/jx_touchmanager.h"

#include <cmath>

#include "port/jx_port_window.h"

namespace {

double SystemClock() { return static_cast<double>(JxPortGetTickCount()); }
double (*g_clock)() = SystemClock;

// The slide history keeps at most 30 samples, dropping the oldest 15.
constexpr size_t kMaxSamples = 30, kDropSamples = 15;
// A motion that loses 0.2 % of its speed each millisecond until it is
// slower than 0.01 pixel per millisecond.
constexpr double kDecay = 0.998, kMinSpeed = 0.01, kWindowMs = 100;

// One axis of the fling: velocity, distance and steps (ms).
void FlingAxis(const std::vector<Jx_TouchManager::Sample>& h, bool xAxis, double* v, double* distance, int* steps) {
  auto value = [xAxis](const Jx_TouchManager::Sample& s) { return static_cast<double>(xAxis ? s.x : s.y); };
  const size_t n = h.size();
  const Jx_TouchManager::Sample& newest = h[n - 1];
  // At least two samples are needed here; ComputeFling returns earlier for fewer.
  const Jx_TouchManager::Sample* oldest = &h[n - 2];
  // Only the last 100 ms count (the last two samples always do).
  for (size_t i = n - 2; i-- > 0;) {
    if (h[i].time < newest.time - kWindowMs) break;
    oldest = &h[i];
  }
  // Samples with the same time stamp give a velocity of 0 instead of a division by zero.
  const double dt = newest.time - oldest->time;
  *v = dt != 0 ? (value(newest) - value(*oldest)) / dt : 0;
  if (!std::isfinite(*v)) *v = 0;
  *distance = 0;
  *steps = 0;
  if (std::fabs(*v) >= kMinSpeed) {
    *steps = static_cast<int>(std::log(kMinSpeed / std::fabs(*v)) / std::log(kDecay));
    // The distance is the sum of the speeds of all steps, v * (1 + k + ... + k^steps), in closed
    // form. At 1 pixel per ms there are 2300 steps, the factor is about 0.00999 and the distance
    // about 495 pixels; a negative velocity gives a negative distance.
    const double factor = std::pow(kDecay, *steps + 1);
    *distance = (1 - factor) * *v / (1 - kDecay);
  }
}

}  // namespace

void Jx_TouchManager::SetClock(double (*clock)()) { g_clock = clock ? clock : SystemClock; }
double Jx_TouchManager::Now() { return g_clock(); }

// The pointer goes into m_Contacts, so it is no longer valid once a contact is added or erased.
Jx_TouchManager::Contact* Jx_TouchManager::Find(int id) {
  for (Contact& c : m_Contacts)
    if (c.id == id) return &c;
  return nullptr;
}

int Jx_TouchManager::OnTouchStart(int id, int a, int x, int y, int b, int c, int) {
  if (Find(id) || static_cast<int>(m_Contacts.size()) >= kMaxContacts) return -1;
  // Until it moves, a finger's previous position is where it went down.
  m_Contacts.push_back({id, a, b, c, x, y, x, y});
  return 0;
}

// Needs at least one contact, since it divides by their number. The division drops fractions: with
// fingers at x 100 and 200, moving one to 201 leaves the centroid at 150 and counts as no
// movement.
bool Jx_TouchManager::Movement(Jx_Point* from, Jx_Point* to) const {
  int64_t cx = 0, cy = 0, px = 0, py = 0;
  for (const Contact& c : m_Contacts) {
    cx += c.x, cy += c.y, px += c.px, py += c.py;
  }
  const int64_t n = static_cast<int64_t>(m_Contacts.size());
  from->x = static_cast<int32_t>(px / n), from->y = static_cast<int32_t>(py / n);
  to->x = static_cast<int32_t>(cx / n), to->y = static_cast<int32_t>(cy / n);
  return from->x != to->x || from->y != to->y;
}

int Jx_TouchManager::OnTouchMove(int id, int, int x, int y, int, int, int multi) {
  Contact* c = Find(id);
  if (!c) return -1;
  c->px = c->x, c->py = c->y;
  c->x = x, c->y = y;
  Jx_Point from, to;
  bool moved = false, pinched = false;
  if (m_Contacts.size() == 1) {
    moved = Movement(&from, &to);
    if (!moved) return 0;
  } else {
    // The new position is already stored, so a later move with the flag set sees it.
    if (!multi) return 0;
    moved = Movement(&from, &to);
    const Contact& A = m_Contacts[0];
    const Contact& B = m_Contacts[1];
    const double d1 = std::hypot(static_cast<double>(A.px) - B.px, static_cast<double>(A.py) - B.py);
    const double d2 = std::hypot(static_cast<double>(A.x) - B.x, static_cast<double>(A.y) - B.y);
    if (d1 != d2) {
      // The centre is taken once, midway between the earlier positions of the first two contacts,
      // and kept until all fingers are up, so the zoom does not wander with the fingers.
      if (!m_bPinch) {
        m_bPinch = true;
        m_Pinch.cx = static_cast<int>((static_cast<int64_t>(A.px) + B.px) / 2);
        m_Pinch.cy = static_cast<int>((static_cast<int64_t>(A.py) + B.py) / 2);
      }
      m_Pinch.previous = d1;
      m_Pinch.current = d2;
      pinched = true;
    }
  }
  if (moved) {
    m_bSlide = true;
    m_History.push_back({to.x, to.y, Now()});
    // The 31st sample triggers the trim and 16 remain, enough for ComputeFling.
    if (m_History.size() > kMaxSamples) m_History.erase(m_History.begin(), m_History.begin() + kDropSamples);
    if (m_pTarget) m_pTarget->OnSlide(from, to);
  }
  if (pinched && m_pTarget) m_pTarget->OnPinch(Jx_Point{m_Pinch.cx, m_Pinch.cy}, m_Pinch.previous, m_Pinch.current);
  return 0;
}

int Jx_TouchManager::OnTouchEnd(int id, int, int, int, int, int, int) {
  Contact* c = Find(id);
  if (!c) return -1;
  m_Contacts.erase(m_Contacts.begin() + (c - m_Contacts.data()));
  // The gesture goes on with the remaining fingers; the fling and the reset wait for the last one.
  if (!m_Contacts.empty()) return 0;
  m_bPinch = false;
  if (m_bSlide && m_History.size() > 1) {
    const Fling f = ComputeFling(m_History);
    if (f.duration != 0 && m_pTarget)
      m_pTarget->OnFlingStart(f.distanceX, f.distanceY, f.velocityX, f.velocityY, f.duration);
  }
  m_bSlide = false;
  m_History.clear();
  return 0;
}

Jx_TouchManager::Fling Jx_TouchManager::ComputeFling(const std::vector<Sample>& history) {
  Fling f;
  if (history.size() < 2) return f;
  int sx = 0, sy = 0;
  FlingAxis(history, true, &f.velocityX, &f.distanceX, &sx);
  FlingAxis(history, false, &f.velocityY, &f.distanceY, &sy);
  // The axes slow down separately, so the fling lasts as long as the slower one to stop.
  f.duration = sx > sy ? sx : sy;
  return f;
}
