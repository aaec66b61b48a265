#include "app/core/utils/text_limit.h"

#include <QLineEdit>
#include <QTextBoundaryFinder>
#include <QValidator>

#include <algorithm>

namespace app {

namespace {

// Where the first `count` visible characters end, in UTF-16 units.
qsizetype visibleEnd(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int n = 0; n < count; ++n) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text.size();
        end = next;
    }
    return end;
}

class VisibleLengthValidator : public QValidator {
public:
    VisibleLengthValidator(int count, QObject *parent) : QValidator(parent), m_count(std::max(0, count)) {}

    State validate(QString &input, int &position) const override
    {
        if (visibleLength(input) > m_count) {
            input = leftVisible(input, m_count);
            position = std::min<int>(position, int(input.size()));
        }
        return Acceptable;
    }

private:
    int m_count;
};

}  // namespace

int visibleLength(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    while (finder.toNextBoundary() >= 0)
        ++n;
    return n;
}

QString leftVisible(const QString &text, int count) { return text.left(visibleEnd(text, std::max(0, count))); }

QString leftWhole(const QString &text, qsizetype units)
{
    if (text.size() <= units)
        return text;
    if (units <= 0)
        return QString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(units);
    if (!finder.isAtBoundary())
        finder.toPreviousBoundary();
    return text.left(std::max<qsizetype>(0, finder.position()));
}

QString withoutLoneSurrogates(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(c);
            out.append(text.at(++i));
        } else if (!c.isSurrogate()) {
            out.append(c);
        }
    }
    return out;
}

void limitVisibleLength(QLineEdit *field, int count)
{
    // A validator cuts the text before the field takes it, so no listener ever hears
    // the longer text (a cut after the change would reach later listeners second).
    field->setValidator(new VisibleLengthValidator(count, field));
}

}  // namespace app
