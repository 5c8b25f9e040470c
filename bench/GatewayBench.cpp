// Gateway overhead: "/rand/rand" with byteLen 16 through hdlReqU8, against the bare cost of
// parsing the same parameter text and writing the same answer with RapidJSON.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>
#include <string>

#include "core/gateway/Base64.h"
#include "core/services/Random.h"
#include "bench/CoreExports.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace {

using sigvale::bench::Buf;
using sigvale::bench::hostAlloc;
using sigvale::bench::U8Fn;

const char kParams[] = R"({"byteLen":16})";

void BM_RandThroughGateway(benchmark::State& state) {
  static sigvale::platform::DynamicLibrary lib(std::string(SIGVALE_BIN_DIR) + "/lumsigvalecore.so");
  const auto call = lib.function<U8Fn>("hdlReqU8");
  if (call == nullptr) {
    state.SkipWithError("core library not loaded");
    return;
  }
  for (auto _ : state) {
    Buf req{const_cast<char*>(kParams), sizeof kParams - 1};
    Buf resp{nullptr, 0};
    if (call("/rand/rand", &req, &resp, hostAlloc) != 0) state.SkipWithError("request failed");
    benchmark::DoNotOptimize(resp.p);
    std::free(resp.p);
  }
}

void BM_RandBareRapidJson(benchmark::State& state) {
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse(kParams);
    // The same generator as the handler: only the request plumbing differs.
    sigvale::BinData bytes;
    bytes.resize(doc["byteLen"].GetUint());
    sigvale::genRandom(bytes);
    const std::string b64 = sigvale::b64Encode(bytes);
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    w.StartObject();
    w.Key("rand");
    w.String(b64.c_str());
    w.Key("retCode");
    w.Uint(0);
    w.Key("retMsg");
    w.String("success");
    w.EndObject();
    void* out = std::malloc(sb.GetSize() + 4);
    benchmark::DoNotOptimize(out);
    std::free(out);
  }
}

}  // namespace

BENCHMARK(BM_RandThroughGateway);
BENCHMARK(BM_RandBareRapidJson);
