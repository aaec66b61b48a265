#pragma once
// What the walker does to the window, one step at a time, in a form a fresh process replays:
// the control clicked by what a user sees of it (its kind, its label, which of its like it
// is), with the spot it was at as the fallback; the key pressed; the text pasted.
#include <QJsonObject>
#include <QList>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <random>

namespace walk {

struct Step {
    enum class Kind {
        click,       // a left click on a control of the topmost layer
        clickBelow,  // a left click on a control anywhere in the window, under a layer or not
        key,         // one key or chord, by its X name ("Tab", "shift+Tab", "alt+Left")
        back,        // the mouse's back button
        paste,       // `text` put on the clipboard, then ctrl+v
        tabCycle,    // Tab pressed until the keyboard comes round to where it started
        point,       // a left click on a spot of the window, where no control need be (`at`)
    };
    Kind kind = Kind::key;
    QString key;
    QString text;
    // A clicked control: its class, label, place among the controls with both, its row when
    // it is a row of a list, and where it was in the window. A clicked spot: what was there
    // (`cls`, `label`) and where.
    QString cls;
    QString label;
    int index = 0;
    int row = -1;
    QPoint at;
    // Where on the control: from the centre of its visible part (a pill drawn at the left of
    // a wider row, or the row's blank right).
    QPoint offset;

    QString describe() const;
    QJsonObject toJson() const;
    static Step fromJson(const QJsonObject &json);
};

QByteArray encodeSteps(const QList<Step> &steps);
QList<Step> decodeSteps(const QByteArray &data);

// Numbers from the seed that are the same on every build: mt19937 is fixed by the standard,
// its distributions are not, so the walk draws through these.
class Dice {
public:
    explicit Dice(std::uint32_t seed) : m_engine(seed) {}
    // Uniform in [0, n); 0 when n is 0.
    std::uint32_t below(std::uint32_t n);
    // An index drawn by `weights` (each >= 0, not all 0).
    int weighted(const QList<int> &weights);

private:
    std::mt19937 m_engine;
};

}  // namespace walk
