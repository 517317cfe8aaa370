#ifndef JX_RECEIVEDDATA_H
#define JX_RECEIVEDDATA_H

// What becomes of a received body: its compression undone, its kind told
// from its first bytes, datasets cut at their last complete unit (records,
// lines, binary rows, XML end tags) with the unfinished rest kept for the
// next pass, binary and XML datasets turned into SSV text, and the result
// collected as text parts the UI thread takes.

#include <cstdint>

#include "basic/jx_array.h"
#include "basic/jx_compress.h"
#include "basic/jx_lock.h"
#include "basic/jx_xstring.h"

enum {
  JX_DATATYPE_UNKNOWN = -1,
  JX_DATATYPE_XML = 16,
  JX_DATATYPE_BIN = 32,
  JX_DATATYPE_FE21 = 48,
  JX_DATATYPE_CSV = 80,
  JX_DATATYPE_SSV = 81,
  JX_DATATYPE_SIMPLEBIN = 112,
};

enum {
  JX_RESKIND_IMAGE = 2,
  JX_RESKIND_STRING = 3,
  JX_RESKIND_DATASET = 4,
  JX_RESKIND_BUFFER = 5,
  JX_RESKIND_UPLOAD = 6,
  JX_RESKIND_DOWNLOAD = 7,
  JX_RESKIND_HTTPREQUEST = 8,
};

// Results of a pass.
enum {
  JX_RECV_NOTHING = 0,    // nothing delivered; the bytes come again
  JX_RECV_DELIVERED = 1,  // new result text: partial data to announce
  JX_RECV_TAKEN = 2,      // bytes taken in (kept as tail) but nothing to announce
  JX_RECV_FAILED = -1,    // the body cannot be decoded; nothing of the pass delivered
};

struct Jx_ProtocolRequest;

class Jx_ReceivedData {
 public:
  explicit Jx_ReceivedData(int kind) : m_nKind(kind & 0xFF) {}
  Jx_ReceivedData(const Jx_ReceivedData&) = delete;
  Jx_ReceivedData& operator=(const Jx_ReceivedData&) = delete;

  // Drops leading blanks and a byte-order mark from `bytes` and tells the
  // kind of content; a mark sets the code page.
  int SniffDataType(Jx_Buffer& bytes);

  // A dataset's bytes received since the caller last emptied its list.
  // JX_RECV_DELIVERED or JX_RECV_TAKEN: the caller empties its list.
  int OnPartial(const Jx_Buffer& data);
  // The end of the body. `data` is what the caller still holds; `gzip` is
  // set when the response named a gzip content encoding. JX_RECV_FAILED
  // when the body's compression is corrupt or expands past the limit.
  // `protocol`: the adaptor-bound request whose adaptor decodes a dataset's
  // body (after its own compression is undone).
  int OnComplete(const Jx_Buffer& data, bool gzip, const Jx_XString& postData = {},
                 Jx_ProtocolRequest* protocol = nullptr);

  // Result operations (the UI thread's side).
  int GetResultText(Jx_XString& out, int clear);
  int AppendResultBuffer(const Jx_Buffer& in);
  int AppendResultText(const Jx_XString& in);
  int JoinResult();
  // An upload's end: the progress texts go, and the answer received (the
  // text parts) becomes the result text. The result text's length.
  int SetUploadResult();
  int HasResult();

  void SetKind(int kind) { m_nKind = kind & 0xFF; }
  int GetDataType() const { return m_nDataType; }
  unsigned GetCodePage() const { return m_nCodePage; }
  int GetStage() const { return m_nStage; }
  const Jx_Buffer& GetPendingTail() const { return m_PendingTail; }
  Jx_ThreadMutex& GetLock() JX_RETURN_CAPABILITY(m_Lock) { return m_Lock; }
  void SetOutputLimit(int64_t bytes) { m_Codec.SetOutputLimit(bytes); }

  // The cuts: each puts the pending tail in front of `buffer`; on a cut the
  // bytes after it become the new tail. 1 cut, 0 none.
  int CutAtLastLine(Jx_Buffer& buffer);
  int CutAtLastSsvRecord(Jx_Buffer& buffer);
  int CutAtLastXmlEndTag(Jx_Buffer& buffer);

 private:
  // Puts the pending tail in front of `buffer`; the tail stays (a cut
  // replaces it, no cut keeps it).
  void JoinPendingTail(Jx_Buffer& buffer);
  // The same, taking the tail: it is emptied.
  void PrependPendingTail(Jx_Buffer& buffer);
  void SplitAt(Jx_Buffer& buffer, int keep);
  int ConvertBinaryChunk(Jx_Buffer& buffer, bool final);
  int ConvertXmlChunk(Jx_Buffer& buffer, bool final);
  int DeliverText(Jx_Buffer& work);

  int m_nKind;
  Jx_ThreadMutex m_Lock;
  int m_nDataType = JX_DATATYPE_UNKNOWN;
  int m_nStage = 0;
  unsigned m_nCodePage = JX_CP_UTF8;
  int m_bCompressed = 0;
  Jx_Compress m_Codec;
  Jx_XString m_ResultText JX_GUARDED_BY(m_Lock);
  Jx_XStrArray m_TextParts JX_GUARDED_BY(m_Lock);
  Jx_Buffer m_PendingTail;
  Jx_XStrArray m_XmlColumns;
  Jx_XStrArray m_UploadParts JX_GUARDED_BY(m_Lock);
};

#endif  // JX_RECEIVEDDATA_H
