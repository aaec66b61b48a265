#pragma once
// Speech to text for the chat inputs: the microphone's PCM goes to the
// service's speech socket, partial and final texts come back.

#include "app/core/lifetime_scope.h"
#include "app/core/services/record/record_service.h"

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QWebSocket;

namespace app {

class SpeechServiceInterface {
public:
    using TextCallback = std::function<void(const QString &)>;
    using VolumeCallback = std::function<void(double)>;

    virtual ~SpeechServiceInterface() = default;

    virtual void setCallbacks(TextCallback onFinalResult, TextCallback onPartialResult) = 0;
    virtual QCoro::Task<bool> initialize() = 0;
    virtual QCoro::Task<> startListening(TextCallback onFinalResult, TextCallback onPartialResult,
                                         VolumeCallback onVolumeChange = {}) = 0;
    virtual QCoro::Task<> stopListening() = 0;
    virtual QCoro::Task<> cancelListening() = 0;
    virtual QCoro::Task<> dispose() = 0;
};

class BaseSpeechService : public SpeechServiceInterface {
public:
    void setCallbacks(TextCallback onFinalResult, TextCallback onPartialResult) override;

    bool isInitialized() const { return isInitialized_; }
    bool isListening() const { return isListening_; }

protected:
    void notifyFinalResult(const QString &text);
    void notifyPartialResult(const QString &text);
    // Asks a fresh recorder whether the microphone may be used.
    static QCoro::Task<bool> checkMicrophonePermission();

    bool isInitialized_ = false;
    bool isListening_ = false;
    TextCallback onFinalResult_;
    TextCallback onPartialResult_;
};

// The pause after opening the socket, and the longest wait for the last final text.
struct SpeechTimings {
    std::chrono::milliseconds connectPause{1000};
    std::chrono::milliseconds finalWait{2000};
};

class SpeechServiceWeb : public QObject, public BaseSpeechService {
    Q_OBJECT
public:
    using TokenReader = std::function<QCoro::Task<std::optional<QString>>()>;
    // Scheme and host of the speech socket, e.g. "wss://host".
    using HostReader = std::function<QString()>;

    using Timings = SpeechTimings;

    // Empty readers take the stored token and the "ws_host" setting.
    explicit SpeechServiceWeb(TokenReader readToken = {}, HostReader host = {}, Timings timings = {});
    ~SpeechServiceWeb() override;

    QCoro::Task<bool> initialize() override;
    QCoro::Task<> startListening(TextCallback onFinalResult, TextCallback onPartialResult,
                                 VolumeCallback onVolumeChange = {}) override;
    QCoro::Task<> stopListening() override;
    QCoro::Task<> cancelListening() override;
    QCoro::Task<> dispose() override;

    QString committedText() const { return committedText_; }
    const Timings &timings() const { return timings_; }

    // The socket address for `token`; it carries the token, so it is never printed.
    static QUrl recognitionUrl(const QString &host, const QString &token);

Q_SIGNALS:
    // A final frame arrived (what stopListening waits for).
    void finalReceived();

private:
    QCoro::Task<> connectSocket();
    QCoro::Task<> startRecording();
    QCoro::Task<> stopRecording();
    void closeSocket();
    void handleFrame(QWebSocket *socket, const QString &message);

    TokenReader readToken_;
    HostReader host_;
    Timings timings_;
    std::unique_ptr<RecordServiceInterface> recorder_;
    QWebSocket *channel_ = nullptr;
    std::shared_ptr<PcmStream> pcmStream_;
    QMetaObject::Connection pcmSubscription_;
    QMetaObject::Connection levelSubscription_;
    QString committedText_;
    VolumeCallback onVolumeChange_;
    bool finalWaitPending_ = false;
    LifetimeScope scope_;  // last: ends first
};

class SpeechServiceFactory {
public:
    // The one speech service, made on first use and kept (also after dispose).
    static SpeechServiceWeb &instance();
};

}  // namespace app
