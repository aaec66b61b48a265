#include "app/core/network/network_manager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QThreadPool>

#include <utility>

namespace app {

namespace {

struct MainNetwork {
    QNetworkAccessManager *manager = nullptr;
    bool ended = false;  // from the start of the shutdown on, for good
    int waiting = 0;  // coroutines suspended on one of its replies
    // Deleted when the shutdown begins; what hangs on its `destroyed` hears of it.
    QObject *notice = nullptr;
};

MainNetwork &mainNetwork()
{
    static MainNetwork network;
    return network;
}

bool onMainThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return !application || application->thread() == QThread::currentThread();
}

// Waits for the work handed to the thread pool (a history being read) and delivers its
// results, so no coroutine is left waiting on one; again while what was resumed hands on more.
void finishBackgroundWork()
{
    QThreadPool *pool = QThreadPool::globalInstance();
    for (int round = 0; round < 100; ++round) {
        pool->waitForDone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::FutureCallOut);
        if (pool->activeThreadCount() == 0)
            break;
    }
}

}  // namespace

QNetworkAccessManager *networkManager()
{
    thread_local QNetworkAccessManager *threadManager = nullptr;
    if (!onMainThread()) {
        if (!threadManager) {
            threadManager = new QNetworkAccessManager;
            QNetworkAccessManager **slot = &threadManager;
            QObject::connect(QThread::currentThread(), &QThread::finished, threadManager,
                             [slot]() { delete std::exchange(*slot, nullptr); }, Qt::DirectConnection);
        }
        return threadManager;
    }
    MainNetwork &network = mainNetwork();
    if (network.ended)
        return nullptr;
    if (!network.manager) {
        network.manager = new QNetworkAccessManager;
        network.notice = new QObject(network.manager);
        // Test programs end without a quit: the post routine is the path they take.
        qAddPostRoutine(shutDownNetwork);
        if (const QCoreApplication *application = QCoreApplication::instance())
            QObject::connect(application, &QCoreApplication::aboutToQuit, &shutDownNetwork);
    }
    return network.manager;
}

void shutDownNetwork()
{
    MainNetwork &network = mainNetwork();
    if (network.ended)
        return;
    network.ended = true;
    if (QNetworkAccessManager *manager = network.manager) {
        delete std::exchange(network.notice, nullptr);
        QList<QPointer<QNetworkReply>> replies;
        for (QNetworkReply *reply : manager->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly))
            replies.append(reply);
        for (const QPointer<QNetworkReply> &reply : replies) {
            if (reply && !reply->isFinished())
                reply->abort();
        }
        // Resumes are queued on the manager (transport) or on the reply (signal awaiters);
        // a resumed coroutine may give up its reply, never start another.
        for (int round = 0; network.waiting > 0 && round < 100; ++round) {
            QCoreApplication::sendPostedEvents(manager, QEvent::MetaCall);
            for (const QPointer<QNetworkReply> &reply : replies) {
                if (reply)
                    QCoreApplication::sendPostedEvents(reply, QEvent::MetaCall);
            }
        }
        if (network.waiting > 0)
            qWarning("network shut down with %d requests still waiting", network.waiting);
        delete manager;
        network.manager = nullptr;
    }
    finishBackgroundWork();
}

QString networkClosedText()
{
    return QStringLiteral("the application is closing");
}

void onNetworkShutdown(QObject *context, std::function<void()> fn)
{
    MainNetwork &network = mainNetwork();
    if (network.notice && onMainThread())
        QObject::connect(network.notice, &QObject::destroyed, context, [fn = std::move(fn)]() { fn(); });
}

ReplyWait::ReplyWait() : m_counted(onMainThread())
{
    if (m_counted)
        ++mainNetwork().waiting;
}

ReplyWait::~ReplyWait()
{
    if (m_counted)
        --mainNetwork().waiting;
}

}  // namespace app
