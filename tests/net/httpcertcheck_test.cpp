#include "net/jx_httpcertcheck.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "port/http_test_server.h"

namespace {

TEST(HttpErrorText, ErrorTextsAndThumbprintText) {
  EXPECT_EQ(JxHttpErrorText(12029, "WinHttpSendRequest", 0).ToUtf8(),
            "(12029) WinHttpSendRequest: A connection with the server could not be established\n");
  EXPECT_EQ(JxHttpErrorText(404, "x", 2).ToUtf8(), "(404) x\n");
  // An HTTP status that ends a load is named in words.
  EXPECT_EQ(JxHttpErrorText(503, "u", 0).ToUtf8(), "(503) u: Service Unavailable\n");
  EXPECT_EQ(JxHttpErrorText(407, "u", 0).ToUtf8(),
            "(407) u: the proxy asks for a user name and password (407 Proxy Authentication Required)\n");
  EXPECT_EQ(JxHttpErrorText(499, "u", 1).ToUtf8(), "(499) u: HTTP status 499\n");
  EXPECT_EQ(JxHttpErrorText(4242, "WinHttpOpen", 0).ToUtf8().rfind("Error ", 0), 0u);
  EXPECT_NE(JxHttpErrorText(4242, "WinHttpOpen", 0).ToUtf8().find(" for 4242 in WinHttpOpen\n"), std::string::npos);
  unsigned char t[20] = {0x00, 0x48, 0xF8};
  EXPECT_EQ(JxCertThumbprintText(t).ToUtf8(), "0 48 f8 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 ");
}

// What a failed secure channel leaves for the host: a question only for a
// certificate nobody vouches for; a channel that failed before any
// certificate was judged (the hook never ran) has none to ask about.
TEST(HttpCertFinish, OnlyAMissingTrustIsAskedAbout) {
  const struct {
    uint32_t sendError, seenByHook;
    int32_t privateCert;
    const char* text;
  } kCases[] = {
      {JX_ERROR_WINHTTP_SECURE_INVALID_CA, JX_ERROR_WINHTTP_SECURE_INVALID_CA, 1,
       "(12175) SSL VerifyCert failed.: A security error occurred\n"},
      {JX_ERROR_WINHTTP_SECURE_INVALID_CA, 0, 1, "(12175) SSL VerifyCert failed.: A security error occurred\n"},
      {JX_ERROR_WINHTTP_SECURE_FAILURE, 0, 0, "(12175) SSL VerifyCert failed.: A security error occurred\n"},
      {JX_ERROR_WINHTTP_SECURE_CERT_DATE_INVALID, 0, 0,
       "(12037) SSL VerifyCert failed.: The date in the certificate is invalid or has expired\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.sendError);
    Jx_HttpCertResult result;
    result.peerError = c.seenByHook;
    Jx_FinishServerCertCheck(c.sendError, true, &result);
    EXPECT_EQ(result.result, -5);
    EXPECT_EQ(result.code, JX_HTTP_STATUS_CERT_FAILED);
    EXPECT_EQ(result.privateCert, c.privateCert);
    EXPECT_EQ(result.text.ToUtf8(), c.text);
  }
}

class HttpCertCheck : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    m_Dir = JxTestTrustCertificates("drovana-cert-", m_Ok);
  }
  static void TearDownTestSuite() { JxTestForgetCertificates(m_Dir); }
  static std::string Thumbprint(const std::string& pem) { return JxTestThumbprint(pem); }
  static inline std::string m_Dir;
  static inline bool m_Ok = false;
};

TEST_F(HttpCertCheck, OnlyAnAllowedPrivateCertificateLetsTheRequestGo) {
  ASSERT_TRUE(m_Ok);
  std::string log = m_Dir + "/self.log";
  JxTestTlsServer server(m_Dir + "/self.pem", m_Dir + "/self.key", log);
  const std::string want = Thumbprint(m_Dir + "/self.pem");
  JxPortHttpSession session("agent/1");
  for (bool allow : {false, true}) {
    SCOPED_TRACE(allow);
    Jx_HttpCertResult result;
    std::string askedHost;
    int askedPort = 0;
    JxPortHttpRequest r(&session);
    ASSERT_EQ(r.Open("GET", server.Url("localhost", allow ? "/allowed" : "/refused")), 0u);
    r.AddHeaders("Cookie: secret=1");
    r.SetCertificateHook(Jx_MakeServerCertHook(server.port(), [&](const std::string& h, int p, const Jx_XString& t) {
      askedHost = h;
      askedPort = p;
      return allow && t.ToUtf8() == want;
    }, &result));
    uint32_t rc = r.Send();
    Jx_FinishServerCertCheck(rc, true, &result);
    EXPECT_EQ(askedHost, "localhost");
    EXPECT_EQ(askedPort, server.port());
    EXPECT_EQ(result.thumbprint.ToUtf8(), want);
    if (allow) {
      EXPECT_EQ(rc, 0u);
      EXPECT_EQ(result.result, 1);
      EXPECT_EQ(result.code, 0);
    } else {
      EXPECT_EQ(rc, JX_ERROR_WINHTTP_SECURE_INVALID_CA);
      EXPECT_EQ(result.result, -5);
      EXPECT_EQ(result.code, JX_HTTP_STATUS_CERT_FAILED);
      EXPECT_EQ(result.privateCert, 1);
      EXPECT_EQ(result.text.ToUtf8(), "(12175) SSL VerifyCert failed.: A security error occurred\n");
    }
  }
  // The refused request never reached the server.
  std::ifstream in(log);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "/allowed secret=1\n");
}

