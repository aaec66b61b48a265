// The sample clips (HEAD and GET) for the decoration's time marks.
#include "samples/clips.h"
#include "samples/samples.h"

#include <QtEndian>

#include <algorithm>

namespace fakeservice::samples::clips {

namespace {

// These values depend on each other. Eight frames times the 8-pixel bar span the 64-pixel width
// exactly, and a row of 64 * 3 = 192 bytes is a multiple of 4, so frames need no row padding.
constexpr int kClipWidth = 64;
constexpr int kClipHeight = 48;
constexpr int kClipFrames = 8;
constexpr int kClipFps = 8;

// Fixes the byte order, so the output is the same on a big-endian host.
void putLe32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void putLe16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

// Wraps data as a RIFF chunk: four id characters, size, data. The size leaves out the pad byte
// that keeps the next chunk on an even offset, so 3 bytes of data record size 3 but take 12 bytes
// in all.
QByteArray clipChunk(const char *id, const QByteArray &data)
{
    QByteArray out(id, 4);
    putLe32(out, quint32(data.size()));
    out += data;
    if (data.size() % 2)
        out.append('\0');
    return out;
}

// The list type is part of the data, so the recorded size includes its 4 bytes.
QByteArray clipList(const char *type, const QByteArray &data)
{
    return clipChunk("LIST", QByteArray(type, 4) + data);
}

// One bottom-up BGR frame: a colour that turns with the frame, a white bar that moves.
QByteArray clipFrame(int index)
{
    QByteArray frame;
    frame.reserve(kClipWidth * kClipHeight * 3);
    for (int y = 0; y < kClipHeight; ++y) {
        for (int x = 0; x < kClipWidth; ++x) {
            // Frame 2 has its bar at x 16 to 23. The other pixels' channels stay within 0 to 255
            // for indexes up to 7 and rows up to 47.
            const bool bar = x / 8 == index;
            frame.append(char(bar ? 255 : 40 + index * 25));
            frame.append(char(bar ? 255 : 200 - index * 20));
            frame.append(char(bar ? 255 : 90 + y * 3));
        }
    }
    return frame;
}

}  // namespace

QByteArray sampleClip()
{
    // Built on the first call only; later calls share the same bytes.
    static const QByteArray clip = []() -> QByteArray {
        const quint32 frameBytes = kClipWidth * kClipHeight * 3;
        QByteArray avih;
        // The main AVI header, 14 fields: 1000000 / 8 = 125000 microseconds per frame, and 0x10
        // announces the idx1 index written at the end.
        for (quint32 v : {quint32(1000000 / kClipFps), frameBytes * kClipFps, 0u, 0x10u, quint32(kClipFrames), 0u, 1u,
                          frameBytes, quint32(kClipWidth), quint32(kClipHeight), 0u, 0u, 0u, 0u})
            putLe32(avih, v);
        QByteArray strh("vidsDIB ", 8);
        putLe32(strh, 0);            // flags
        putLe16(strh, 0);            // priority
        putLe16(strh, 0);            // language
        // Scale 1 and rate 8 give 8 frames per second, and the length of 8 frames makes the clip
        // one second long.
        for (quint32 v : {0u, 1u, quint32(kClipFps), 0u, quint32(kClipFrames), frameBytes, 0xFFFFFFFFu, 0u})
            putLe32(strh, v);
        for (quint16 v : {quint16(0), quint16(0), quint16(kClipWidth), quint16(kClipHeight)})
            putLe16(strh, v);
        QByteArray strf;
        putLe32(strf, 40);
        putLe32(strf, kClipWidth);
        // A positive height means rows are stored bottom-up.
        putLe32(strf, kClipHeight);
        putLe16(strf, 1);
        putLe16(strf, 24);
        for (quint32 v : {0u, frameBytes, 0u, 0u, 0u, 0u})
            putLe32(strf, v);
        const QByteArray hdrl = clipList("hdrl", clipChunk("avih", avih)
                                                     + clipList("strl", clipChunk("strh", strh) + clipChunk("strf", strf)));
        QByteArray movi;
        QByteArray index;
        for (int i = 0; i < kClipFrames; ++i) {
            index.append("00db", 4);
            putLe32(index, 0x10);
            // Offsets count from the movi list type, hence the 4, and must be taken before the
            // frame is appended. The first is 4, the second 4 + 8 + 9216 = 9228.
            putLe32(index, quint32(4 + movi.size()));
            putLe32(index, frameBytes);
            movi += clipChunk("00db", clipFrame(i));
        }
        const QByteArray body = QByteArray("AVI ", 4) + hdrl + clipList("movi", movi) + clipChunk("idx1", index);
        QByteArray riff("RIFF", 4);
        // Excludes the 8 bytes of the RIFF id and this size field.
        putLe32(riff, quint32(body.size()));
        return riff + body;
    }();
    return clip;
}

QByteArray samplePicture(int width, int height, int seed)
{
    // BMP rows are padded to a multiple of 4 bytes: width 5 needs 15 and takes 16.
    const int rowBytes = (width * 3 + 3) & ~3;
    QByteArray pixels;
    pixels.reserve(rowBytes * height);
    // Starts at the bottom row because the height in the header is positive.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            // Runs from 0 at the top left to 255 at the bottom right; the max keeps a one-pixel
            // side from dividing by zero.
            const int t = (x * 255 / std::max(1, width - 1) + y * 255 / std::max(1, height - 1)) / 2;
            // Seed shifts blue and green but not red, and min stops bright values from wrapping
            // round to dark ones.
            pixels.append(char(std::min(255, 120 + t / 2 + seed * 20)));
            pixels.append(char(std::min(255, 90 + t / 3 + seed * 35)));
            pixels.append(char(std::min(255, 200 - t / 3)));
        }
        pixels.append(QByteArray(rowBytes - width * 3, '\0'));
    }
    QByteArray bmp("BM", 2);
    // Total file size, then the offset of the pixels after both headers: 54. A 120 by 160 picture
    // has 57600 pixel bytes and a size of 57654.
    putLe32(bmp, quint32(14 + 40 + pixels.size()));
    putLe32(bmp, 0);
    putLe32(bmp, 14 + 40);
    putLe32(bmp, 40);
    putLe32(bmp, quint32(width));
    putLe32(bmp, quint32(height));
    putLe16(bmp, 1);
    putLe16(bmp, 24);
    for (quint32 v : {0u, quint32(pixels.size()), 2835u, 2835u, 0u, 0u})
        putLe32(bmp, v);
    return bmp + pixels;
}

}  // namespace fakeservice::samples::clips

FAKESERVICE_SAMPLES(clips)
{
    using fakeservice::Request;
    using fakeservice::Response;
    namespace clips = fakeservice::samples::clips;
    fake.route("GET", clips::clipPath(), [](const Request &) {
        return Response::text(clips::sampleClip(), 200, "video/x-msvideo");
    });
    fake.route("GET", clips::picturePath(), [](const Request &) {
        return Response::text(clips::samplePicture(120, 160, 1), 200, "image/bmp");
    });
    // Another shape and seed than the picture above, so the two can be told apart on screen.
    fake.route("GET", clips::posterPath(), [](const Request &) {
        return Response::text(clips::samplePicture(320, 180, 3), 200, "image/bmp");
    });
    Response stalled;
    stalled.stall = true;
    fake.route("GET", clips::stalledClipPath(), stalled);
}
