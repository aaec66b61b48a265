#pragma once
// Length limits that never cut inside a character: a surrogate pair, or an emoji with
// its modifiers, is kept whole or dropped whole.
#include <QString>

class QLineEdit;

namespace app {

// How many characters the user sees in `text`.
int visibleLength(const QString &text);
// `text` cut to at most `count` of those characters.
QString leftVisible(const QString &text, int count);
// The longest start of `text` of at most `units` UTF-16 units that ends between two
// characters, for limits counted in units.
QString leftWhole(const QString &text, qsizetype units);
// `text` without surrogates that have lost their other half.
QString withoutLoneSurrogates(const QString &text);

// Holds the field to `count` visible characters, cutting what is typed or pasted beyond
// them (in place of QLineEdit::setMaxLength, which counts units and splits pairs).
void limitVisibleLength(QLineEdit *field, int count);

}  // namespace app
