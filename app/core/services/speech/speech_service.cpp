/*
 * Streams microphone PCM over a web socket and turns the JSON frames that come back into partial
 * and final texts. startListening runs the whole setup in order: cancel a running session,
 * initialise if needed, open the socket, then start the recorder and subscribe to its streams.
 * handleFrame collects the final texts in committedText_, and stopListening waits for one more of
 * them before closing the socket. Since dispose or destruction can happen at any suspension, the
 * coroutines check their scope_ guard after each wait, and startListening also checks that
 * recorder_ still exists.
 */
#include "app/core/services/speech/speech_service.h"

#include "app/core/config/app_settings.h"
#include "app/core/network/app_exception.h"
#include "app/core/utils/signal_wait.h"
#include "app/core/services/token_service.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QWebSocket>

#include <qcoro/qcorotimer.h>

namespace app {

namespace {

QString permissionDeniedText() { return QStringLiteral("麦克风权限被拒绝，无法使用语音识别"); }
QString recorderFailedText() { return QStringLiteral("录音服务初始化失败"); }
QString notLoggedInText() { return QStringLiteral("用户未登录，请先登录"); }

}  // namespace

void BaseSpeechService::setCallbacks(TextCallback onFinalResult, TextCallback onPartialResult)
{
    onFinalResult_ = std::move(onFinalResult);
    onPartialResult_ = std::move(onPartialResult);
}

// Callbacks may be left empty, and calling an empty std::function would throw, hence the check
// here and in notifyPartialResult.
void BaseSpeechService::notifyFinalResult(const QString &text)
{
    if (onFinalResult_)
        onFinalResult_(text);
}

void BaseSpeechService::notifyPartialResult(const QString &text)
{
    if (onPartialResult_)
        onPartialResult_(text);
}

QCoro::Task<bool> BaseSpeechService::checkMicrophonePermission()
{
    // This recorder serves only the permission question and is destroyed on return; initialize
    // makes the one that is kept.
    const std::unique_ptr<RecordServiceInterface> recorder = RecordServiceFactory::create();
    co_return co_await recorder->requestPermission();
}

SpeechServiceWeb::SpeechServiceWeb(TokenReader readToken, HostReader host, Timings timings)
    : readToken_(std::move(readToken)), host_(std::move(host)), timings_(timings)
{
    // After this both readers are callable, so connectSocket uses them without checking.
    if (!readToken_)
        readToken_ = [] { return TokenService::getToken(); };
    if (!host_)
        host_ = [] { return AppSettings::current().wsHost; };
}

SpeechServiceWeb::~SpeechServiceWeb()
{
    // Ending the scope first makes suspended coroutines see a dead guard before the connections
    // and the socket go away.
    scope_.end();
    QObject::disconnect(pcmSubscription_);
    QObject::disconnect(levelSubscription_);
    closeSocket();
}

QUrl SpeechServiceWeb::recognitionUrl(const QString &host, const QString &token)
{
    // Percent-encoded so that a token holding "&", "+" or "#" stays one value.
    const QByteArray address = host.toUtf8() + "/api/v2/voice/text?token=" + QUrl::toPercentEncoding(token)
        + "&sessionId=1&version=byteDance";
    // The address is already encoded, so it is parsed as it stands: a token "a+b" travels as
    // "a%2Bb".
    return QUrl::fromEncoded(address, QUrl::StrictMode);
}

QCoro::Task<bool> SpeechServiceWeb::initialize()
{
    if (isInitialized_)
        co_return true;
    const auto alive = scope_.guard();
    const bool granted = co_await checkMicrophonePermission();
    if (!alive)
        co_return false;
    if (!granted)
        throw PermissionException(permissionDeniedText());
    recorder_ = RecordServiceFactory::create();
    const bool ready = co_await recorder_->initialize();
    if (!alive)
        co_return false;
    if (!ready)
        throw PermissionException(recorderFailedText());
    // Set only after both the permission and the recorder's own initialisation succeeded, so a
    // call that threw can be repeated from the start.
    isInitialized_ = true;
    co_return true;
}

QCoro::Task<> SpeechServiceWeb::startListening(TextCallback onFinalResult, TextCallback onPartialResult,
                                               VolumeCallback onVolumeChange)
{
    const auto alive = scope_.guard();
    committedText_.clear();
    onVolumeChange_ = std::move(onVolumeChange);
    if (isListening_) {
        // The old session is closed before setCallbacks runs below, so its late frames cannot
        // reach the new text callbacks.
        co_await cancelListening();
        if (!alive)
            co_return;
    }
    if (!isInitialized_) {
        co_await initialize();
        if (!alive)
            co_return;
    }
    setCallbacks(std::move(onFinalResult), std::move(onPartialResult));
    co_await connectSocket();
    if (!alive)
        co_return;
    // Disposed while connecting: the recorder is gone and nobody may listen.
    if (!recorder_) {
        closeSocket();
        co_return;
    }
    co_await startRecording();
    if (!alive)
        co_return;
    if (!recorder_) {
        closeSocket();
        co_return;
    }
    // Set last. The chunk handler in startRecording drops audio until this is true, so nothing is
    // sent for a session that is not fully set up.
    isListening_ = true;
}

QCoro::Task<> SpeechServiceWeb::connectSocket()
{
    const auto alive = scope_.guard();
    try {
        const std::optional<QString> token = co_await readToken_();
        if (!alive)
            co_return;
        if (!token)
            throw AuthException(notLoggedInText());
        // Closes any socket left from before, so that channel_ is the only one in use.
        closeSocket();
        auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        channel_ = socket;
        // Frames of a socket that has been replaced never reach the callbacks.
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString &message) { handleFrame(socket, message); });
        socket->open(recognitionUrl(host_(), *token));
        // open() returns before the handshake is done. The pause, 1000 ms by default, gives it
        // time; chunks recorded while the socket is not connected are dropped, not queued.
        co_await QCoro::sleepFor(timings_.connectPause);
    } catch (...) {
        // With a dead guard the members must not be touched, but the exception still goes to the
        // caller.
        if (alive)
            closeSocket();
        throw;
    }
}

