/*
 * Turns the body of a network response into result text, chunk by chunk while it arrives and once
 * more at its end. OnPartial and OnComplete undo compression, sniff the data type, cut the bytes
 * at the last whole record, line or tag, and convert or decode that part. Converted text collects
 * in part lists that GetResultText joins; bytes behind the cut wait in m_PendingTail for the next
 * pass. Type, code page, stage and codec state carry over between passes, so chunks must come in
 * order, with OnComplete last. JX_RECV_NOTHING means that a pass kept none of its bytes, so they
 * have to be passed in again.
 */
#include "net/jx_receiveddata.h"

#include <cstring>

#include "basic/jx_ascii.h"
#include "basic/jx_debugmsg.h"
#include "basic/jx_findcodepage.h"
#include "host/jx_protocoladaptor.h"
#include "net/jx_ssvconvert.h"
#include "net/jx_ssvseparator.h"
#include "net/jx_ssvtextwriter.h"
#include "net/jx_xmldataset.h"

namespace {

int CountBlanks(const uint8_t* p, int n, int from) {
  int i = from;
  while (i < n && JxIsAsciiBlank(p[i])) ++i;
  return i - from;
}

bool StartsNoCase(const uint8_t* p, int n, const char* word) {
  const int len = static_cast<int>(std::strlen(word));
  return n >= len && JxEqualsNoCaseAscii(std::string_view(reinterpret_cast<const char*>(p), len), word);
}

Jx_Buffer Slice(const Jx_Buffer& b, int from, int to) {
  Jx_Buffer out;
  if (to > from) out.SetData(b.GetData() + from, to - from);
  return out;
}

Jx_XString Utf8Text(const Jx_Buffer& b, unsigned codePage = JX_CP_UTF8) {
  if (b.IsEmpty()) return {};
  return Jx_XString::FromAStr(reinterpret_cast<const char*>(b.GetData()), b.GetLength(), codePage);
}

}  // namespace

// Besides naming the type, this strips leading blanks and a byte order mark from the caller's
// buffer and sets m_nCodePage from the mark. It therefore suits only the start of a body, not a
// later chunk. Input of nothing but blanks comes back empty as JX_DATATYPE_SIMPLEBIN, which is
// also the answer when no signature fits.
int Jx_ReceivedData::SniffDataType(Jx_Buffer& bytes) {
  const uint8_t* p = bytes.GetData();
  int n = bytes.GetLength();
  int start = CountBlanks(p, n, 0);
  if (start == n) {
    bytes = Slice(bytes, start, n);
    return JX_DATATYPE_SIMPLEBIN;
  }
  int mark = 0;
  if (n - start >= 2 && ((p[start] == 0xFE && p[start + 1] == 0xFF) || (p[start] == 0xFF && p[start + 1] == 0xFE))) {
    m_nCodePage = JX_CP_UTF16LE;
    mark = 2;
  } else if (n - start >= 3 && p[start] == 0xEF && p[start + 1] == 0xBB && p[start + 2] == 0xBF) {
    m_nCodePage = JX_CP_UTF8;
    mark = 3;
  }
  // Blanks behind the mark go too: two blanks, EF BB BF, one blank and then "<?" give start = 2 +
  // 3 + 1 = 6. A mark with nothing behind it stays in the buffer.
  if (mark && start + mark < n) start += mark + CountBlanks(p, n, start + mark);
  if (start > 0) bytes = Slice(bytes, start, n);
  // The slice may have replaced the buffer's storage, so pointer and length are fetched again
  // before the signatures are compared.
  p = bytes.GetData();
  n = bytes.GetLength();
  if (n >= 2 && p[0] == 0xFE && (p[1] == 0x01 || p[1] == 0x10)) return JX_DATATYPE_BIN;
  if (n >= 2 && p[0] == 0xFE && p[1] == 0x21) return JX_DATATYPE_FE21;
  if (n >= 2 && p[0] == '<' && p[1] == '?') return JX_DATATYPE_XML;
  if (StartsNoCase(p, n, "CSV")) return JX_DATATYPE_CSV;
  if (StartsNoCase(p, n, "SSV")) return JX_DATATYPE_SSV;
  return JX_DATATYPE_SIMPLEBIN;
}

