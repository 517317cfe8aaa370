// User confirmation: the prompt texts, the dialog, the always-allow answers
// and the script's handlers around a prompt.
#include "basic/jx_path.h"
#include "host/jx_error.h"
#include "host/jx_logmanager.h"
#include "host/jx_platformglobal.h"
#include "host/jx_truststorelink.h"
#include "port/jx_port_confirm.h"
#include "sysutil/jx_systemutil_url.h"

namespace {

struct PromptTexts {
  const char16_t* messageId;
  const char16_t* labelId;
  const char16_t* builtInMessage;  // "%s" is the text asked about
  const char16_t* builtInLabel;
};

const PromptTexts kKinds[] = {
    {u"msg_access_invalid_file", u"msg_permit_folder", u"Try to Access Unsafe file.\nDo you Want to continue?\n\n%s",
     u"it's alway permission the Folder and sub folder."},
    {u"msg_access_invalid_domain", u"msg_permit_domain",
     u"Try to Access Unsafe Domain.\nDo you Want to continue?\n\n%s", u"it's alway permission the Domain."},
    {u"msg_access_invalid_cert", u"msg_permit_cert",
     u"Try to Access Unsafe Certificate.\nDo you Want to continue?\n\n%s", u"it's alway permission the certificate."},
};

const PromptTexts kObject = {
    u"msg_access_invalid_object", u"msg_permit_object",
    u" The object may cause weaknesses in executing arbitrary commands. \nDo you want to proceed?\n\n%s",
    u"Always allow this object."};

// The text put in place of the one "%s" of a built-in message (the text
// is data, never a format).
Jx_XString BuiltIn(const char16_t* message, const Jx_XString& text) {
  Jx_XString out = message;
  const int at = out.Find(u"%s");
  if (at >= 0) {
    out.Delete(at, 2);
    out.Insert(at, text.GetData(), text.GetLength());
  }
  return out;
}

// Host and port of an address for storing: -1 for a missing port; false
// when there is no host or the port is not a number from 0 to 65535.
bool HostAndPort(const Jx_XString& url, Jx_XString& host, int& port) {
  host = Jx_SystemUtil::GetUrlHost(url);
  host.MakeLower();
  if (host.IsEmpty()) return false;
  Jx_XString text = Jx_SystemUtil::GetUrlPort(url);
  if (!text.IsEmpty() && text.GetAt(0) == u':') text.Delete(0, 1);
  if (text.IsEmpty()) {
    port = -1;
    return true;
  }
  int end = 0;
  bool overflow = false;
  const int64_t value = Jx_XStrHeap::StrToLongEx(text.GetData(), &end, 0, &overflow);
  if (overflow || end != text.GetLength() || value < 0 || value > 65535) return false;
  port = static_cast<int>(value);
  return true;
}

}  // namespace

int Jx_PlatformGlobal::RunConfirmDialog(const Jx_XString& message, const Jx_XString& label, int checked, int topmost,
                                        int& answerChecked) {
  Jx_ConfirmRequest request;
  request.message = message;
  request.label = label;
  request.checked = checked;
  request.topmost = topmost;
  answerChecked = 0;
  return JxPortRunConfirmDialog(request, answerChecked) == JX_CONFIRM_YES ? 1 : 0;
}

int Jx_PlatformGlobal::CallUserConfirm(const Jx_XString& text, int type, int flag, const Jx_XString& sha1) {
  if (type < 0 || type > 2) return 0;
  if (flag == 0) CallUserConfirmHandler(u"onbeforeuserconfirm");
  const PromptTexts& texts = kKinds[type];
  const Jx_XString message = flag == 0 ? Jx_Error::GetMsg(texts.messageId, 1, text.GetData())
                                       : BuiltIn(texts.builtInMessage, text);
  const Jx_XString label = flag == 0 ? Jx_Error::GetMsg(texts.labelId, 0) : Jx_XString(texts.builtInLabel);
  const int special = type == 2 ? 1 : 0;
  int always = 0;
  const int result = RunConfirmDialog(message, label, special, special, always);
  // The certificate allowed goes through for the rest of the run: the load
  // it stopped is made again, and the run's other loads meet it too.
  if (result == 1 && type == 2) AllowPrivateCertForRun(text, sha1);
  if (result == 1 && always == 1) {
    const Jx_XString user = GetTrustUserName();
    int stored = -1;
    if (!m_pTrustStore) {
      Jx_LogManager::LogMessage(30000, "PlatformGlobal", u"(CallUserConfirm) no answer store: not remembered");
    } else if (type == 0) {
      // The folder of the file, canonical, so that the answer holds for
      // exactly that folder and what lies inside it.
      const Jx_XString folder = Jx_Path::GetPurePath(Jx_Path::ToSlashes(text));
      Jx_XString canonical;
      if (!folder.IsEmpty() && Jx_Path::GetCanonicalPath(folder, canonical) == 0)
        stored = m_pTrustStore->AddTrustPath(user, canonical);
    } else {
      Jx_XString host;
      int port = -1;
      if (HostAndPort(text, host, port)) {
        if (type == 1)
          stored = m_pTrustStore->AddTrustDomain(user, host, port);
        else if (!sha1.IsEmpty())
          stored = m_pTrustStore->AddTrustPrivateCert(user, host, port, sha1);
        else
          stored = 0;  // nothing to remember without the certificate
      }
    }
    if (stored != 0)
      Jx_LogManager::LogMessage(30000, "PlatformGlobal", u"(CallUserConfirm) answer not stored: kind(%d) %s", type,
                                text.GetData());
  }
  if (flag == 0) CallUserConfirmHandler(u"onafteruserconfirm");
  return result;
}

int Jx_PlatformGlobal::CallUserConfirmObject(const Jx_XString& id, int flag) {
  if (flag == 0) CallUserConfirmHandler(u"onbeforeuserconfirm");
  Jx_XString message, label;
  if (flag == 0) {
    message = Jx_Error::GetMsg(kObject.messageId, 0);
    message.Append(u" \n");
    message.Append(id);
    label = Jx_Error::GetMsg(kObject.labelId, 0);
  } else {
    message = BuiltIn(kObject.builtInMessage, id);
    label = kObject.builtInLabel;
  }
  int always = 0;
  const int result = RunConfirmDialog(message, label, 0, 0, always);
  if (result == 1 && always == 1 && !id.IsEmpty()) {
    if (!m_pTrustStore || m_pTrustStore->AddTrustObject(GetTrustUserName(), TrustTextHash(id)) != 0)
      Jx_LogManager::LogMessage(30000, "PlatformGlobal", u"(CallUserConfirmObject) answer not stored: %s",
                                id.GetData());
  }
  if (flag == 0) CallUserConfirmHandler(u"onafteruserconfirm");
  return result;
}
