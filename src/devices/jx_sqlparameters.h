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

class Jx_SQLParameterSets {
 public:
  // Appends an empty set; its index.
  int Add();
  // Drops every set and what they hold.
  void Clear();
  int Count() const { return static_cast<int>(m_Sets.size()); }

  // Appends a parameter to set `set`. `value` null: no value (binds NULL).
  // -1 (nothing added) when there is no such set.
  int Append(int set, std::u16string_view name, std::u16string_view type, const char16_t* value, size_t length);
  // The same with a value in Latin-1 (one byte a character), as script
  // engines hold most strings.
  int AppendLatin1(int set, std::u16string_view name, std::u16string_view type, const char* value, size_t length);

  // The number of a name that some parameter carries, or -1: the numbers
  // that Bind takes. An empty name never matches.
  int FindName(std::u16string_view name) const;
  // Binds position `position` of `stmt` to the first parameter of set
  // `set` whose name number is `name`; NULL when there is none.
  void Bind(sqlite3_stmt* stmt, int position, int set, int name) const;

 private:
  enum Kind : uint8_t { kNull, kInt, kReal, kBlob, kUtf8, kUtf16 };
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
  static constexpr size_t kPoolBlock = 64 * 1024;

  template <class CharT>
  int AppendAs(int set, std::u16string_view name, std::u16string_view type, const CharT* value, size_t length);
  // A text value: UTF-8 where that is the same text, else UTF-16.
  void StoreText(Entry& entry, const char16_t* value, size_t length);
  void StoreText(Entry& entry, const char* value, size_t length);
  int32_t NameNumber(std::u16string_view name);
  Entry& At(int32_t index) const {
    const auto i = static_cast<size_t>(index);
    return m_EntryBlocks[i / kEntriesPerBlock][i % kEntriesPerBlock];
  }
  // A new entry at the end of the list; its index.
  int32_t NewEntry();
  // Room for `count` bytes in the pool (aligned for UTF-16); Trim hands
  // back what the last Room did not use.
  char* Room(size_t count);
  void Trim(size_t unused);
  const char* Store(const void* bytes, size_t count);

  std::vector<std::unique_ptr<Entry[]>> m_EntryBlocks;
  size_t m_nEntries = 0;
  std::vector<std::unique_ptr<char[]>> m_PoolBlocks;
  // The free part of the pool's current block; values too large for a
  // block get a block of their own, which Trim leaves alone.
  char* m_pFree = nullptr;
  size_t m_nFree = 0;
  bool m_bLastRoomShared = false;
  std::vector<Set> m_Sets;
  std::vector<std::u16string> m_Names;
  // Beyond a few names, they are found through this map.
  std::unordered_map<std::u16string, int32_t> m_NameIndex;
  // Parameters come in the same order in every set: the name after the
  // last one found is tried first.
  size_t m_nNameHint = 0;
};

#endif  // JX_SQLPARAMETERS_H
