#pragma once
// Commands defined as source text: the built-in ones, and chemistry written as TeX.

#include <QHash>
#include <QString>

namespace glyphtex {

struct Macro {
    int args = 0;
    QString body;           // #1..#9 stand for the arguments
    bool optional = false;  // the first argument is optional, `fallback` when missing
    QString fallback;
};

// Commands that are shorthands for others (\Set, \bra, \red, ...).
const QHash<QString, Macro> &builtinMacros();

// \ce{...} (or \pu{...} when `units`) as math source; on failure `error` says why.
QString chemistryToTex(const QString &source, bool units, QString &error);

}  // namespace glyphtex