// --- result operations ------------------------------------------------------

int Jx_ReceivedData::AppendResultText(const Jx_XString& in) {
  Jx_AutoLock lock(m_Lock);
  return m_nKind == JX_RESKIND_UPLOAD ? m_UploadParts.Add(in) : m_TextParts.Add(in);
}

// The kind decides both list and decoding: a download's bytes have their code page detected, while
// the others are read as UTF-8. Upload text goes to m_UploadParts, which JoinResult separates by
// commas.
int Jx_ReceivedData::AppendResultBuffer(const Jx_Buffer& in) {
  Jx_AutoLock lock(m_Lock);
  if (m_nKind == JX_RESKIND_DOWNLOAD) return m_TextParts.Add(Utf8Text(in, JX_CP_AUTO));
  if (m_nKind == JX_RESKIND_UPLOAD) return m_UploadParts.Add(Utf8Text(in));
  m_TextParts.Add(Utf8Text(in));
  return 0;
}

// Looks at the unjoined parts only: text already moved into m_ResultText by JoinResult does not
// count.
int Jx_ReceivedData::HasResult() {
  Jx_AutoLock lock(m_Lock);
  return (m_nKind == JX_RESKIND_UPLOAD ? m_UploadParts.GetSize() : m_TextParts.GetSize()) > 0 ? 1 : 0;
}

int Jx_ReceivedData::JoinResult() {
  Jx_AutoLock lock(m_Lock);
  Jx_XStrArray& parts = m_nKind == JX_RESKIND_UPLOAD ? m_UploadParts : m_TextParts;
  const int n = parts.GetSize();
  for (int i = 0; i < n; ++i) {
    if (m_nKind == JX_RESKIND_UPLOAD && i > 0) m_ResultText.Append(u",");
    m_ResultText.Append(parts[i]);
  }
  parts.RemoveAll();
  return n;
}

// Replaces the upload's collected parts and joined text by the server's answer, which OnComplete
// put into m_TextParts. These pieces are joined without commas.
int Jx_ReceivedData::SetUploadResult() {
  Jx_AutoLock lock(m_Lock);
  m_UploadParts.RemoveAll();
  m_ResultText.Empty();
  for (int i = 0, n = m_TextParts.GetSize(); i < n; ++i) m_ResultText.Append(m_TextParts[i]);
  m_TextParts.RemoveAll();
  return m_ResultText.GetLength();
}

int Jx_ReceivedData::GetResultText(Jx_XString& out, int clear) {
  Jx_AutoLock lock(m_Lock);
  // JoinResult takes m_Lock again on the same thread, as AppendResultText does under the
  // conversions, so the lock has to be recursive.
  JoinResult();
  out = m_ResultText;
  if (clear) m_ResultText.Empty();
  return out.GetLength();
}

// --- cuts ---------------------------------------------------------------------

void Jx_ReceivedData::JoinPendingTail(Jx_Buffer& buffer) {
  // The tail is copied, not emptied. A cut that finds no boundary thus leaves m_PendingTail as it
  // was, and the caller can pass the same chunk again without the tail being doubled.
  Jx_Buffer joined = m_PendingTail;
  joined.Append(buffer.GetData(), buffer.GetLength());
  buffer = joined;
}

void Jx_ReceivedData::PrependPendingTail(Jx_Buffer& buffer) {
  if (m_PendingTail.IsEmpty()) return;
  JoinPendingTail(buffer);
  m_PendingTail.Empty();
}

// Overwrites m_PendingTail, so the buffer must already contain the old tail; each cut joins it
// first.
void Jx_ReceivedData::SplitAt(Jx_Buffer& buffer, int keep) {
  m_PendingTail = Slice(buffer, keep, buffer.GetLength());
  buffer = Slice(buffer, 0, keep);
}

