#include "app/core/utils/text_limit.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QValidator>

#include <algorithm>
#include <optional>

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

// A validator that changes the text makes the field set it anew, which clears the field's
// undo history. So an edit the user makes (typing, an input method, a paste from the keyboard
// or the context menu, a drop) that goes beyond the limit is refused whole, which keeps the
// history, and what fits of it goes in as an edit of its own before the event is over. A
// change the program makes is cut in place, at once: setting a text cleared the history
// anyway.
class VisibleLengthValidator : public QValidator {
public:
    VisibleLengthValidator(int count, QLineEdit *field)
        : QValidator(field), m_field(field), m_count(std::max(0, count)), m_last(field->text())
    {
        field->installEventFilter(this);
    }

    // Every change of the field's text passes here, so the last text seen is the one the
    // field held before this change.
    State validate(QString &input, int &position) const override
    {
        const Excess excess = excessInput(m_last, input, position, m_count, LimitUnit::characters);
        if (excess.length > 0) {
            QString fitted = input;
            fitted.remove(excess.from, excess.length);
            const int fittedCursor = int(cursorAfterCut(position, excess));
            // An edit has left a step to undo; a text set anew, or one an undo brought back
            // (with steps left to redo), has not.
            const bool userEdit = m_delivering || m_menu;
            if (userEdit && !m_applying && m_field->isUndoAvailable() && !m_field->isRedoAvailable()) {
                m_pending = Pending{m_last, fitted, fittedCursor};
                if (!m_applyQueued) {
                    m_applyQueued = true;
                    auto *self = const_cast<VisibleLengthValidator *>(this);
                    QMetaObject::invokeMethod(
                        self,
                        [self] {
                            self->m_applyQueued = false;
                            self->applyPending();
                        },
                        Qt::QueuedConnection);
                }
                return Invalid;
            }
            input = fitted;
            position = fittedCursor;
        }
        m_last = input;
        return Acceptable;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_field || m_delivering)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::Drop: {
            // The field takes the event here, so that what fits of a refused edit goes in
            // before the event is over, ahead of whatever follows.
            applyPending();
            m_delivering = true;
            static_cast<QObject *>(m_field)->event(event);
            m_delivering = false;
            // The context menu stays open after the event: a paste from it is the user's too,
            // and what fits goes in on the next turn of the event loop.
            if (event->type() == QEvent::ContextMenu)
                m_menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            applyPending();
            return true;
        }
        default:
            return false;
        }
    }

private:
    struct Pending {
        QString before;
        QString fitted;
        int cursor = 0;
    };

    // Replaces what changed between the text the refused edit met and what fits of it, as
    // one edit of the field's.
    void applyPending()
    {
        if (!m_pending)
            return;
        const Pending pending = *std::exchange(m_pending, std::nullopt);
        const QString now = m_field->text();
        if (now != pending.before || now == pending.fitted)
            return;  // the field moved on meanwhile
        const QString &target = pending.fitted;
        const qsizetype shorter = std::min(now.size(), target.size());
        qsizetype head = 0;
        while (head < shorter && now.at(head) == target.at(head))
            ++head;
        qsizetype tail = 0;
        while (tail < shorter - head && now.at(now.size() - 1 - tail) == target.at(target.size() - 1 - tail))
            ++tail;
        m_applying = true;
        m_field->setSelection(int(head), int(now.size() - head - tail));
        m_field->insert(target.mid(head, target.size() - head - tail));
        m_field->setCursorPosition(pending.cursor);
        m_applying = false;
    }

    QLineEdit *m_field;
    int m_count;
    mutable QString m_last;
    mutable std::optional<Pending> m_pending;
    mutable bool m_applyQueued = false;
    QPointer<QMenu> m_menu;
    bool m_applying = false;
    bool m_delivering = false;
};

class PlainTextLimit : public QObject {
public:
    PlainTextLimit(QPlainTextEdit *field, int limit, LimitUnit unit)
        : QObject(field), m_field(field), m_limit(std::max(0, limit)), m_unit(unit), m_last(field->toPlainText())
    {
        field->installEventFilter(this);
        connect(field, &QPlainTextEdit::textChanged, this, [this] { hold(); });
        // A text set while the field's signals are blocked reaches only the document.
        connect(field->document(), &QTextDocument::contentsChanged, this, [this] {
            if (m_field->signalsBlocked())
                m_last = m_field->toPlainText();
        });
    }

protected:
    // Typing, a paste from the keyboard or an input method's text of which nothing fits is
    // refused before it goes in: cut afterwards, it would leave a step in the history that
    // undoes nothing.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The type first: a field being destroyed still sends its focus events here.
        const QEvent::Type type = event->type();
        if (watched != m_field || (type != QEvent::KeyPress && type != QEvent::InputMethod) || m_field->isReadOnly())
            return false;
        if (type == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            QString input;
            const bool chord = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
            if (key->matches(QKeySequence::Paste))
                input = QGuiApplication::clipboard()->text();
            else if (chord)
                return false;  // a shortcut (undo, select all), not text
            else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                input = QStringLiteral("\n");
            else if (!key->text().isEmpty() && key->text().front().unicode() >= 0x20 && key->text().front() != QChar(0x7F))
                input = key->text();
            return !input.isEmpty() && nothingFits(input);
        }
        if (type == QEvent::InputMethod) {
            auto *input = static_cast<QInputMethodEvent *>(event);
            // A commit of which nothing fits changes nothing: not even what it was to replace.
            if (!input->commitString().isEmpty()
                && nothingFits(input->commitString(), input->replacementStart(), input->replacementLength()))
                input->setCommitString(QString());
        }
        return false;
    }

private:
    // An input method's commit may replace text around the cursor (a correction): it is
    // measured against what stays once that is gone.
    bool nothingFits(const QString &input, qsizetype replaceFrom = 0, qsizetype replaceLength = 0) const
    {
        const QTextCursor cursor = m_field->textCursor();
        if (cursor.hasSelection())
            return false;  // replacing the selection changes the text, whatever fits
        const QString text = m_field->toPlainText();
        const qsizetype at = std::clamp<qsizetype>(cursor.position() + replaceFrom, 0, text.size());
        const qsizetype end = std::clamp<qsizetype>(at + replaceLength, at, text.size());
        const Excess excess = fitInsertion(text.left(at) + input + text.mid(end), at, at + input.size(), m_limit, m_unit);
        return excess.from == at && excess.length == input.size();
    }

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