// With the user's answer stored for a private root R, only a leaf that R's
// key signed goes through. R itself is public (its server sends it to
// everyone): a copy of it beside a self-signed leaf, or beside a leaf that
// names R as its issuer but was signed by another key, is refused, and so is
// a lone self-signed leaf, before the request reaches the server.
TEST_F(HttpCertCheck, AnAllowedPrivateRootTrustsOnlyWhatItSigned) {
  ASSERT_TRUE(m_Ok);
  const std::string q = " >/dev/null 2>&1";
  const std::string d = "cd '" + m_Dir + "' && ";
  auto root = [&](const std::string& name) {
    return JxTestRun(d + "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + name +
                     ".key -out " + name + ".pem -subj /CN=DrovanaPrivateRoot -days 2" + q) == 0;
  };
  auto leaf = [&](const std::string& name, const std::string& ca) {
    return JxTestRun(d + "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + name +
                     ".key -out " + name + ".csr -subj /CN=localhost" + q + " && printf 'subjectAltName=DNS:localhost\n' > " +
                     name + ".ext && openssl x509 -req -in " + name + ".csr -CA " + ca + ".pem -CAkey " + ca +
                     ".key -CAcreateserial -out " + name + ".pem -days 2 -extfile " + name + ".ext" + q) == 0;
  };
  // R, a leaf it signed, and an impostor root with R's name but its own key
  // and a leaf of that impostor.
  ASSERT_TRUE(root("private") && leaf("signed", "private") && root("impostor") && leaf("forged", "impostor"));
  ASSERT_EQ(JxTestRun(d + "cat signed.pem private.pem > signed-chain.pem && cat forged.pem private.pem > forged-chain.pem"
                          " && cat self.pem private.pem > self-chain.pem"),
            0);
  const std::string allowed = Thumbprint(m_Dir + "/private.pem");
  const struct {
    const char* what;
    const char* cert;
    const char* key;
    bool accepted;
  } kCases[] = {
      {"a leaf R signed, sent with R", "signed-chain", "signed", true},
      {"a self-signed leaf followed by a copy of R", "self-chain", "self", false},
      {"a leaf naming R as issuer, signed by another key", "forged-chain", "forged", false},
      {"a lone self-signed leaf", "self", "self", false},
  };
  JxPortHttpSession session("agent/1");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string log = m_Dir + "/private-" + c.cert + ".log";
    JxTestTlsServer server(m_Dir + "/" + c.cert + ".pem", m_Dir + "/" + c.key + ".key", log);
    ASSERT_GT(server.port(), 0);
    Jx_HttpCertResult result;
    JxPortHttpRequest r(&session);
    ASSERT_EQ(r.Open("GET", server.Url("localhost", "/x")), 0u);
    r.SetCertificateHook(Jx_MakeServerCertHook(
        server.port(), [&](const std::string&, int, const Jx_XString& t) { return t.ToUtf8() == allowed; }, &result));
    const uint32_t rc = r.Send();
    Jx_FinishServerCertCheck(rc, true, &result);
    if (c.accepted) {
      EXPECT_EQ(rc, 0u);
      EXPECT_EQ(result.result, 1);
      EXPECT_EQ(r.Body(), "secure body");
      EXPECT_TRUE(std::filesystem::exists(log));
    } else {
      EXPECT_NE(rc, 0u);
      EXPECT_EQ(result.result, -5);
      EXPECT_EQ(result.code, JX_HTTP_STATUS_CERT_FAILED);
      EXPECT_FALSE(std::filesystem::exists(log));
    }
  }
}

// Another name or a date is refused during the handshake whatever the
// user's answers say, with nothing to ask about (no private certificate
// mark) and words that say what is wrong.
TEST_F(HttpCertCheck, AnAllowedCertificateDoesNotExcuseWrongDatesOrHost) {
  ASSERT_TRUE(m_Ok);
  JxPortHttpSession session("agent/1");
  const struct {
    const char* cert;
    const char* host;
    uint32_t error;
    const char* words;
  } kCases[] = {
      {"expired", "localhost", JX_ERROR_WINHTTP_SECURE_CERT_DATE_INVALID, "the server's certificate expired on 20"},
      {"wronghost", "localhost", JX_ERROR_WINHTTP_SECURE_CERT_CN_INVALID,
       "the server's certificate is for other.invalid, not for localhost"},
      {"wronghost", "127.0.0.1", JX_ERROR_WINHTTP_SECURE_CERT_CN_INVALID,
       "the server's certificate is for other.invalid, not for 127.0.0.1"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.cert) + " at " + c.host);
    const std::string log = m_Dir + "/" + c.cert + "-" + c.host + ".log";
    JxTestTlsServer server(m_Dir + "/" + c.cert + ".pem", m_Dir + "/" + c.cert + ".key", log);
    Jx_HttpCertResult result;
    JxPortHttpRequest r(&session);
    ASSERT_EQ(r.Open("GET", server.Url(c.host, "/x")), 0u);
    r.SetCertificateHook(Jx_MakeServerCertHook(server.port(), [](auto&&...) { return true; }, &result));
    uint32_t rc = r.Send();
    EXPECT_EQ(rc, c.error);
    Jx_FinishServerCertCheck(rc, true, &result);
    EXPECT_EQ(result.result, -5);
    EXPECT_EQ(result.code, JX_HTTP_STATUS_CERT_FAILED);
    EXPECT_EQ(result.privateCert, 0);
    EXPECT_EQ(result.problem.ToUtf8().rfind(c.words, 0), 0u) << result.problem.ToUtf8();
    EXPECT_EQ(r.PeerProblem(), result.problem.ToUtf8());
    EXPECT_EQ(result.text.ToUtf8(), "(" + std::to_string(c.error) + ") SSL VerifyCert failed.: " +
                                        result.problem.ToUtf8() + "\n");
    EXPECT_FALSE(std::filesystem::exists(log));
  }
}

}  // namespace
