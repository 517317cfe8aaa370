// SAX scanning and document loading of a 1 MB configuration-like document:
// the host's classes beside expat and libxml2 on the same bytes.
//
// The first three rows do different work, and their labels say so: the
// host's SAX iterator is a scanner (it finds tags, text, comments and CDATA
// sections and matches end tags, but hands attributes over as raw text and
// decodes nothing), while expat and libxml2's SAX parser are full parsers
// (attributes split and their entities decoded, characters checked,
// well-formedness enforced). The last two rows do equal work: both build a
// libxml2 tree.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <string>

#include "host/jx_saxiterator.h"
#include "host/jx_xmldoc.h"

namespace {

const std::string& Document() {
  static const std::string text = [] {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<drovana>\n";
    for (int i = 0; s.size() < (1u << 20); ++i) {
      s += "  <key id=\"app" + std::to_string(i) + "\" vadl=\"http://example.test/boot.json\">\n"
           "    <settings><item name=\"width\">" + std::to_string(i % 1000) + "</item>"
           "<!-- note --><item name=\"title\"><![CDATA[A <b>title</b>]]></item></settings>\n"
           "  </key>\n";
    }
    return s + "</drovana>\n";
  }();
  return text;
}

struct Counter : Jx_SAXCtxHandler {
  size_t events = 0;
  int OnStartElement(const Jx_Buffer&, const char*, int) override {
    ++events;
    return 0;
  }
  int OnEmptyElement(const Jx_Buffer&, const char*, int) override {
    ++events;
    return 0;
  }
  void OnEndElement(const Jx_Buffer*, int*) override { ++events; }
  void OnCharacters(const char*, int) override { ++events; }
};

void BM_SAXIterator(benchmark::State& state) {
  const std::string& doc = Document();
  for (auto _ : state) {
    Counter counter;
    Jx_SAXIterator it(&counter);
    benchmark::DoNotOptimize(it.Parse(doc.data(), static_cast<int>(doc.size())));
    benchmark::DoNotOptimize(counter.events);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
  state.SetLabel("scanner: raw attributes, nothing decoded");
}
BENCHMARK(BM_SAXIterator);

void BM_Expat(benchmark::State& state) {
  const std::string& doc = Document();
  for (auto _ : state) {
    size_t events = 0;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &events);
    XML_SetElementHandler(
        parser, [](void* d, const XML_Char*, const XML_Char**) { ++*static_cast<size_t*>(d); },
        [](void* d, const XML_Char*) { ++*static_cast<size_t*>(d); });
    XML_SetCharacterDataHandler(parser, [](void* d, const XML_Char*, int) { ++*static_cast<size_t*>(d); });
    benchmark::DoNotOptimize(XML_Parse(parser, doc.data(), static_cast<int>(doc.size()), 1));
    XML_ParserFree(parser);
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
  state.SetLabel("full parser: attributes and entities decoded, checked");
}
BENCHMARK(BM_Expat);

void BM_LibxmlSAX(benchmark::State& state) {
  const std::string& doc = Document();
  xmlSAXHandler handler{};
  handler.initialized = XML_SAX2_MAGIC;
  handler.startElementNs = [](void* d, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int,
                              int, const xmlChar**) { ++*static_cast<size_t*>(d); };
  handler.endElementNs = [](void* d, const xmlChar*, const xmlChar*, const xmlChar*) { ++*static_cast<size_t*>(d); };
  handler.characters = [](void* d, const xmlChar*, int) { ++*static_cast<size_t*>(d); };
  for (auto _ : state) {
    size_t events = 0;
    benchmark::DoNotOptimize(xmlSAXUserParseMemory(&handler, &events, doc.data(), static_cast<int>(doc.size())));
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
  state.SetLabel("full parser: attributes and entities decoded, checked");
}
BENCHMARK(BM_LibxmlSAX);

// The host's load: no name dictionary, the refusing entity loader, blanks
// dropped.
void BM_XmlDocLoad(benchmark::State& state) {
  const std::string& doc = Document();
  Jx_XmlDoc xml;
  for (auto _ : state) benchmark::DoNotOptimize(xml.LoadXML(doc.data(), static_cast<int>(doc.size())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
  state.SetLabel("libxml2 tree, as the host loads");
}
BENCHMARK(BM_XmlDocLoad);

void BM_LibxmlReadMemory(benchmark::State& state) {
  const std::string& doc = Document();
  for (auto _ : state) {
    xmlDocPtr parsed = xmlReadMemory(doc.data(), static_cast<int>(doc.size()), "noname.xml", nullptr, 0);
    benchmark::DoNotOptimize(parsed);
    xmlFreeDoc(parsed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
  state.SetLabel("libxml2 tree, default options");
}
BENCHMARK(BM_LibxmlReadMemory);

}  // namespace

BENCHMARK_MAIN();
