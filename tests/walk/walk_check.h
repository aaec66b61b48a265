#pragma once
// One thing a user relies on, judged after every step (each check in a file of its own).
#include "tests/walk/walk_report.h"
#include "tests/walk/walk_sight.h"
#include "tests/walk/walk_steps.h"

namespace walk {

class Check {
public:
    Check(Scene &scene, Report &report) : m_scene(scene), m_report(report) {}
    virtual ~Check() = default;
    Check(const Check &) = delete;
    Check &operator=(const Check &) = delete;

    // The window opened (again): what was known of the former one goes.
    virtual void opened() {}
    // Before the step acts, and once it has settled.
    virtual void before(const Step &) {}
    virtual void after(const Step &) {}

protected:
    Scene &m_scene;
    Report &m_report;
};

}  // namespace walk
