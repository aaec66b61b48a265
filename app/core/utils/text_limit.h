#pragma once
// Length limits that never cut inside a character: a surrogate pair, or an emoji with
// its modifiers, is kept whole or dropped whole.
#include <QString>

class QLineEdit;
class QPlainTextEdit;

namespace app {

// How many characters the user sees in `text`.
int visibleLength(const QString &text);
// `text` cut to at most `count` of those characters.
QString leftVisible(const QString &text, int count);

// A character made of more code points than this (a letter under a flood of combining
// marks) counts once for each this many begun, so a limit of n characters also holds
// the text to n times this many code points.
inline constexpr int kCodePointsPerCharacter = 32;
// How much of a limit in characters `text` takes: its characters as the user sees them,
// a very long one counted as above.
int limitLength(const QString &text);

// The longest start of `text` of at most `units` UTF-16 units that ends between two
// characters, for limits counted in units.
QString leftWhole(const QString &text, qsizetype units);
// `text` without surrogates that have lost their other half.
QString withoutLoneSurrogates(const QString &text);

// Hold a field to `count` characters (limitLength) or UTF-16 units, in place of
// QLineEdit::setMaxLength, which counts units and splits pairs. A full field refuses
// what is typed; a paste keeps as much of its start as fits, up to a whole character;
// what the field held stays. A plain text edit must get its limit before anyone else
// listens to its textChanged, so that no listener hears the longer text.
void limitVisibleLength(QLineEdit *field, int count);
void limitVisibleLength(QPlainTextEdit *field, int count);
void limitUnits(QPlainTextEdit *field, int units);

}  // namespace app
