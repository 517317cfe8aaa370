// The parameter sets of a local-database statement.
//
// Every parameter of every set lives in one list of entries and one pool
// of bytes, so that adding a set or a parameter allocates nothing of its
// own. Both grow by whole blocks that never move: a large request is not
// copied again and again as it grows, and its memory is touched once. A
// set is the chain of its entries in the order they were added. Names are kept once per statement
// and found by number when binding. The type word is reduced, when the
// parameter is added, to how its value binds, and the value is converted
// then: "int" and "float"/"double" texts parsed to numbers, date texts
// normalised, Base64 decoded, other texts kept as UTF-8 where that is the
// same text (UTF-16 when they hold surrogates, which SQLite converts its
// own way).
//
// The blocks come from the statement's own regions: the first from the
// heap, and once a request holds more than that one, regions of 2 MB
// mapped on their own and offered to the system for huge pages. A first
// touch of fresh memory costs a page fault of microseconds, and 100,000
// rows of three parameters touch some 8 MB; in huge pages that is a few
// faults instead of two thousand. Clear gives every region back.
//
// Bound texts and blobs point into the pool without a copy: the sets must
// not change while a statement runs with them (the statement's operation
// lock sees to it).
// Threads: whoever holds the statement's operation lock.
#ifndef JX_SQLPARAMETERS_H
#define JX_SQLPARAMETERS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3_stmt;

// Memory for one statement's parameter sets: blocks handed out from
// regions, all given back at once.
class Jx_SQLBlockSource {
 public:
  Jx_SQLBlockSource() = default;
  Jx_SQLBlockSource(const Jx_SQLBlockSource&) = delete;
  Jx_SQLBlockSource& operator=(const Jx_SQLBlockSource&) = delete;
  ~Jx_SQLBlockSource() { Release(); }

  // A block of `bytes` (at most kLargestBlock), aligned for any scalar.
  // Throws std::bad_alloc when there is no memory, as new does.
  void* Get(size_t bytes);
  // Gives every block back.
  void Release();

  static constexpr size_t kLargestBlock = 64 * 1024;

 private:
  // One heap region, enough for a request of a few hundred parameters,
  // comes before the mapped ones.
  static constexpr size_t kHeapRegion = 256 * 1024;
  static constexpr size_t kMappedRegion = 2 * 1024 * 1024;
  struct Region {
    char* base;
    size_t size;
    bool mapped;
  };
  std::vector<Region> m_Regions;
  char* m_pFree = nullptr;
  size_t m_nFree = 0;
  size_t m_nHeap = 0;
};

class Jx_SQLParameterSets {
 public:
  // How a value binds, from its type word: "int", "float"/"double",
  // "blob", "date"/"time"/"datetime", or text for any other word.
  enum class ValueType : uint8_t { kText, kInt, kReal, kBlob, kDate };
  static ValueType TypeOf(std::u16string_view type);

  // A parameter name with the number it has in the sets it was last
  // added to: a caller that adds the same name again and again keeps one,
  // and the name is looked up once per sets.
  struct Name {
    std::u16string_view text;
    uint64_t sets = 0;  // the identity of the sets the number belongs to; 0: none
    int32_t number = -1;
  };

  Jx_SQLParameterSets() : m_nIdentity(NewIdentity()) {}
  Jx_SQLParameterSets(const Jx_SQLParameterSets&) = delete;
  Jx_SQLParameterSets& operator=(const Jx_SQLParameterSets&) = delete;

  // Appends an empty set; its index.
  int Add();
  // Drops every set and what they hold.
  void Clear();
  int Count() const { return static_cast<int>(m_nSets); }

  // Appends a parameter to set `set`. `value` null: no value (binds NULL).
  // -1 (nothing added) when there is no such set.
  int Append(int set, Name& name, ValueType type, const char16_t* value, size_t length);
  // The same with a value in Latin-1 (one byte a character), as script
  // engines hold most strings.
  int AppendLatin1(int set, Name& name, ValueType type, const char* value, size_t length);

