#include "basic/jx_findcodepage.h"

namespace {

struct NamedPage {
  const char16_t* name;
  unsigned codePage;
};

// Only pages the decoder can turn into text (its own UTF forms, or iconv's
// "CP<n>" and the names it maps).
const NamedPage kPages[] = {
    {u"utf-8", JX_CP_UTF8},        {u"utf8", JX_CP_UTF8},          {u"utf-16", JX_CP_UTF16LE},
    {u"utf-16le", JX_CP_UTF16LE},  {u"euc-kr", JX_CP_CP949},       {u"ks_c_5601", JX_CP_CP949},
    {u"ks_c_5601-1987", JX_CP_CP949}, {u"cp949", JX_CP_CP949},     {u"shift_jis", JX_CP_SHIFT_JIS},
    {u"sjis", JX_CP_SHIFT_JIS},    {u"gbk", JX_CP_GBK},            {u"gb2312", JX_CP_GBK},
    {u"big5", 950},                {u"windows-1250", 1250},        {u"windows-1251", 1251},
    {u"windows-1252", 1252},       {u"iso-8859-1", 1252},          {u"us-ascii", 1252},
};

}  // namespace

unsigned jx_findcodepage(const Jx_XString& name) {
  Jx_XString key = name;
  key.Trim();
  for (const NamedPage& page : kPages)
    if (key.CompareNoCase(page.name) == 0) return page.codePage;
  return 0;
}