// Keeps everything up to and including the last line feed: "ab\ncd" has it at 2, so "ab\n" stays
// and "cd" becomes the tail. Without a line feed it returns 0, with the buffer joined to the tail
// and the tail unchanged.
int Jx_ReceivedData::CutAtLastLine(Jx_Buffer& buffer) {
  JoinPendingTail(buffer);
  const uint8_t* p = buffer.GetData();
  for (int i = buffer.GetLength() - 1; i >= 0; --i)
    if (p[i] == 10) {
      SplitAt(buffer, i + 1);
      return 1;
    }
  return 0;
}

int Jx_ReceivedData::CutAtLastSsvRecord(Jx_Buffer& buffer) {
  JoinPendingTail(buffer);
  int sepLength = 0;
  const int o = FindLastSSVRecordSeparator(buffer, &sepLength);
  if (o < 0) return 0;
  // The separator stays with the record it ends, so the tail begins exactly at the next record.
  SplitAt(buffer, o + sepLength);
  return 1;
}

int Jx_ReceivedData::CutAtLastXmlEndTag(Jx_Buffer& buffer) {
  JoinPendingTail(buffer);
  const uint8_t* p = buffer.GetData();
  const int n = buffer.GetLength();
  struct Tag {
    int length;
    char second, third;
    int extraAt;  // 1-based position of one more compared byte, 0 none
    char extra;
  };
  // Tags are recognised by shape, not by full name: the length from '<' to '>', one or two bytes
  // after the '<', and for some entries one more byte at a fixed place. A new entry must be
  // distinct enough under this test.
  static const Tag kTags[] = {{7, '/', 'R', 0, 0},  {10, '/', 'D', 0, 0},   {6, '/', 'R', 0, 0},
                              {13, '/', 'C', 9, 'I'}, {13, '/', 'P', 0, 0}, {13, 'P', 0, 12, '/'}};
  for (int e = n - 1; e > 0; --e) {
    if (p[e] != '>') continue;
    for (const Tag& t : kTags) {
      // The start is counted back from the '>': with e = 20 and a length of 6, the '<' has to be
      // at 15.
      const int s = e - t.length + 1;
      if (s <= 0) continue;  // a tag never begins at the first byte
      if (p[s] != '<' || p[s + 1] != static_cast<uint8_t>(t.second)) continue;
      if (t.third && p[s + 2] != static_cast<uint8_t>(t.third)) continue;
      if (t.extraAt && p[s + t.extraAt - 1] != static_cast<uint8_t>(t.extra)) continue;
      SplitAt(buffer, e + 1);
      return 1;
    }
  }
  return 0;
}

// --- conversions ----------------------------------------------------------------

