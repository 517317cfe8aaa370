// First-in-first-out queues of object pointers: the hand-over points
// between threads.
//
// Jx_QueueT is not guarded (its owner guards it). Jx_LockedQueueT holds its
// mutex across Push, Pop and RemoveAll, so producers may push from any
// thread while one consumer pops; Count and Attach take no lock.
// The queue owns the objects it holds: RemoveAll, and the destructor,
// delete them through their virtual destructor. Nodes come from the general
// heap.
#ifndef JX_QUEUE_H
#define JX_QUEUE_H

#include <cstdint>
#include <new>

#include "basic/jx_lock.h"

template <class T>
struct Jx_QueueNodeT {
  T* m_pObject;
  Jx_QueueNodeT* m_pNext;
};

template <class T>
class Jx_QueueT {
 public:
  using Node = Jx_QueueNodeT<T>;

  Jx_QueueT() = default;
  Jx_QueueT(const Jx_QueueT&) = delete;
  Jx_QueueT& operator=(const Jx_QueueT&) = delete;

  // Appends the object at the tail. 0, or -1 when no node could be had (the
  // object then stays the caller's).
  virtual int Push(T* object) { return PushNode(object); }

  // -1 when empty (the output is not touched); otherwise the head's object
  // goes to *object, the node is freed, and the result is 0.
  virtual int Pop(T** object) { return PopNode(object); }

  // Deletes every object still queued and frees the nodes.
  virtual void RemoveAll() { RemoveAllNodes(); }

  virtual int Count() { return m_nCount; }

  // Takes a chain of `count` nodes (allocated with new) as the queue's
  // content, after emptying the queue when it holds anything.
  virtual void Attach(Node* head, Node* tail, int count) {
    if (m_nCount > 0) RemoveAll();
    m_pHead = head;
    m_pTail = tail;
    m_nCount = count;
  }

  virtual ~Jx_QueueT() { RemoveAllNodes(); }

 protected:
  int PushNode(T* object) {
    Node* node = new (std::nothrow) Node{object, nullptr};
    if (!node) return -1;
    if (m_nCount != 0) m_pTail->m_pNext = node;
    else m_pHead = node;
    m_pTail = node;
    ++m_nCount;
    return 0;
  }
  int PopNode(T** object) {
    if (m_nCount <= 0) return -1;
    Node* node = m_pHead;
    *object = node->m_pObject;
    m_pHead = node->m_pNext;
    delete node;
    --m_nCount;
    return 0;
  }
  void RemoveAllNodes() {
    while (m_nCount > 0) {
      Node* node = m_pHead;
      m_pHead = node->m_pNext;
      delete node->m_pObject;
      delete node;
      --m_nCount;
    }
  }

  int32_t m_nCount = 0;
  Node* m_pHead = nullptr;
  Node* m_pTail = nullptr;
};

template <class T>
class Jx_LockedQueueT : public Jx_QueueT<T> {
 public:
  int Push(T* object) override {
    Jx_AutoLock lock(m_Lock);
    return this->PushNode(object);
  }
  int Pop(T** object) override {
    Jx_AutoLock lock(m_Lock);
    return this->PopNode(object);
  }
  void RemoveAll() override {
    Jx_AutoLock lock(m_Lock);
    this->RemoveAllNodes();
  }
  ~Jx_LockedQueueT() override { RemoveAll(); }

  // The queue's mutex, for a Push of a derived queue that does more inside
  // the same critical section.
  Jx_ThreadMutex* GetLock() JX_RETURN_CAPABILITY(m_Lock) { return &m_Lock; }

 protected:
  // Guards the nodes of the base queue, whose members the analysis cannot
  // name from here (Count and Attach read them without it, see above).
  Jx_ThreadMutex m_Lock;
};

#endif  // JX_QUEUE_H