QCoro::Task<> SpeechServiceWeb::startRecording()
{
    const auto alive = scope_.guard();
    try {
        co_await recorder_->startRecordToStream();
    } catch (...) {
        // Without a microphone nothing would ever be heard: the caller shows why.
        if (alive)
            closeSocket();
        throw;
    }
    if (!alive || !recorder_)
        co_return;
    // The old connection is cut first so that chunks are not delivered twice. onData is asked only
    // now because startRecordToStream replaces the stream.
    QObject::disconnect(pcmSubscription_);
    pcmStream_ = recorder_->onData();
    pcmSubscription_ = connect(pcmStream_.get(), &PcmStream::data, this, [this](const QByteArray &chunk) {
        if (channel_ && isListening_ && channel_->state() == QAbstractSocket::ConnectedState)
            channel_->sendBinaryMessage(chunk);
    });
    QObject::disconnect(levelSubscription_);
    levelSubscription_ = connect(recorder_->onAmplitude().get(), &AmplitudeStream::amplitude, this,
                                 [this](const RecordAmplitude &level) {
                                     if (onVolumeChange_)
                                         onVolumeChange_(level.normalized());
                                 });
}

// Callbacks get the whole text so far, not just the new piece. After a final "Hello ", a partial
// "wor" reports "Hello wor" and leaves committedText_ alone; a final "world" then commits and
// reports "Hello world". Frames that are not JSON objects, have no string "text" or carry another
// type are ignored.
void SpeechServiceWeb::handleFrame(QWebSocket *socket, const QString &message)
{
    if (socket != channel_)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
    if (!document.isObject())
        return;
    const QJsonObject frame = document.object();
    const QJsonValue text = frame.value(QLatin1String("text"));
    if (!text.isString())
        return;
    const QString type = frame.value(QLatin1String("type")).toString();
    if (type == QLatin1String("partial")) {
        notifyPartialResult(committedText_ + text.toString());
    } else if (type == QLatin1String("final")) {
        committedText_ += text.toString();
        notifyFinalResult(committedText_);
        // Emitted only while stopListening waits, and after the callback, so the last text is
        // delivered before the socket closes.
        if (finalWaitPending_)
            Q_EMIT finalReceived();
    }
}

// Unsubscribes before stopping, so chunks that arrive while the recorder shuts down are no longer
// sent. The socket is left open for the caller to deal with.
QCoro::Task<> SpeechServiceWeb::stopRecording()
{
    QObject::disconnect(pcmSubscription_);
    QObject::disconnect(levelSubscription_);
    pcmStream_.reset();
    if (!recorder_)
        co_return;
    try {
        co_await recorder_->stopRecord();
    } catch (...) {
        // Stopping what may already have stopped.
    }
}

// The microphone stops first, while the socket stays open for the final text of what was already
// said. That wait is bounded by finalWait, 2000 ms by default, so a silent server cannot hold the
// session open.
QCoro::Task<> SpeechServiceWeb::stopListening()
{
    if (!isListening_)
        co_return;
    const auto alive = scope_.guard();
    co_await stopRecording();
    if (!alive)
        co_return;
    isListening_ = false;
    finalWaitPending_ = true;
    co_await waitForSignal(this, &SpeechServiceWeb::finalReceived, timings_.finalWait);
    if (!alive)
        co_return;
    finalWaitPending_ = false;
    closeSocket();
}

// Unlike stopListening, closes the socket without waiting, so a final text still on its way is
// lost.
QCoro::Task<> SpeechServiceWeb::cancelListening()
{
    if (!isListening_)
        co_return;
    const auto alive = scope_.guard();
    co_await stopRecording();
    if (!alive)
        co_return;
    closeSocket();
    isListening_ = false;
}

QCoro::Task<> SpeechServiceWeb::dispose()
{
    const auto alive = scope_.guard();
    committedText_.clear();
    QObject::disconnect(pcmSubscription_);
    QObject::disconnect(levelSubscription_);
    pcmStream_.reset();
    isInitialized_ = false;
    closeSocket();
    // The next initialisation makes a new recorder.
    if (std::unique_ptr<RecordServiceInterface> recorder = std::move(recorder_)) {
        co_await recorder->dispose();
    }
    Q_UNUSED(alive);
}

void SpeechServiceWeb::closeSocket()
{
    // channel_ is cleared first, so a repeated call finds nothing to do and handleFrame rejects
    // frames of the old socket.
    QWebSocket *socket = std::exchange(channel_, nullptr);
    if (!socket)
        return;
    // Cut off before close(), so closing sends no more signals to this object. deleteLater leaves
    // the socket valid when this runs inside one of its own signals.
    socket->disconnect(this);
    socket->close();
    socket->deleteLater();
}

SpeechServiceWeb &SpeechServiceFactory::instance()
{
    // Kept for the whole run, like the chat inputs that use it.
    static SpeechServiceWeb *service = new SpeechServiceWeb();
    return *service;
}

}  // namespace app
