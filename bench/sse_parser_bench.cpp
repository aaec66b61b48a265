// Throughput of the event-stream pipeline (decoder + line grammar + dispatch) over bodies
// delivered in network-sized chunks, and the cost of one very long data line.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>

#include "app/core/services/sse/html_entities.h"
#include "app/core/services/sse/soul_forge_sse.h"
#include "app/core/services/sse/sse_processor.h"

using namespace app;

namespace {

// 200k small answer deltas in Chinese, the shape of a real dialogue stream.
QByteArray dialogueBody()
{
    static const QByteArray body = [] {
        static const char *const deltas[] = {"你好", "，我是", "你的分身", "。今天", "想聊点", "什么呢？", "😀", "好的"};
        QByteArray b;
        b.reserve(200000 * 110);
        for (int i = 0; i < 200000; ++i) {
            b += "data: {\"event\":\"message\",\"type\":\"text\",\"content\":\"";
            b += deltas[i % 8];
            b += "\",\"messageId\":\"1870000000000";
            b += QByteArray::number(i % 1000);
            b += "\",\"sessionId\":\"s42\"}\n\n";
        }
        return b;
    }();
    return body;
}

// The same deltas as group chunks: named by an "event:" line, payload kept as text.
QByteArray groupBody()
{
    static const QByteArray body = [] {
        QByteArray b;
        for (int i = 0; i < 200000; ++i) {
            b += "event: message_chunk\ndata: {\"content\":\"";
            b += (i % 2) ? "大家好" : "我来回答";
            b += "\",\"avatarName\":\"小明\",\"avatarCode\":\"a1\",\"groupId\":\"g1\"}\n\n";
        }
        return b;
    }();
    return body;
}

qsizetype feed(const QByteArray &body, qsizetype chunk)
{
    qsizetype events = 0;
    SSEProcessorImpl p;
    QObject::connect(&p, &SSEProcessorImpl::event, [&](const SSEEvent &) { ++events; });
    p.begin();
    for (qsizetype at = 0; at < body.size(); at += chunk)
        p.addChunk(QByteArrayView(body).sliced(at, qMin(chunk, body.size() - at)));
    p.endOfBody();
    return events;
}

void runBody(benchmark::State &state, const QByteArray &body)
{
    qsizetype events = 0;
    for (auto _ : state) events = feed(body, state.range(0));
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
    state.counters["events"] = double(events);
}

void BM_DialogueStream(benchmark::State &state) { runBody(state, dialogueBody()); }
void BM_GroupStream(benchmark::State &state) { runBody(state, groupBody()); }

// One data line of range(1) MB in chunks of range(0) bytes: must stay linear.
void BM_LongDataLine(benchmark::State &state)
{
    QByteArray body = "event: mcp\ndata: ";
    const QByteArray piece = "长文本abc";
    while (body.size() < state.range(1) * 1024 * 1024) body += piece;
    body += "\n\n";
    for (auto _ : state) benchmark::DoNotOptimize(feed(body, state.range(0)));
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
}

// The questionnaire stream: one line of range(1) MB in chunks of range(0) bytes, linear too.
void BM_SoulForgeLongLine(benchmark::State &state)
{
    QByteArray body = "data: {\"type\":\"title\",\"content\":\"";
    const QByteArray piece = "长文本abc";
    while (body.size() < state.range(1) * 1024 * 1024) body += piece;
    body += "\"}\n";
    const qsizetype chunk = state.range(0);
    for (auto _ : state) {
        qsizetype events = 0;
        SoulForgeSSEProcessor p;
        QObject::connect(&p, &SoulForgeSSEProcessor::event, [&](const SoulForgeSSEEvent &) { ++events; });
        for (qsizetype at = 0; at < body.size(); at += chunk)
            p.addChunk(QByteArrayView(body).sliced(at, qMin(chunk, body.size() - at)));
        p.endOfBody();
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
}

// Streamed text whose '&' is followed by range(0) KB of letters: no entity is that long.
void BM_EntityLongRun(benchmark::State &state)
{
    const QString text = QLatin1Char('&') + QString(state.range(0) * 1024, QLatin1Char('a'));
    for (auto _ : state) benchmark::DoNotOptimize(decodeHtmlEntities(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}

}  // namespace

BENCHMARK(BM_DialogueStream)->Arg(64)->Arg(1024)->Arg(16384)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupStream)->Arg(64)->Arg(1024)->Arg(16384)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongDataLine)->Args({1024, 8})->Args({64, 8})->Args({1024, 32})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntityLongRun)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoulForgeLongLine)->Args({1024, 2})->Args({1024, 8})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