  // The number of a name that some parameter carries, or -1: the numbers
  // that Bind takes. An empty name never matches.
  int FindName(std::u16string_view name) const;
  // Binds every position of `stmt` (position p + 1 takes the name number
  // names[p]) to the first parameter of set `set` with that name, or to
  // NULL when there is none. `distinct`: every position has a name and no
  // two the same; a set whose parameters then come in position order is
  // bound in one walk.
  void BindSet(sqlite3_stmt* stmt, int set, const std::vector<int>& names, bool distinct) const;

 private:
  enum Kind : uint8_t { kNull, kInt, kReal, kBlob, kUtf8 };
  struct Entry {
    int32_t name;
    int32_t next;  // the set's next entry, -1 at its end
    Kind kind;
    // Bytes of a text or blob: a script string has fewer than 2^30 units,
    // so its UTF-8 form and a decoded blob stay below 2^32.
    uint32_t bytes;
    union {
      int64_t integer;
      double real;
      const char* data;  // in the pool
    };
  };
  struct Set {
    int32_t first = -1;
    int32_t last = -1;
  };
  static constexpr size_t kEntriesPerBlock = 1024;
  static constexpr size_t kSetsPerBlock = 4096;
  static constexpr size_t kPoolBlock = Jx_SQLBlockSource::kLargestBlock;

  static uint64_t NewIdentity();
  template <class CharT>
  int AppendAs(int set, Name& name, ValueType type, const CharT* value, size_t length);
  // A text value: UTF-8 where that is the same text, else UTF-16.
  void StoreText(Entry& entry, const char16_t* value, size_t length);
  void StoreText(Entry& entry, const char* value, size_t length);
  int32_t NameNumber(std::u16string_view name);
  // Position `position` bound to the first parameter of set `set` named
  // `name`, or NULL.
  void Bind(sqlite3_stmt* stmt, int position, int set, int name) const;
  static void BindEntry(sqlite3_stmt* stmt, int position, const Entry& entry);
  Entry& At(int32_t index) const {
    const auto i = static_cast<size_t>(index);
    return m_EntryBlocks[i / kEntriesPerBlock][i % kEntriesPerBlock];
  }
  Set& SetAt(int set) const {
    const auto i = static_cast<size_t>(set);
    return m_SetBlocks[i / kSetsPerBlock][i % kSetsPerBlock];
  }
  // A new entry at the end of the list; its index.
  int32_t NewEntry() {
    if (m_nEntries == m_EntryBlocks.size() * kEntriesPerBlock) AddEntryBlock();
    return static_cast<int32_t>(m_nEntries++);
  }
  void AddEntryBlock();
  // Room for `count` bytes in the pool (aligned for UTF-16); Trim hands
  // back what the last Room did not use.
  char* Room(size_t count);
  void Trim(size_t unused);
  const char* Store(const void* bytes, size_t count);

  // Which sets these are, until Clear: no other sets, of this or another
  // statement, ever have the same.
  uint64_t m_nIdentity;
  Jx_SQLBlockSource m_Blocks;
  std::vector<Entry*> m_EntryBlocks;
  size_t m_nEntries = 0;
  // Values too large for a pool block.
  std::vector<std::unique_ptr<char[]>> m_LargeValues;
  // The free part of the pool's current block; values too large for a
  // block get a block of their own, which Trim leaves alone.
  char* m_pFree = nullptr;
  size_t m_nFree = 0;
  bool m_bLastRoomShared = false;
  std::vector<Set*> m_SetBlocks;
  size_t m_nSets = 0;
  std::vector<std::u16string> m_Names;
  // Beyond a few names, they are found through this map.
  std::unordered_map<std::u16string, int32_t> m_NameIndex;
  // Parameters come in the same order in every set: the name after the
  // last one found is tried first.
  size_t m_nNameHint = 0;
};

#endif  // JX_SQLPARAMETERS_H
