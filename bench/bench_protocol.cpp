// Encoding and decoding of a typical room message, next to a plain nlohmann double parse of
// the same envelope as the baseline. Prints our decode rate as a multiple of the baseline's.
#include "JsonReader.h"
#include "JsonWriter.h"
#include "WireCodec.h"
#include "uProtocolData.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <string>

namespace {

// A room message (protocol 10006) whose frame is about `frameBytes` long.
QString roomMessageBody(int frameBytes)
{
    // The content grows by one '.' at a time until the framed envelope reaches frameBytes. The
    // result is the first body of this shape whose frame is not shorter than the target.
    QString content = QStringLiteral("多");
    // The lambda captures content by reference, so each call builds the body from the current
    // content.
    const auto body = [&] {
        return JsonWriter()
            .add(u"roomid", 1001)
            .add(u"deptid", QStringLiteral("0001"))
            .add(u"fromuser", QStringLiteral("80001"))
            .add(u"fromusertype", 2)
            .add(u"fromnickname", QStringLiteral("王老师"))
            .add(u"fromuseribteach", false)
            .add(u"content", content)
            .add(u"fontstring", QStringLiteral("宋体|12|8388736|0|0|0"))
            .add(u"imgdata", QStringLiteral("{\"imagelist\":[]}"))
            .add(u"createdate", QStringLiteral("2026-12-16 09:30:05"))
            .toString();
    };
    WireCodec codec;
    while (codec.encodeFrame(EncodeProtocolData(10006, body())).size() < frameBytes)
        content += u'.';
    return body();
}

// Everything one frame size needs: the body to encode, the envelope for our decoder, its
// std::string copy for nlohmann, and the real frame length for the counter.
struct Message
{
    QString body;
    QString envelope;
    std::string envelopeUtf8;
    qsizetype frameBytes;
};

const Message &message(int frameBytes)
{
    // Each size is built once, outside the timed loops, and is shared by all three benchmarks. The
    // returned reference stays valid because inserting into a std::map does not move its existing
    // nodes.
    static std::map<int, Message> cache;
    auto it = cache.find(frameBytes);
    if (it == cache.end()) {
        Message m;
        m.body = roomMessageBody(frameBytes);
        m.envelope = EncodeProtocolData(10006, m.body);
        // Converting to UTF-8 once here keeps the QString conversion out of the nlohmann loop.
        m.envelopeUtf8 = m.envelope.toStdString();
        m.frameBytes = WireCodec().encodeFrame(m.envelope).size();
        it = cache.emplace(frameBytes, std::move(m)).first;
    }
    return it->second;
}

void BM_EncodeAndFrame(benchmark::State &state)
{
    const Message &m = message(int(state.range(0)));
    WireCodec codec;
    for (auto _ : state) {
        // Each iteration pays for both building the envelope and framing it.
        QByteArray frame = codec.encodeFrame(EncodeProtocolData(10006, m.body));
        // DoNotOptimize keeps the compiler from dropping the unused frame.
        benchmark::DoNotOptimize(frame);
    }
    state.counters["frame_bytes"] = double(m.frameBytes);
    state.SetItemsProcessed(state.iterations());
}

// What the dispatcher does per room message: envelope, then every member of the body.
void BM_DecodeAndRead(benchmark::State &state)
{
    const Message &m = message(int(state.range(0)));
    for (auto _ : state) {
        int protocol = 0, version = 0;
        QString data;
        if (!DecodeProtocolData(m.envelope, protocol, data, version))
            state.SkipWithError("decode failed");
        // A new document on every iteration, so parsing and its allocations are both measured.
        JsonDocument doc;
        doc.parse(data);
        const JsonValue body = doc.root();
        // Ten typed reads, one for each member the body writes, matching the baseline's ten reads.
        benchmark::DoNotOptimize(body.intOf("roomid"));
        benchmark::DoNotOptimize(body.stringOf("deptid"));
        benchmark::DoNotOptimize(body.stringOf("fromuser"));
        benchmark::DoNotOptimize(body.intOf("fromusertype"));
        benchmark::DoNotOptimize(body.stringOf("fromnickname"));
        benchmark::DoNotOptimize(body.boolOf("fromuseribteach"));
        benchmark::DoNotOptimize(body.stringOf("content"));
        benchmark::DoNotOptimize(body.stringOf("fontstring"));
        benchmark::DoNotOptimize(body.stringOf("imgdata"));
        benchmark::DoNotOptimize(body.stringOf("createdate"));
    }
    state.counters["frame_bytes"] = double(m.frameBytes);
    state.SetItemsProcessed(state.iterations());
}

// Baseline: the same reads with nlohmann, parsing the envelope and then its "data" text.
void BM_BaselineNlohmann(benchmark::State &state)
{
    const Message &m = message(int(state.range(0)));
    for (auto _ : state) {
        // Two parses, first the envelope and then the text of its data member, the same path the
        // decoder takes.
        const auto envelope = nlohmann::json::parse(m.envelopeUtf8);
        benchmark::DoNotOptimize(envelope.at("protocol").get<int>());
        const auto body = nlohmann::json::parse(envelope.at("data").get<std::string>());
        benchmark::DoNotOptimize(body.at("roomid").get<int>());
        benchmark::DoNotOptimize(body.at("deptid").get<std::string>());
        benchmark::DoNotOptimize(body.at("fromuser").get<std::string>());
        benchmark::DoNotOptimize(body.at("fromusertype").get<int>());
        benchmark::DoNotOptimize(body.at("fromnickname").get<std::string>());
        benchmark::DoNotOptimize(body.at("fromuseribteach").get<bool>());
        benchmark::DoNotOptimize(body.at("content").get<std::string>());
        benchmark::DoNotOptimize(body.at("fontstring").get<std::string>());
        benchmark::DoNotOptimize(body.at("imgdata").get<std::string>());
        benchmark::DoNotOptimize(body.at("createdate").get<std::string>());
    }
    state.counters["frame_bytes"] = double(m.frameBytes);
    state.SetItemsProcessed(state.iterations());
}

// The argument is the target frame size handed to message(); each benchmark runs at 318 and at
// 2048 bytes.
BENCHMARK(BM_EncodeAndFrame)->Arg(318)->Arg(2048);
BENCHMARK(BM_DecodeAndRead)->Arg(318)->Arg(2048);
BENCHMARK(BM_BaselineNlohmann)->Arg(318)->Arg(2048);

// Keeps the messages-per-second figures so that the ratio can be printed at the end.
class RateReporter : public benchmark::ConsoleReporter
{
public:
    // After the normal console output, stores the items_per_second counter under the run name,
    // such as BM_DecodeAndRead/318. SetItemsProcessed in each benchmark is what makes that counter
    // appear.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const auto it = run.counters.find("items_per_second");
            if (it != run.counters.end())
                rates[run.benchmark_name()] = it->second.value;
        }
    }
    // Keyed by run name; a later run with the same name replaces the earlier value.
    std::map<std::string, double> rates;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    // The custom reporter still prints as usual, and it captures the rates on the way.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nDecode + body read, messages per second relative to the nlohmann baseline "
                "(goal >= 1.5):\n");
    for (const char *size : {"318", "2048"}) {
        const auto ours = reporter.rates.find(std::string("BM_DecodeAndRead/") + size);
        const auto base = reporter.rates.find(std::string("BM_BaselineNlohmann/") + size);
        // A size is skipped if either benchmark did not run, for example because of a filter, or
        // if the baseline rate is not positive, which avoids dividing by zero.
        if (ours == reporter.rates.end() || base == reporter.rates.end() || base->second <= 0)
            continue;
        std::printf("  %4s-byte frame: %.0f/s vs %.0f/s = %.2fx\n", size, ours->second,
                    base->second, ours->second / base->second);
    }
    return 0;
}
