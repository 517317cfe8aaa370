// Reads the small documents of tests/host/fixtures/xml.
#ifndef TESTS_HOST_XML_FIXTURE_H
#define TESTS_HOST_XML_FIXTURE_H

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

inline std::string XmlFixtureDir() {
  const char* root = std::getenv("DROVANA_SOURCE_DIR");
  return std::string(root ? root : ".") + "/tests/host/fixtures/xml";
}

inline std::string ReadXmlFixture(const std::string& name) {
  std::ifstream in(XmlFixtureDir() + "/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

#endif  // TESTS_HOST_XML_FIXTURE_H
