#pragma once

namespace app {

// Lets a call on the stack learn that the object it runs in was deleted under it (a listener
// of one of its signals let go of it). No reference counting: cheaper per call than a QPointer.
class DeletionWatch {
public:
    class Scope {
    public:
        explicit Scope(DeletionWatch &watch) : m_watch(&watch), m_outer(watch.m_innermost) { watch.m_innermost = this; }
        ~Scope()
        {
            if (!m_gone) m_watch->m_innermost = m_outer;
        }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

        bool gone() const { return m_gone; }

    private:
        friend class DeletionWatch;
        DeletionWatch *m_watch;
        Scope *m_outer;
        bool m_gone = false;
    };

    DeletionWatch() = default;
    ~DeletionWatch()
    {
        for (Scope *s = m_innermost; s; s = s->m_outer) s->m_gone = true;
    }
    DeletionWatch(const DeletionWatch &) = delete;
    DeletionWatch &operator=(const DeletionWatch &) = delete;

private:
    Scope *m_innermost = nullptr;
};

}  // namespace app
