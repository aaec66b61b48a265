/*
 * Finds the screen point of a link inside a QTextEdit by its exact words. linkPoint() has
 * shownLink() tried under waitFor() and returns the point it found, or none.
 */
#include "tests/walk/walk_links.h"

#include "tests/walk/walk_sight.h"

#include "tests/walk/walk_turns.h"
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

namespace walk {
namespace {

std::optional<QPoint> shownLink(QWidget *root, const QString &words)
{
    for (QTextEdit *text : root->findChildren<QTextEdit *>()) {
        if (!text->isVisible() || !(text->textInteractionFlags() & Qt::LinksAccessibleByMouse))
            continue;
        for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (!fragment.charFormat().isAnchor() || fragment.text() != words)
                    continue;
                QTextCursor cursor(text->document());
                // Aims at the middle of the words: a link of 10 characters at position 40 gives
                // position 45.
                cursor.setPosition(fragment.position() + fragment.length() / 2);
                const QPoint local = text->cursorRect(cursor).center();
                QWidget *viewport = text->viewport();
                if (!inView(viewport).contains(local))
                    continue;
                QWidget *window = viewport->window();
                // childAt() gives the topmost child at the point, so a link covered by another
                // widget is passed over and the search goes on to the next match.
                const QWidget *hit = window->childAt(viewport->mapTo(window, local));
                if (hit == viewport || viewport->isAncestorOf(hit))
                    return viewport->mapToGlobal(local);
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<QPoint> linkPoint(QWidget *root, const QString &words, int waitMs)
{
    std::optional<QPoint> at;
    (void)waitFor([&] { return (at = shownLink(root, words)).has_value(); }, waitMs);
    return at;
}

}  // namespace walk
