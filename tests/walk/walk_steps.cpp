/*
 * Turns the walk's steps into JSON and back, puts them into words for reports, and draws the
 * random numbers steps are chosen by. One name table serves both directions, so a step read back
 * gets the kind it was written with. Fields that a kind does not use are mostly left out of the
 * JSON, and reading fills them with the defaults of Step. The dice depend on nothing but the seed
 * and the order of the calls.
 */
#include "tests/walk/walk_steps.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace walk {
namespace {

struct KindName {
    Step::Kind kind;
    const char *name;
};
// These names are the stored form of a step: after a rename, steps written earlier no longer
// match. A new kind needs its row here, or it is written with an empty name.
constexpr KindName kKindNames[] = {
    {Step::Kind::click, "click"}, {Step::Kind::clickBelow, "click-below"}, {Step::Kind::key, "key"},
    {Step::Kind::back, "back-button"}, {Step::Kind::paste, "paste"}, {Step::Kind::tabCycle, "tab-cycle"},
    {Step::Kind::point, "point"},
};

QString kindName(Step::Kind kind)
{
    for (const KindName &k : kKindNames) {
        if (k.kind == kind)
            return QString::fromLatin1(k.name);
    }
    return {};
}

}  // namespace

QString Step::describe() const
{
    switch (kind) {
    case Kind::click:
    case Kind::clickBelow: {
        QString what = cls;
        if (!label.isEmpty())
            what += QStringLiteral(" '") + label + u'\'';
        if (row >= 0)
            what += QStringLiteral(" row ") + QString::number(row);
        // Counted from 0 but told from 1, and only from the second like control on: index 1 reads
        // "#2".
        if (index > 0)
            what += QStringLiteral(" #") + QString::number(index + 1);
        return (kind == Kind::click ? QStringLiteral("click ") : QStringLiteral("click beneath the top layer on "))
               + what + (at.isNull() ? QString() : QStringLiteral(" (at %1,%2)").arg(at.x()).arg(at.y()));
    }
    case Kind::key:
        return QStringLiteral("key ") + key;
    case Kind::back:
        return QStringLiteral("mouse back button");
    case Kind::paste:
        return QStringLiteral("paste \"") + text + u'"';
    case Kind::tabCycle:
        return QStringLiteral("Tab round the screen");
    case Kind::point:
        return QStringLiteral("click at %1,%2 (%3 '%4')").arg(at.x()).arg(at.y()).arg(cls, label);
    }
    return {};
}

QJsonObject Step::toJson() const
{
    QJsonObject json{{QStringLiteral("kind"), kindName(kind)}};
    if (!key.isEmpty())
        json[QStringLiteral("key")] = key;
    if (!text.isEmpty())
        json[QStringLiteral("text")] = text;
    if (kind == Kind::click || kind == Kind::clickBelow || kind == Kind::point) {
        json[QStringLiteral("class")] = cls;
        json[QStringLiteral("label")] = label;
        json[QStringLiteral("index")] = index;
        json[QStringLiteral("row")] = row;
        json[QStringLiteral("x")] = at.x();
        json[QStringLiteral("y")] = at.y();
    }
    // Left out when zero, which is also what reading a missing dx or dy gives.
    if (!offset.isNull()) {
        json[QStringLiteral("dx")] = offset.x();
        json[QStringLiteral("dy")] = offset.y();
    }
    return json;
}

Step Step::fromJson(const QJsonObject &json)
{
    Step step;
    const QString kind = json[QStringLiteral("kind")].toString();
    // A name not in the table leaves the default kind, key.
    for (const KindName &k : kKindNames) {
        if (kind == QLatin1String(k.name))
            step.kind = k.kind;
    }
    step.key = json[QStringLiteral("key")].toString();
    step.text = json[QStringLiteral("text")].toString();
    step.cls = json[QStringLiteral("class")].toString();
    step.label = json[QStringLiteral("label")].toString();
    step.index = json[QStringLiteral("index")].toInt();
    // A missing row must read as -1, since 0 is the first row of a list.
    step.row = json[QStringLiteral("row")].toInt(-1);
    step.at = QPoint(json[QStringLiteral("x")].toInt(), json[QStringLiteral("y")].toInt());
    step.offset = QPoint(json[QStringLiteral("dx")].toInt(), json[QStringLiteral("dy")].toInt());
    return step;
}

QByteArray encodeSteps(const QList<Step> &steps)
{
    QJsonArray list;
    for (const Step &step : steps)
        list.append(step.toJson());
    return QJsonDocument(list).toJson(QJsonDocument::Indented);
}

QList<Step> decodeSteps(const QByteArray &data)
{
    QList<Step> steps;
    // Data that does not parse gives an empty array, and so no steps.
    for (const QJsonValue &value : QJsonDocument::fromJson(data).array())
        steps.append(Step::fromJson(value.toObject()));
    return steps;
}

std::uint32_t Dice::below(std::uint32_t n)
{
    if (n == 0)
        return 0;
    // Rejection keeps every value equally likely: the top of the range that does not divide
    // evenly by n is drawn again.
    const std::uint64_t range = std::uint64_t(std::mt19937::max()) + 1;
    // For n = 10 the range 4294967296 leaves 6 over, so the limit is 4294967290 and the six values
    // from there up are redrawn. The range itself needs 64 bits.
    const std::uint64_t limit = range - range % n;
    std::uint64_t value = 0;
    do {
        value = m_engine();
    } while (value >= limit);
    return std::uint32_t(value % n);
}

int Dice::weighted(const QList<int> &weights)
{
    int total = 0;
    for (int w : weights)
        total += w;
    // With weights 5, 0, 3 the roll is 0 to 7: a 6 passes the first (1 left), passes the 0, and
    // falls in the third, index 2. A weight of 0 is never drawn.
    int roll = int(below(std::uint32_t(total)));
    for (int i = 0; i < weights.size(); ++i) {
        if (roll < weights[i])
            return i;
        roll -= weights[i];
    }
    return int(weights.size()) - 1;
}

}  // namespace walk
