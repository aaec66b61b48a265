#pragma once
// A link in a text (an answer's reference) takes a click where its words show, though no
// widget of its own stands there. A kept walk names it by class "link" and its words.
#include <QPoint>
#include <QString>

#include <optional>

class QWidget;

namespace walk {

inline constexpr char kLinkClass[] = "link";

// Where in global coordinates the link showing `words` lies uncovered under `root`; waits
// up to `waitMs` for it (an answer may still be coming in). None when it never shows.
std::optional<QPoint> linkPoint(QWidget *root, const QString &words, int waitMs);

}  // namespace walk
