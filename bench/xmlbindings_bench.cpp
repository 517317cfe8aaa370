// A 5 MB document parsed, every element and attribute visited (names and
// values read), and the document written back as text: once from script
// through the XML functions of the object "drovana", once in C++ over
// libxml2 directly, which is the ceiling (the bindings call the same
// library underneath and add the script objects, the UTF-16 texts and the
// calls across the engine's boundary).
//
// The row "nodes" is the elements plus attributes visited per run; the
// "per_node" rate is the time of a whole run divided by that count.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <v8.h>

#include <string>

#include "bench_v8.h"
#include "bindings/jx_installers.h"

namespace {

const std::string& Document() {
  static const std::string text = [] {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orders>\n";
    for (int i = 0; s.size() < (5u << 20); ++i) {
      const std::string n = std::to_string(i);
      s += "  <order id=\"" + n + "\" state=\"open\" owner=\"user" + std::to_string(i % 97) + "\">\n"
           "    <line sku=\"A-" + n + "\" qty=\"" + std::to_string(i % 9 + 1) + "\">Widget &amp; part " + n +
           "</line>\n    <line sku=\"B-" + n + "\" qty=\"1\">Spare</line>\n    <note>checked</note>\n  </order>\n";
    }
    return s + "</orders>\n";
  }();
  return text;
}

v8::Local<v8::ObjectTemplate> GlobalWithDrovana(v8::Isolate* isolate) {
  v8::Local<v8::ObjectTemplate> drovana = v8::ObjectTemplate::New(isolate);
  Jx_NativeFunctionList functions;
  InstallXmlDomFunctions(functions);
  functions.Register(drovana);
  v8::Local<v8::ObjectTemplate> global = v8::ObjectTemplate::New(isolate);
  global->Set(isolate, "drovana", drovana);
  return global;
}

struct Engine {
  BenchV8 engine{GlobalWithDrovana};
  v8::Isolate* isolate = engine.isolate;
  v8::Global<v8::Context>& context = engine.context;

  Engine() {
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> local = context.Get(isolate);
    Run("var X = drovana;"
        "function walk(n) {"
        "  var count = 1, name = X.__xmlGetNodeName(n);"
        "  var attrs = X.__xmlGetAttributes(n);"
        "  for (var i = 0; i < attrs.length; ++i) { name = attrs[i][0] + X.__xmlGetNodeValue(attrs[i][1]); ++count; }"
        "  var kids = X.__xmlGetChildNodes(n);"
        "  for (var k = 0; k < kids.length; ++k) if (X.__xmlGetNodeType(kids[k]) == 1) count += walk(kids[k]);"
        "  return count;"
        "}"
        "function run() {"
        "  var doc = X.__parseXMLDocument(TEXT);"
        "  var nodes = walk(X.__xmlGetDocumentElement(doc));"
        "  return X.__documentToXml(doc).length > 0 ? nodes : -1;"
        "}");
    v8::Local<v8::String> text =
        v8::String::NewFromUtf8(isolate, Document().data(), v8::NewStringType::kNormal,
                                static_cast<int>(Document().size()))
            .ToLocalChecked();
    local->Global()->Set(local, v8::String::NewFromUtf8Literal(isolate, "TEXT"), text).Check();
  }

  double Run(const char* source) {
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> local = context.Get(isolate);
    v8::Local<v8::Script> script =
        v8::Script::Compile(local, v8::String::NewFromUtf8(isolate, source).ToLocalChecked()).ToLocalChecked();
    v8::Local<v8::Value> result;
    if (!script->Run(local).ToLocal(&result)) return -1;
    return result->NumberValue(local).FromMaybe(-1);
  }
};

Engine& GetEngine() {
  static Engine* engine = new Engine;
  return *engine;
}

void Report(benchmark::State& state, double nodes) {
  state.counters["nodes"] = nodes;
  state.counters["per_node"] =
      benchmark::Counter(nodes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Document().size()));
}

void BM_ScriptBindings(benchmark::State& state) {
  Engine& e = GetEngine();
  double nodes = 0;
  for (auto _ : state) {
    nodes = e.Run("run()");
    if (nodes < 0) return state.SkipWithError("the script failed");
    // The run's objects are collected inside the timing: their documents
    // end then, as the direct row frees its document.
    e.isolate->LowMemoryNotification();
  }
  Report(state, nodes);
}

size_t Walk(xmlNode* element, std::string& sink) {
  size_t count = 1;
  sink.assign(reinterpret_cast<const char*>(element->name));
  for (xmlAttr* attr = element->properties; attr; attr = attr->next) {
    xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNode*>(attr));
    sink.assign(reinterpret_cast<const char*>(attr->name));
    sink.append(reinterpret_cast<const char*>(value));
    xmlFree(value);
    ++count;
  }
  for (xmlNode* child = element->children; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) count += Walk(child, sink);
  }
  return count;
}

void BM_Libxml2Direct(benchmark::State& state) {
  const std::string& text = Document();
  xmlKeepBlanksDefault(0);
  double nodes = 0;
  std::string sink;
  for (auto _ : state) {
    xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "noname.xml", nullptr, 0);
    if (!doc) return state.SkipWithError("the document did not parse");
    nodes = static_cast<double>(Walk(xmlDocGetRootElement(doc), sink));
    xmlChar* out = nullptr;
    int length = 0;
    xmlDocDumpFormatMemoryEnc(doc, &out, &length, "utf-8", 1);
    benchmark::DoNotOptimize(length);
    xmlFree(out);
    xmlFreeDoc(doc);
  }
  Report(state, nodes);
}

BENCHMARK(BM_ScriptBindings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libxml2Direct)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
