#pragma once
// State holders: one current state, published to listeners, closed once.
//
//   Cubit<State>     the plain holder. `state()` is the current state; `emit(s)`
//                    makes s current and signals `changed`, unless s equals the
//                    current state (then nothing happens) or the holder is
//                    closed (then nothing happens either, with a warning: it is
//                    a programming error for a plain holder).
//   BaseCubit<State> (base_cubit.h) the holder of screens that use repositories.
//
// States are value types with a defaulted operator==. The signals live on the
// non-template StateHolder so that views can connect without knowing State.

#include <QObject>

namespace app {

class StateHolder : public QObject {
    Q_OBJECT

public:
    bool isClosed() const { return m_closed; }

    // Marks the holder closed and tells the listeners; a second call does nothing.
    virtual void close();

Q_SIGNALS:
    // The current state was replaced.
    void changed();
    // The holder is done: no more states follow.
    void closed();

protected:
    explicit StateHolder(QObject *parent = nullptr) : QObject(parent) {}

    void markClosed() { m_closed = true; }
    void notifyClosed() { Q_EMIT closed(); }
    void notifyChanged() { Q_EMIT changed(); }
    virtual void emitAfterClose();

private:
    bool m_closed = false;
};

template <typename State>
class Cubit : public StateHolder {
public:
    explicit Cubit(State initialState, QObject *parent = nullptr)
        : StateHolder(parent), m_state(std::move(initialState))
    {
    }

    const State &state() const { return m_state; }

    void emit(State state)
    {
        if (isClosed()) {
            emitAfterClose();
            return;
        }
        if (state == m_state)
            return;
        m_state = std::move(state);
        notifyChanged();
    }

private:
    State m_state;
};

}  // namespace app