int Jx_ReceivedData::ConvertBinaryChunk(Jx_Buffer& buffer, bool final) {
  const uint8_t* begin = buffer.GetData();
  const uint8_t* end = begin + buffer.GetLength();
  const uint8_t* p = begin;
  const uint8_t* commit = begin;
  Jx_SsvTextWriter out(static_cast<int64_t>(buffer.GetLength()) * 3 + 8);
  int committedLength = 0;
  bool ok = true;
  if (m_nStage == 0) {
    if (ReadStreamHeaderStep(&p, end, out) == JX_SSVSTEP_COMPLETE) {
      m_nStage = 1;
      commit = p;
      committedLength = out.GetLength();
    } else {
      ok = false;
    }
  }
  while (ok && p < end) {
    if (m_nStage == 1) {
      if (ReadDatasetHeaderStep(&p, end, out) != JX_SSVSTEP_COMPLETE) break;
      m_nStage = 2;
      commit = p;
      committedLength = out.GetLength();
    } else {
      const uint8_t* rowCommit = commit;
      int rowLength = committedLength;
      const int r = ReadRowsStep(&p, end, out, &rowCommit, &rowLength);
      commit = rowCommit;
      committedLength = rowLength;
      if (r != JX_SSVSTEP_COMPLETE) break;
      m_nStage = 1;
      // A dataset block ends with an empty record.
      const Jx_SsvSeparators seps = GetSSVSeparators();
      out.Put(seps.record.units, seps.record.unitLength);
      commit = p;
      committedLength = out.GetLength();
      // A zero byte where the next dataset header would begin ends the conversion, just as the end
      // of the input does.
      if (p >= end || *p == 0) break;
    }
  }
  if (out.HasFailed()) return JX_RECV_FAILED;
  Jx_XString text(out.GetData(), final ? out.GetLength() : committedLength);
  if (final) {
    AppendResultText(text);
    return JX_RECV_DELIVERED;
  }
  if (!text.IsEmpty()) AppendResultText(text);
  // Overwriting is right here, because OnPartial has already moved the old tail into the buffer
  // and emptied it.
  m_PendingTail = Slice(buffer, static_cast<int>(commit - begin), buffer.GetLength());
  // Parts from earlier passes that nobody has joined yet count as well, so this can report
  // delivery though the present chunk gave no text.
  return HasResult() ? JX_RECV_DELIVERED : JX_RECV_TAKEN;
}

int Jx_ReceivedData::ConvertXmlChunk(Jx_Buffer& buffer, bool final) {
  if (buffer.IsEmpty()) return final ? JX_RECV_DELIVERED : JX_RECV_NOTHING;
  const uint8_t* begin = buffer.GetData();
  const uint8_t* end = begin + buffer.GetLength();
  const uint8_t* p = begin;
  const uint8_t* commit = begin;
  Jx_SsvTextWriter out(static_cast<int64_t>(buffer.GetLength()) * 2 + 8);
  int committedLength = 0;
  if (m_nStage == 0) {
    const char* text = reinterpret_cast<const char*>(begin);
    const std::string_view view(text, static_cast<size_t>(buffer.GetLength()));
    const size_t at = view.find("encoding=\"");
    if (at != std::string_view::npos) {
      // The search text is 10 bytes long, so the name starts at at + 10: for encoding="utf-8" it
      // spans 5 bytes. At most 9 are taken, and a name without a known code page leaves
      // m_nCodePage as it was.
      const size_t from = at + 10;
      size_t to = view.find('"', from);
      if (to == std::string_view::npos) to = view.size();
      if (to - from > 9) to = from + 9;
      Jx_XString name = Jx_XString::FromUtf8(view.substr(from, to - from));
      name.MakeLower();
      if (const unsigned cp = jx_findcodepage(name)) m_nCodePage = cp;
    }
    if (ReadXmlHeaderStep(&p, end, out, m_nCodePage) != 1) {
      if (!final) return JX_RECV_FAILED;
      AppendResultText(Jx_XString(out.GetData(), out.GetLength()));
      return JX_RECV_DELIVERED;
    }
    m_nStage = 1;
    commit = p;
    committedLength = out.GetLength();
  }
  while (p < end) {
    if (m_nStage == 1) {
      const int r = ReadXmlColumnStep(&p, end, out, m_nCodePage, m_XmlColumns);
      if (r == 1) {
        // Columns were read, so rows follow. At JX_XMLSTEP_DATASET_END the stage stays 1 and the
        // next dataset's columns are looked for; any other result stops before the mark moves.
        m_nStage = 2;
      } else if (r != JX_XMLSTEP_DATASET_END) {
        break;
      }
      commit = p;
      committedLength = out.GetLength();
    } else {
      const uint8_t* rowCommit = commit;
      int rowLength = committedLength;
      const int r = ReadXmlRowsStep(&p, end, out, m_nCodePage, m_XmlColumns, &rowCommit, &rowLength);
      commit = rowCommit;
      committedLength = rowLength;
      if (r != 1) break;
      m_nStage = 1;
      commit = p;
      committedLength = out.GetLength();
    }
  }
  if (out.HasFailed()) return JX_RECV_FAILED;
  if (final) {
    // Unlike the binary conversion, the final pass here delivers only the committed text; an
    // unfinished row is left out.
    AppendResultText(Jx_XString(out.GetData(), committedLength));
    return JX_RECV_DELIVERED;
  }
  if (committedLength > 0) AppendResultText(Jx_XString(out.GetData(), committedLength));
  if (commit < end) {
    // The unconverted rest goes in front of the bytes the cut left over,
    // which must not be lost: they are not in the caller's list any more.
    Jx_Buffer rest = Slice(buffer, static_cast<int>(commit - begin), buffer.GetLength());
    rest.Append(m_PendingTail.GetData(), m_PendingTail.GetLength());
    m_PendingTail = rest;
  }
  return HasResult() ? JX_RECV_DELIVERED : JX_RECV_TAKEN;
}

