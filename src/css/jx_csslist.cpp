/*
 * Owns style sheets in order, with the URL of each at the same index of a second array. AddSheet
 * turns text or an image into a sheet first and destroys one without rules instead of listing it;
 * only AddEmptySheet lists a sheet that has none. Every later change touches both arrays in step,
 * because Find gives an index that callers use for sheets too.
 */
#include "css/jx_csslist.h"

#include "css/jx_cssdata.h"
#include "css/jx_cssparser.h"

Jx_CSSList::~Jx_CSSList() { DestroySheets(); }

int Jx_CSSList::Find(const Jx_XString& url) const {
  for (int i = 0; i < m_Urls.GetSize(); ++i)
    if (m_Urls[i] == url) return i;
  return -1;
}

int Jx_CSSList::Append(const Jx_XString& url, Jx_CSSData* sheet) {
  if (m_Urls.Add(url) < 0) return -1;
  // Takes the URL out again when the sheet finds no room; otherwise the arrays would differ in
  // length and later entries would pair a URL with the wrong sheet.
  if (m_Sheets.Add(sheet) < 0) {
    m_Urls.Delete(m_Urls.GetSize() - 1);
    return -1;
  }
  return m_Sheets.GetSize() - 1;
}

int Jx_CSSList::AddSheet(const Jx_XString& url, Jx_Buffer& data, bool parse) {
  if (!data.GetHeap()) return -1;
  Jx_CSSData* sheet = nullptr;
  const int n = m_Sheets.GetSize();
  if (n < kMaxSheets) {
    if (parse) {
      // The sheet is given n as its reference before it is listed: the index it takes if it is
      // kept.
      sheet = Jx_CSSParser::ParseBuffer(data, static_cast<short>(n));
      // Parsing consumes the bytes.
      data.Empty();
    } else {
      sheet = Jx_CSSData::AdoptFlat(data.GetData(), data.GetLength());
    }
  }
  // A sheet without rules (or none at all) is not kept.
  if (sheet && sheet->GetRuleCount() == 0) {
    Jx_CSSData::Destroy(sheet);
    sheet = nullptr;
  }
  if (!sheet) return n;
  if (Append(url, sheet) < 0) {
    Jx_CSSData::Destroy(sheet);
    return -1;
  }
  return n;
}

int Jx_CSSList::AddEmptySheet(const Jx_XString& url) {
  Jx_CSSData* sheet = Jx_CSSData::CreateParsed();
  if (!sheet) return -1;
  int n = Append(url, sheet);
  if (n < 0) Jx_CSSData::Destroy(sheet);
  return n;
}

void Jx_CSSList::RemoveAt(int index, bool destroy) {
  if (index < 0 || index >= m_Sheets.GetSize()) return;
  if (destroy) Jx_CSSData::Destroy(m_Sheets[index]);
  m_Sheets.Delete(index);
  m_Urls.Delete(index);
}

void Jx_CSSList::MoveToEnd(int index, int count) {
  if (count > m_Sheets.GetSize()) count = m_Sheets.GetSize();
  if (index < 0 || index >= count - 1) return;
  Jx_XString url = m_Urls[index];
  Jx_CSSData* sheet = m_Sheets[index];
  // With A B C D, index 0 and count 3, the result is B C A D.
  for (int i = index; i < count - 1; ++i) {
    m_Urls[i] = m_Urls[i + 1];
    m_Sheets[i] = m_Sheets[i + 1];
  }
  m_Urls[count - 1] = url;
  m_Sheets[count - 1] = sheet;
}

bool Jx_CSSList::TakeSheets(Jx_ArrayT<Jx_CSSData*>& out) {
  const int at = out.GetSize(), n = m_Sheets.GetSize();
  if (n == 0) return true;
  // Growing comes before any copying, so a failure leaves this list the owner of its sheets.
  if (!out.SetSize(at + n)) return false;
  for (int i = 0; i < n; ++i) out[at + i] = m_Sheets[i];
  m_Sheets.RemoveAll();
  m_Urls.RemoveAll();
  return true;
}

void Jx_CSSList::DestroySheets() {
  for (int i = m_Sheets.GetSize() - 1; i >= 0; --i) Jx_CSSData::Destroy(m_Sheets[i]);
  m_Sheets.RemoveAll();
  m_Urls.RemoveAll();
}
