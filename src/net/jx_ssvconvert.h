// Datasets between the SSV text form and the binary form.
//
// The binary form is big-endian and length-prefixed:
//   stream   = [FE 10, 13 88, varlen P, uint16 N, N parameters] datasets...
//   dataset  = FE 01, 13 88, varlen H, name, constants block, uint16 M,
//              M columns, rows..., 00 00 00 00
//   varlen   = uint16 for 0..0x7FFF, else 4 bytes with the top bit set
//   name     = uint16 byte length, UTF-8
//   value    = uint16 type code, value bytes (0/1 null, 2 uint16, 3 int32,
//              4 double, 21 string, 26 blob, 40 decimal text, 41 date-time)
//
// The converters make one pass over their input and write into an output
// sized once for it. They never throw; a fault in the input stops the
// conversion, keeps what was converted before it and gives -1.
#ifndef JX_SSVCONVERT_H
#define JX_SSVCONVERT_H

#include <cstdint>

#include "basic/jx_xstring.h"

class Jx_SsvTextWriter;

// The format version both headers carry (the "13 88" above).
constexpr unsigned JX_SSVBIN_VERSION = 5000;

// Binary stream -> SSV stream text ("SSV", RS, parameter records, dataset
// blocks each followed by an empty record). Returns the length of the text
// in UTF-16 units, or -1 when the input is malformed (the text converted
// before the fault stays in `out`). An empty input gives 0 and leaves `out`.
int ConvertStreamData_BINtoSSV(const Jx_Buffer& input, Jx_XString& out);

// SSV stream text -> binary stream (followed by one zero byte outside its
// length). Returns the byte length; 0 (and `out` untouched) when the text
// does not begin with "SSV"; -1 when a name or value cannot be represented
// in the binary form (the datasets converted before it stay).
int ConvertStreamData_SSVtoBIN(const Jx_XString& input, Jx_Buffer& out);

// One binary dataset -> one SSV dataset block. 0 and an empty text when the
// input holds no dataset (for instance a stream with parameters); -1 when
// it is malformed, with the text converted before the fault in `out`.
int ConvertDataset_BINtoSSV(const Jx_Buffer& input, Jx_XString& out);

// The first SSV dataset block of the text -> one binary dataset. 0 and an
// empty buffer when the text does not begin with a complete dataset header.
int ConvertDataset_SSVtoBIN(const Jx_XString& input, Jx_Buffer& out);

// Incremental reading of a binary stream that arrives in pieces. Each step
// reads from *pos up to `end`, writes SSV text to `out` and reports:
enum : int {
  JX_SSVSTEP_MALFORMED = -1,   // the bytes can never become valid
  JX_SSVSTEP_INCOMPLETE = 0,   // more bytes are needed; *pos is unreliable
  JX_SSVSTEP_COMPLETE = 1,     // done; *pos is after what was read
};

// "SSV", RS and the parameter records. A buffer without the stream magic is
// complete at once with nothing consumed.
int ReadStreamHeaderStep(const uint8_t** pos, const uint8_t* end, Jx_SsvTextWriter& out);

// One dataset's name, constants and columns records (the RS that closes
// the columns record is written by the first row or by the end mark).
int ReadDatasetHeaderStep(const uint8_t** pos, const uint8_t* end, Jx_SsvTextWriter& out);

// Rows up to the dataset's end mark. After every complete row *commit is
// set to the position after it and *commitLength to the length of `out`,
// so that the caller can resume there with the next piece. On the end mark
// RS is written, *pos moves past it and the result is COMPLETE.
int ReadRowsStep(const uint8_t** pos, const uint8_t* end, Jx_SsvTextWriter& out, const uint8_t** commit,
                 int* commitLength);

#endif  // JX_SSVCONVERT_H
