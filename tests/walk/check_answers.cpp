#include "tests/walk/check_answers.h"

#include <QMutex>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace walk {
namespace {

// The heartbeat: the window's thread answers it between its other events.
constexpr int kBeatMs = 100;
// The program's own work on the window's thread at a stretch, on a core: a stall a user
// feels, above the longest a step needs (Qt's file chooser opening: up to about 300 ms,
// with the machine quiet or busy). Time queued for a core is the machine's load, not the
// program's work.
constexpr qint64 kLongestWorkMs = 400;
// Time the thread is off a core and not queued for one (it waits for a lock, a disk, another
// process), beyond the beat's own pause: a wait a user takes for a hang.
constexpr qint64 kLongestWaitMs = 2000;
constexpr qint64 kNsPerMs = 1000000;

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

void AnswerCheck::start()
{
    formerHandler = qInstallMessageHandler(hearMessage);
    m_silenceFrom = windowThreadTimes();
    m_beat.setInterval(kBeatMs);
    QObject::connect(&m_beat, &QTimer::timeout, [this] {
        const WalkersCode walkers;
        endSilence(windowThreadTimes());
    });
    m_beat.start();
}

void AnswerCheck::endSilence(const ThreadTimes &at)
{
    // The walk's own work on the thread (its steps, judgements and pictures) is no silence
    // of the program's.
    const ThreadTimes own = takeWalksOwnTime();
    const ThreadTimes silence = at - m_silenceFrom - own;
    m_silenceFrom = at;
    const Silence s{silence.wall / kNsPerMs, silence.run / kNsPerMs, silence.queued / kNsPerMs,
                    std::max<qint64>(0, (silence.wall - silence.run - silence.queued) / kNsPerMs - kBeatMs)};
    if (s.work > m_longestWork.work) {
        m_longestWork = s;
        m_longestWorkStep = m_report.step;
    }
    if (s.waited > m_longestWait.waited) {
        m_longestWait = s;
        m_longestWaitStep = m_report.step;
    }
    if ((s.work > kLongestWorkMs && s.work > m_worst.work) || (s.waited > kLongestWaitMs && s.waited > m_worst.waited))
        m_worst = s;
}

void AnswerCheck::forgetHeard()
{
    const QMutexLocker lock(&warningsLock);
    heardWarnings.clear();
}

void AnswerCheck::judgeStart()
{
    m_silenceFrom = windowThreadTimes();
    (void)takeWalksOwnTime();
    m_worst = {};
    judgeWarnings();
}

void AnswerCheck::judge()
{
    // The silence under way when the program's last turn ended is judged with the step.
    if (const ThreadTimes ended = programTurnEnded(); ended.wall > m_silenceFrom.wall)
        endSilence(ended);
    const Silence s = std::exchange(m_worst, Silence());
    if (s.wall > 0)
        m_report.broke(QStringLiteral("no-answer"),
                       QStringLiteral("the program did not answer for %1 ms: its window's thread worked %2 ms on a core "
                                      "(%3 ms at most), waited %4 ms for something (%5 ms at most) and %6 ms for a core")
                           .arg(s.wall)
                           .arg(s.work)
                           .arg(kLongestWorkMs)
                           .arg(s.waited)
                           .arg(kLongestWaitMs)
                           .arg(s.queued));
    judgeWarnings();
}

QString AnswerCheck::longest() const
{
    return QStringLiteral("the window's thread worked at most %1 ms at a stretch (step %2, in %3 ms of silence) and waited "
                          "at most %4 ms for something (step %5)")
        .arg(m_longestWork.work)
        .arg(m_longestWorkStep)
        .arg(m_longestWork.wall)
        .arg(m_longestWait.waited)
        .arg(m_longestWaitStep);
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
