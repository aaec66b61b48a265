#include "app/core/utils/text_limit.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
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

// How much of a limit the character text[from, to) takes.
int characterWeight(const QString &text, qsizetype from, qsizetype to)
{
    qsizetype codePoints = 0;
    for (qsizetype i = from; i < to; ++i) {
        if (!(text.at(i).isLowSurrogate() && i > from && text.at(i - 1).isHighSurrogate()))
            ++codePoints;
    }
    return int(std::max<qsizetype>(1, (codePoints + kCodePointsPerCharacter - 1) / kCodePointsPerCharacter));
}

enum class LimitUnit { characters, units };

// How much of a limit start + middle + finish takes.
qsizetype measured(QStringView start, QStringView middle, QStringView finish, LimitUnit unit)
{
    if (unit == LimitUnit::units)
        return start.size() + middle.size() + finish.size();
    return limitLength(start % middle % finish);
}

struct Excess {
    qsizetype from = 0;
    qsizetype length = 0;
};

// What of `after` a field that holds `limit` drops, when `after` came from inserting
// after[head, end) into what the field held: what was there stays, and of what came in
// only as much of its start as fits, up to a whole character.
Excess fitInsertion(const QString &after, qsizetype head, qsizetype end, int limit, LimitUnit unit)
{
    const QStringView text(after);
    if (measured(text, {}, {}, unit) <= limit)
        return {};
    // Never between the halves of a pair.
    if (head > 0 && head < after.size() && after.at(head - 1).isHighSurrogate() && after.at(head).isLowSurrogate())
        --head;
    if (end > head && end < after.size() && after.at(end - 1).isHighSurrogate() && after.at(end).isLowSurrogate())
        ++end;
    // What was there already goes beyond the limit (a limit set on a longer text): of all
    // of it, only its start stays.
    if (measured(text.left(head), {}, text.mid(end), unit) > limit) {
        head = 0;
        end = after.size();
    }
    const QStringView start = text.left(head);
    const QStringView inserted = text.mid(head, end - head);
    const QStringView finish = text.mid(end);
    // Characters may join their neighbours: each longer start is measured in place. The
    // walk ends at the limit, however long the paste.
    qsizetype kept = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, inserted.toString());
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        if (measured(start, inserted.left(next), finish, unit) > limit)
            break;
        kept = next;
    }
    return {head + kept, inserted.size() - kept};
}

// As fitInsertion, when the field's text went from `before` to `after` with the cursor now
// at `cursor`.
Excess excessInput(const QString &before, const QString &after, qsizetype cursor, int limit, LimitUnit unit)
{
    // Typing and pasting end at the cursor, before the rest of what was there; any other
    // change (a whole new text) is told by what the two texts share at their ends.
    const QStringView rest = QStringView(after).mid(std::clamp<qsizetype>(cursor, 0, after.size()));
    const bool atCursor = cursor >= 0 && cursor <= after.size() && rest.size() <= before.size()
        && QStringView(before).right(rest.size()) == rest;
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype head = 0;
    qsizetype tail = atCursor ? rest.size() : 0;
    while (head < shorter - tail && before.at(head) == after.at(head))
        ++head;
    if (!atCursor) {
        while (tail < shorter - head && before.at(before.size() - 1 - tail) == after.at(after.size() - 1 - tail))
            ++tail;
    }
    return fitInsertion(after, head, after.size() - tail, limit, unit);
}

qsizetype cursorAfterCut(qsizetype cursor, const Excess &excess)
{
    if (cursor >= excess.from + excess.length)
        return cursor - excess.length;
    return std::min(cursor, excess.from);
}

class VisibleLengthValidator : public QValidator {
public:
    VisibleLengthValidator(int count, QLineEdit *field)
        : QValidator(field), m_count(std::max(0, count)), m_last(field->text())
    {
    }

    // Every change of the field's text passes here, so the last text seen is the one the
    // field held before this change.
    State validate(QString &input, int &position) const override
    {
        const Excess excess = excessInput(m_last, input, position, m_count, LimitUnit::characters);
        if (excess.length > 0) {
            input.remove(excess.from, excess.length);
            position = int(cursorAfterCut(position, excess));
        }
        m_last = input;
        return Acceptable;
    }

private:
    int m_count;
    mutable QString m_last;
};

class PlainTextLimit : public QObject {
public:
    PlainTextLimit(QPlainTextEdit *field, int limit, LimitUnit unit)
        : QObject(field), m_field(field), m_limit(std::max(0, limit)), m_unit(unit), m_last(field->toPlainText())
    {
        connect(field, &QPlainTextEdit::textChanged, this, [this] { hold(); });
        // A text set while the field's signals are blocked reaches only the document.
        connect(field->document(), &QTextDocument::contentsChanged, this, [this] {
            if (m_field->signalsBlocked())
                m_last = m_field->toPlainText();
        });
    }

private:
    void hold()
    {
        const QString text = m_field->toPlainText();
        const Excess excess = excessInput(m_last, text, m_field->textCursor().position(), m_limit, m_unit);
        if (excess.length > 0) {
            // One step with the input for undo; the listeners after this one hear only the
            // text that stays.
            const QSignalBlocker quiet(m_field);
            QTextCursor cut(m_field->document());
            cut.setPosition(int(excess.from));
            cut.setPosition(int(excess.from + excess.length), QTextCursor::KeepAnchor);
            cut.joinPreviousEditBlock();
            cut.removeSelectedText();
            cut.endEditBlock();
        }
        m_last = m_field->toPlainText();
    }

    QPlainTextEdit *m_field;
    int m_limit;
    LimitUnit m_unit;
    QString m_last;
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

int limitLength(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    int n = 0;
    for (qsizetype next = finder.toNextBoundary(); next >= 0; next = finder.toNextBoundary()) {
        n += characterWeight(text, from, next);
        from = next;
    }
    return n;
}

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

void limitVisibleLength(QPlainTextEdit *field, int count) { new PlainTextLimit(field, count, LimitUnit::characters); }

void limitUnits(QPlainTextEdit *field, int units) { new PlainTextLimit(field, units, LimitUnit::units); }

}  // namespace app
