#pragma once
#include <QObject>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

namespace app {

// Runs a piece of asynchronous work once. Every caller of run(), while the
// work is pending or after it finished, waits for that one run and shares its
// outcome, a failure included.
class SharedOnce : public QObject {
    Q_OBJECT

public:
    using Work = std::function<QCoro::Task<>()>;

    QCoro::Task<> run(Work work);
    bool isDone() const { return m_stage == Stage::Done; }

Q_SIGNALS:
    void finished();

private:
    QCoro::Task<> execute(Work work);

    enum class Stage { Idle, Running, Done };
    Stage m_stage = Stage::Idle;
    std::exception_ptr m_error;
};

}  // namespace app
