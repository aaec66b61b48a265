#pragma once
// The network managers every reply comes from, and how the main thread's one ends.

#include <functional>

class QNetworkAccessManager;
class QObject;
class QString;

namespace app {

// This thread's network manager, created on first use and kept until the thread ends.
// The main thread's ends with the application (shutDownNetwork); from then on this is
// nullptr and a request fails with networkClosedText() instead of starting a new one.
QNetworkAccessManager *networkManager();

// Ends the main thread's network in order while the application object still exists:
// new requests are refused, those in flight are aborted (each settles as cancelled),
// the coroutines waiting on them are resumed, then the manager goes and its HTTP thread
// with it. Runs by itself when the application quits or is destroyed; once is enough.
void shutDownNetwork();

QString networkClosedText();

// Called at the start of the shutdown, while `context` lives: a reply whose answer is
// still being read settles through this.
void onNetworkShutdown(QObject *context, std::function<void()> fn);

// Held by a coroutine for as long as it waits on a reply: the shutdown delivers queued
// resumes until no coroutine is left waiting.
class ReplyWait {
public:
    ReplyWait();
    ~ReplyWait();
    ReplyWait(const ReplyWait &) = delete;
    ReplyWait &operator=(const ReplyWait &) = delete;

private:
    bool m_counted;
};

}  // namespace app
