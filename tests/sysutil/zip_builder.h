// Builds ZIP archives in memory for the tests, honest or lying on purpose.
#ifndef TESTS_SYSUTIL_ZIP_BUILDER_H
#define TESTS_SYSUTIL_ZIP_BUILDER_H

#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One entry to write. Left at their defaults, the fields describe the data truthfully; crc and
// size change just what the headers claim, never the bytes stored. Data is compressed when the
// method comes out as 8, and any other number is written over the raw data.
struct ZipTestEntry {
  ZipTestEntry(std::string n, std::string d) : name(std::move(n)), data(std::move(d)) {}
  std::string name;
  std::string data;
  bool deflate = true;
  int64_t crc = -1;            // -1: the data's own
  int64_t size = -1;           // declared uncompressed size, -1: the data's
  uint16_t flags = 0;          // 1 = encrypted
  uint16_t method = 0xFFFF;    // 0xFFFF: by `deflate`
  std::string extra;           // central and local extra field
  // The date fills the high half and the time the low one: 0x5A21 is (45 << 9) | (1 << 5) | 1,
  // with years counted from 1980.
  uint32_t dosTime = 0x5A210000;  // 2025-01-01 00:00:00
};

// ZIP numbers are little-endian, so 0x0201 becomes the bytes 01 02. Bits above the sixteenth are
// dropped.
inline void ZipPut16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void ZipPut32(std::string& out, uint32_t v) {
  ZipPut16(out, v & 0xFFFF);
  ZipPut16(out, v >> 16);
}

inline std::string ZipDeflate(const std::string& data) {
  z_stream zs{};
  // Negative window bits give a raw deflate stream without the zlib header and checksum, which is
  // the form a ZIP entry holds.
  deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound covers the worst case, so the single deflate call with Z_FINISH can complete the
  // stream.
  std::string out(deflateBound(&zs, data.size()) + 16, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// The archive: `stub` in front, the entries, and the comment at the end.
inline std::string ZipBuild(const std::vector<ZipTestEntry>& entries, const std::string& stub = "",
                            const std::string& comment = "") {
  // Local headers and bodies go straight to the output, while the central records collect apart,
  // since they must follow the last body.
  std::string out = stub;
  std::string central;
  for (const ZipTestEntry& e : entries) {
    const uint16_t method = e.method != 0xFFFF ? e.method : (e.deflate ? 8 : 0);
    const std::string body = method == 8 ? ZipDeflate(e.data) : e.data;
    const uint32_t crc = e.crc >= 0 ? static_cast<uint32_t>(e.crc)
                                    : static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                                                                  static_cast<uInt>(e.data.size())));
    const uint32_t size = e.size >= 0 ? static_cast<uint32_t>(e.size) : static_cast<uint32_t>(e.data.size());
    // Offsets leave out the stub: behind a 300-byte stub the first entry still has offset 0, so a
    // reader has to work out the shift itself.
    const uint32_t offset = static_cast<uint32_t>(out.size() - stub.size());
    // Writes both kinds of header from the same values, so an untrue crc or size appears in both
    // places alike.
    auto header = [&](std::string& to, bool local) {
      ZipPut32(to, local ? 0x04034b50 : 0x02014b50);
      if (!local) ZipPut16(to, 20);
      ZipPut16(to, 20);
      ZipPut16(to, e.flags);
      ZipPut16(to, method);
      ZipPut32(to, e.dosTime);
      ZipPut32(to, crc);
      // The packed size stays true even when the entry declares a false unpacked size.
      ZipPut32(to, static_cast<uint32_t>(body.size()));
      ZipPut32(to, size);
      ZipPut16(to, static_cast<uint32_t>(e.name.size()));
      ZipPut16(to, static_cast<uint32_t>(e.extra.size()));
      if (!local) {
        ZipPut16(to, 0);
        ZipPut16(to, 0);
        ZipPut16(to, 0);
        ZipPut32(to, 0);
        // This field starts at byte 42 of the central record, whose fixed part is 46 bytes long.
        ZipPut32(to, offset);
      }
      to += e.name;
      to += e.extra;
    };
    header(out, true);
    out += body;
    header(central, false);
  }
  const uint32_t centralOffset = static_cast<uint32_t>(out.size() - stub.size());
  out += central;
  // The end record takes 22 bytes plus the comment. The entry count is written twice, for this
  // disk and for the whole archive.
  ZipPut32(out, 0x06054b50);
  ZipPut16(out, 0);
  ZipPut16(out, 0);
  ZipPut16(out, static_cast<uint32_t>(entries.size()));
  ZipPut16(out, static_cast<uint32_t>(entries.size()));
  ZipPut32(out, static_cast<uint32_t>(central.size()));
  ZipPut32(out, centralOffset);
  ZipPut16(out, static_cast<uint32_t>(comment.size()));
  out += comment;
  return out;
}

#endif  // TESTS_SYSUTIL_ZIP_BUILDER_H
