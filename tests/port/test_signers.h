// A test authority and two signers it issued ("good" and "other"), made
// with the openssl program, and detached signatures made with them.
#ifndef TESTS_PORT_TEST_SIGNERS_H
#define TESTS_PORT_TEST_SIGNERS_H

#include <cstdlib>
#include <filesystem>
#include <string>

class TestSigners {
 public:
  // Makes the keys and certificates in `dir`; false when openssl failed.
  bool Make(const std::filesystem::path& dir) {
    m_Dir = dir;
    std::filesystem::create_directories(dir);
    const std::string d = dir.string() + "/";
    if (Shell("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=TestCA -keyout " + d + "ca.key -out " +
              d + "ca.pem") != 0)
      return false;
    for (const char* name : {"good", "other"}) {
      const std::string n = d + name;
      if (Shell("openssl req -newkey rsa:2048 -nodes -subj /CN=" + std::string(name) + " -keyout " + n +
                ".key -out " + n + ".csr") != 0 ||
          Shell("openssl x509 -req -days 2 -in " + n + ".csr -CA " + d + "ca.pem -CAkey " + d +
                "ca.key -CAcreateserial -out " + n + ".pem") != 0)
        return false;
    }
    return true;
  }
  // Puts a signer's certificate into a trusted-signer folder.
  void Trust(const char* signer, const std::filesystem::path& folder) const {
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(m_Dir / (std::string(signer) + ".pem"), folder / (std::string(signer) + ".pem"),
                               std::filesystem::copy_options::overwrite_existing);
  }
  // Signs `file` into file + ".sig"; 0 on success.
  int Sign(const std::filesystem::path& file, const char* signer, const char* digest = "sha256",
           const char* form = "DER") const {
    const std::string d = m_Dir.string() + "/";
    return Shell("openssl cms -sign -binary -in " + file.string() + " -signer " + d + signer + ".pem -inkey " + d +
                 signer + ".key -md " + digest + " -outform " + form + " -out " + file.string() + ".sig");
  }
  const std::filesystem::path& Dir() const { return m_Dir; }

 private:
  static int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }
  std::filesystem::path m_Dir;
};

#endif  // TESTS_PORT_TEST_SIGNERS_H
