/*
 * Plays back a script of recognition texts while audio comes in over a web socket. What is sent
 * depends on the number of bytes received, not on their content or timing, so the same length of
 * audio yields the same texts. The sample at the end binds this endpoint to its path with a limit
 * of ten seconds.
 */
#include "samples/voice.h"

#include "samples/samples.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace fakeservice::samples {

QString voicePath()
{
    return QStringLiteral("/api/v2/voice/text");
}

QList<VoiceScriptStep> voiceScript()
{
    const qint64 step = kVoiceBytesPerSecond / 5;
    return {{step, QStringLiteral("partial"), QStringLiteral("你好")},
            {2 * step, QStringLiteral("final"), QStringLiteral("你好")},
            {3 * step, QStringLiteral("partial"), QStringLiteral("世界")},
            {4 * step, QStringLiteral("final"), QStringLiteral("世界")}};
}

WebSocketHandler recognitionEndpoint(QList<VoiceScriptStep> script, qint64 dropAfterBytes)
{
    struct Heard {
        qint64 bytes = 0;
        qsizetype next = 0;
        bool dropped = false;
    };
    // Copies of the handler share this table, so a client's byte count carries over from frame to
    // frame.
    auto clients = std::make_shared<QHash<int, Heard>>();
    return [clients, script, dropAfterBytes](FakeService &fake, const WebSocketFrame &frame) {
        if (!frame.binary)
            return;
        Heard &heard = (*clients)[frame.client];
        if (heard.dropped)
            return;
        heard.bytes += frame.data.size();
        // One large frame can pass several thresholds: 13000 bytes at once send the steps due at
        // 6400 and 12800.
        while (heard.next < script.size() && heard.bytes >= script[heard.next].afterBytes) {
            const VoiceScriptStep &step = script[heard.next++];
            const QJsonObject answer{{QStringLiteral("type"), step.type}, {QStringLiteral("text"), step.text}};
            fake.sendText(frame.path, QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact)),
                          frame.client);
        }
        // Checked after the script, so texts reached by this frame go out before the close.
        if (dropAfterBytes > 0 && heard.bytes >= dropAfterBytes) {
            heard.dropped = true;
            fake.closeWebSockets(frame.path, QWebSocketProtocol::CloseCodeGoingAway, QString(), frame.client);
        }
    };
}

}  // namespace fakeservice::samples

FAKESERVICE_SAMPLES(voice)
{
    // Ten seconds of talk, then the connection drops.
    fake.webSocket(fakeservice::samples::voicePath(),
                   fakeservice::samples::recognitionEndpoint(fakeservice::samples::voiceScript(),
                                                             10 * fakeservice::samples::kVoiceBytesPerSecond));
}
