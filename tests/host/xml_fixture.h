// Reads the small documents of tests/host/fixtures/xml.
#ifndef TESTS_HOST_XML_FIXTURE_H
#define TESTS_HOST_XML_FIXTURE_H

#include <string>

#include "common/test_files.h"

// Also used as a working directory, so that relative system ids would resolve here.
inline std::string XmlFixtureDir() { return JxTestSourcePath("tests/host/fixtures/xml"); }

// Takes a name relative to that directory.
inline std::string ReadXmlFixture(const std::string& name) { return JxTestReadFile(XmlFixtureDir() + "/" + name); }

#endif  // TESTS_HOST_XML_FIXTURE_H