// --- passes -------------------------------------------------------------------

int Jx_ReceivedData::OnPartial(const Jx_Buffer& data) {
  if (m_nKind == JX_RESKIND_UPLOAD) {
    if (data.IsEmpty()) return JX_RECV_NOTHING;
    AppendResultBuffer(data);
    return JX_RECV_DELIVERED;
  }
  if (m_nKind != JX_RESKIND_DATASET || data.IsEmpty()) return JX_RECV_NOTHING;
  if (m_nDataType == JX_DATATYPE_UNKNOWN && !m_bCompressed) {
    // Header and signature checks wait for 8 bytes. Until then nothing is kept, and the type stays
    // unknown.
    if (data.GetLength() < 8) return JX_RECV_NOTHING;
    if (Jx_Compress::GetCompHeadSize(data) > 0) {
      m_bCompressed = 1;
      m_Codec.DecodeInit();
    }
  }
  Jx_Buffer work;
  if (m_nDataType != JX_DATATYPE_SIMPLEBIN) {
    if (m_bCompressed) {
      if (data.GetLength() < 8) return JX_RECV_NOTHING;
      if (m_Codec.DecodeData(data, work) < 0 || work.IsEmpty()) {
        // While the type is unknown the chunk is left to the caller, so the flag is reset. The
        // next pass then detects the header again and restarts the codec at the beginning of the
        // data.
        if (m_nDataType == JX_DATATYPE_UNKNOWN) m_bCompressed = 0;
        return JX_RECV_NOTHING;
      }
    } else {
      work = data;
    }
    if (m_nDataType == JX_DATATYPE_UNKNOWN) {
      if (work.GetLength() < 8) {
        m_bCompressed = 0;
        return JX_RECV_NOTHING;
      }
      m_nDataType = SniffDataType(work);
    }
  }
  // Held from the cut to the append, so that the tail and the parts change together for other
  // users of the lock.
  Jx_AutoLock lock(m_Lock);
  switch (m_nDataType) {
    case JX_DATATYPE_BIN:
      PrependPendingTail(work);
      return ConvertBinaryChunk(work, false);
    case JX_DATATYPE_XML:
      if (CutAtLastXmlEndTag(work)) return ConvertXmlChunk(work, false);
      break;
    case JX_DATATYPE_SIMPLEBIN:
      JxDebugMsg("OnProcess >> Load:%s, DataLen=%ld, nDataType=JX_DATATYPE_SIMPLEBIN\n", "",
                 static_cast<long>(data.GetLength()));
      return JX_RECV_NOTHING;
    default:
      if (m_nDataType == JX_DATATYPE_SSV ? CutAtLastSsvRecord(work) : CutAtLastLine(work)) {
        AppendResultBuffer(work);
        return JX_RECV_DELIVERED;
      }
      break;
  }
  // No cut: decoded bytes cannot be had again from the compressed chunks.
  if (m_bCompressed) {
    // The cut that failed has already joined the old tail into work, so this assigns; appending
    // would double those bytes.
    m_PendingTail = work;
    return JX_RECV_TAKEN;
  }
  return JX_RECV_NOTHING;
}

