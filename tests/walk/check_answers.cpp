#include "tests/walk/check_answers.h"

#include <QMutex>
#include <QRegularExpression>

#include <chrono>

namespace walk {
namespace {

// Longer than any step's own work on a loaded machine; a stall a user notices.
constexpr qint64 kLongestSilenceMs = 2000;

QMutex warningsLock;
QStringList heardWarnings;  // Qt warnings since the last step's checks
QtMessageHandler formerHandler = nullptr;

void hearMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // A call to the runner's plug-ins: the program runs here without its runner, so every
    // such call is answered "no handler", which the real program never hears.
    // Nor is a machine without a sound server the program's doing (Qt's sound output and the
    // video player's both say they found none), nor one without a desktop's launcher to open
    // a saved file's folder with.
    const bool noRunner = message.contains(QLatin1String("No handler for method"))
                          || message.contains(QLatin1String("pa_context_connect() failed"))
                          || message == QLatin1String("Warning: \"Failed to connect: Connection refused\"")
                          || message.startsWith(QLatin1String("Unable to detect a launcher for"));
    if ((type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) && !noRunner) {
        const QMutexLocker lock(&warningsLock);
        heardWarnings << message;
    }
    if (formerHandler)
        formerHandler(type, context, message);
}

}  // namespace

AnswerCheck::AnswerCheck(Scene &scene, Report &report) : Check(scene, report)
{
    m_beat.setInterval(100);
    QObject::connect(&m_beat, &QTimer::timeout, [this] { m_beatMs = nowMs(); });
}

AnswerCheck::~AnswerCheck()
{
    m_watching = false;
    if (m_watchdog.joinable())
        m_watchdog.join();
}

void AnswerCheck::start()
{
    formerHandler = qInstallMessageHandler(hearMessage);
    m_beatMs = nowMs();
    m_beat.start();
    m_watching = true;
    m_watchdog = std::thread([this] {
        while (m_watching) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const qint64 silence = nowMs() - m_beatMs;
            qint64 longest = m_longestSilence;
            while (silence > longest && !m_longestSilence.compare_exchange_weak(longest, silence)) {
            }
        }
    });
}

void AnswerCheck::forgetHeard()
{
    const QMutexLocker lock(&warningsLock);
    heardWarnings.clear();
}

void AnswerCheck::judgeStart()
{
    m_longestSilence = 0;
    judgeWarnings();
}

void AnswerCheck::judge()
{
    const qint64 silence = m_longestSilence.exchange(0);
    if (silence > kLongestSilenceMs)
        m_report.broke(QStringLiteral("no-answer"), QStringLiteral("the program did not answer for %1 ms").arg(silence));
    judgeWarnings();
}

void AnswerCheck::judgeWarnings()
{
    QStringList warnings;
    {
        const QMutexLocker lock(&warningsLock);
        warnings.swap(heardWarnings);
    }
    for (const QString &warning : warnings) {
        // One report per kind of warning: numbers and addresses vary between its instances.
        QString shape = warning.left(90);
        static const QRegularExpression digits(QStringLiteral("[0-9a-fx]{2,}|[0-9]+"));
        shape.replace(digits, QStringLiteral("#"));
        m_report.broke(QStringLiteral("qt-warning ") + shape, QStringLiteral("Qt warned: ") + warning);
    }
}

}  // namespace walk
