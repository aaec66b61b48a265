// The JavaScript peer of sse_stream_bench: the same bytes in the same chunk sizes, decoded
// as a stream, framed by eventsource-parser and, for the full path, read with JSON.parse
// into one plain object per answer event. Prints one JSON line per chunk size.
import { readFileSync } from 'node:fs';
import { createParser } from 'eventsource-parser';

const body = readFileSync(process.argv[2]);
const chunkSizes = process.argv.slice(3).map(Number);
const rounds = 7;

function run(chunks, full) {
  let events = 0;
  const out = [];
  const parser = createParser({
    onEvent(e) {
      ++events;
      if (!full) return;
      const p = JSON.parse(e.data);
      if (!p.content) return;
      out.push({ type: p.type === 'image' ? 'image' : 'message', content: p.content, messageId: p.messageId, sessionId: p.sessionId });
      if (out.length > 4096) out.length = 0;
    },
  });
  const decoder = new TextDecoder('utf-8');
  for (const c of chunks) parser.feed(decoder.decode(c, { stream: true }));
  parser.feed(decoder.decode());
  return events;
}

function best(chunks, full) {
  let ms = Infinity;
  let events = 0;
  for (let i = 0; i < rounds; ++i) {
    const t0 = process.hrtime.bigint();
    events = run(chunks, full);
    ms = Math.min(ms, Number(process.hrtime.bigint() - t0) / 1e6);
  }
  return { ms, events };
}

for (const size of chunkSizes) {
  const chunks = [];
  for (let at = 0; at < body.length; at += size) chunks.push(body.subarray(at, Math.min(at + size, body.length)));
  const framing = best(chunks, false);
  const full = best(chunks, true);
  console.log(JSON.stringify({ chunk: size, framingMs: framing.ms, fullMs: full.ms, events: full.events }));
}