int Jx_ReceivedData::DeliverText(Jx_Buffer& work) {
  // At the end of the body the unfinished last record or line is the last
  // one: it is delivered with the rest, not left in the tail.
  PrependPendingTail(work);
  if (!work.IsEmpty()) AppendResultBuffer(work);
  return JX_RECV_DELIVERED;
}

int Jx_ReceivedData::OnComplete(const Jx_Buffer& data, bool gzip, const Jx_XString& postData,
                                Jx_ProtocolRequest* protocol) {
  if (m_nKind == JX_RESKIND_DOWNLOAD) {
    AppendResultText(postData);
    return JX_RECV_DELIVERED;
  }
  if (data.IsEmpty() && m_PendingTail.IsEmpty()) return JX_RECV_DELIVERED;
  if (m_nKind == JX_RESKIND_DATASET) {
    if (m_nDataType == JX_DATATYPE_UNKNOWN && !m_bCompressed && Jx_Compress::GetCompHeadSize(data) > 0) {
      m_bCompressed = 1;
      m_Codec.DecodeInit();
    }
    Jx_Buffer work;
    if (m_bCompressed) {
      // OnPartial takes no bytes of such a body, so its compressed data comes here from the start,
      // while the codec has already decoded some of it and must begin anew.
      if (m_nDataType == JX_DATATYPE_SIMPLEBIN) m_Codec.DecodeInit();
      // A corrupt or over-long body fails the load: nothing half-decoded.
      if (m_Codec.DecodeData(data, work) < 0 || !m_Codec.IsComplete()) return JX_RECV_FAILED;
    } else {
      work = data;
    }
    if (protocol && protocol->bound) DecodeByProtocolAdaptor(&work, protocol);
    // A type found on an earlier pass is kept, since the bytes may then be a continuation without
    // any signature. A simple binary body is sniffed again, now whole and after the protocol
    // adaptor has run.
    if (m_nDataType == JX_DATATYPE_UNKNOWN || m_nDataType == JX_DATATYPE_SIMPLEBIN) m_nDataType = SniffDataType(work);
    Jx_AutoLock lock(m_Lock);
    if (m_nDataType == JX_DATATYPE_BIN) {
      PrependPendingTail(work);
      return work.IsEmpty() ? JX_RECV_DELIVERED : ConvertBinaryChunk(work, true);
    }
    if (work.IsEmpty() && m_PendingTail.IsEmpty()) return JX_RECV_DELIVERED;
    if (m_nDataType == JX_DATATYPE_XML) {
      // The result is ignored because work holds the tail joined with the new bytes either way.
      // After a cut, whatever follows the last tag is not converted.
      CutAtLastXmlEndTag(work);
      return ConvertXmlChunk(work, true);
    }
    return DeliverText(work);
  }
  Jx_Buffer work;
  if (gzip) {
    if (Jx_Compress::Decode(data, work) < 0) return JX_RECV_FAILED;
  } else {
    work = data;
  }
  // This second layer is looked for after gzip is undone, so a body may carry both; the marker
  // bytes FF AC select it.
  if (work.GetLength() >= 2 && work.GetData()[0] == 0xFF && work.GetData()[1] == 0xAC) {
    Jx_Buffer plain;
    if (Jx_Compress::DecodeLzss(work, plain) < 0) return JX_RECV_FAILED;
    work = plain;
  }
  if (!work.IsEmpty()) {
    if (m_nKind == JX_RESKIND_UPLOAD) {
      Jx_AutoLock lock(m_Lock);
      // Goes straight to m_TextParts, where SetUploadResult expects the answer; AppendResultBuffer
      // would put it among the upload parts.
      m_TextParts.Add(Utf8Text(work, JX_CP_AUTO));
    } else {
      AppendResultBuffer(work);
    }
  }
  return JX_RECV_DELIVERED;
}
