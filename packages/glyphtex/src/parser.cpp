// TeX math source to a math list. Anything not understood is an error: a formula is
// either typeset whole or not at all.

#include "macros.h"
#include "node.h"
#include "symbols.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace glyphtex {

namespace {

constexpr int kMaxDepth = 120;  // nesting beyond this is refused rather than overflowing the stack
// Macros expand by rewriting the source: a recursive definition stops at these.
constexpr int kMaxExpansions = 1000;
// Growth allowed on top of the source's own length: a formula of 50 characters may expand to 20050
// before it is refused.
constexpr int kMaxExpandedSize = 20000;
// Lengths beyond this many em are typing errors or attacks, never layout.
constexpr double kMaxLengthEm = 1000;

// What ended a list. The terminator has already been read when one of these is returned, so the
// caller that opened the construct only compares it with the one it expects and reports any other
// through stopMessage(). End means the source ran out.
enum class Stop { End, Brace, Bracket, Right, Middle, EndEnv, Amp, Newline };

// Thrown by Parser::fail() from any depth and caught in parseFormula(), so the functions between
// them need no error returns.
struct Failure {
    QString message;
};

NodePtr makeNode(Node::Kind kind, AtomClass cls = AtomClass::Ord)
{
    auto n = std::make_unique<Node>();
    n->kind = kind;
    n->cls = cls;
    return n;
}

bool isLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// How an environment is set up, filled by envLayout() and copied into the Array node by
// parseEnvironment(). The defaults describe a plain matrix: cells in text style, columns 1 em
// apart, no delimiters. `left` and `right` are used only when noDelims is false.
struct EnvLayout {
    uint left = 0, right = 0;
    QString align;
    int style = 1;
    qreal colGap = 1.0, rowGap = 0;
    bool pairs = false, takesColumns = false, noDelims = true;
};

// Returns false for a name it does not know and leaves `s` at its defaults. Only names ending in
// matrix* lose their star here, so pmatrix* is handled as pmatrix; align* and the other starred
// names are listed in full below.
bool envLayout(const QString &envName, EnvLayout &s)
{
    // matrix* and its kin take their column alignment as an option.
    const QString name = envName.endsWith(u"matrix*") ? envName.chopped(1) : envName;
    auto matrix = [&](uint l, uint r) {
        s.left = l;
        s.right = r;
        // A left delimiter of 0 means none: the array then goes into the list bare, without a
        // LeftRight node around it.
        s.noDelims = l == 0;
        return true;
    };
    if (name == u"matrix")
        return matrix(0, 0);
    if (name == u"pmatrix")
        return matrix('(', ')');
    if (name == u"bmatrix")
        return matrix('[', ']');
    if (name == u"Bmatrix")
        return matrix('{', '}');
    if (name == u"vmatrix")
        return matrix('|', '|');
    if (name == u"Vmatrix")
        return matrix(0x2016, 0x2016);
    if (name == u"smallmatrix") {
        s.style = 2;
        s.colGap = 0.5;
        return true;
    }
    if (name == u"cases" || name == u"dcases") {
        s.left = '{';
        // '.' is TeX's empty delimiter. The LeftRight node needs both sides, so the open side is
        // given this one.
        s.right = '.';
        s.noDelims = false;
        s.align = QStringLiteral("ll");
        s.style = name == u"dcases" ? 0 : 1;
        s.rowGap = 0.1;
        return true;
    }
    if (name == u"rcases" || name == u"drcases") {
        s.style = name == u"drcases" ? 0 : 1;
        s.left = '.';
        s.right = '}';
        s.noDelims = false;
        s.align = QStringLiteral("ll");
        s.rowGap = 0.1;
        return true;
    }
    if (name == u"aligned" || name == u"align" || name == u"align*" || name == u"split"
        || name == u"alignat" || name == u"alignat*" || name == u"alignedat" || name == u"eqnarray"
        || name == u"eqnarray*" || name == u"flalign" || name == u"flalign*") {
        // `align` stays empty: the number of columns is not known before the rows are read, and
        // `pairs` tells the layout to alternate right and left.
        s.pairs = true;
        s.style = 0;
        s.colGap = 0;
        s.rowGap = 0.3;
        return true;
    }
    if (name == u"gathered" || name == u"gather" || name == u"gather*" || name == u"multline"
        || name == u"multline*" || name == u"equation" || name == u"equation*") {
        s.style = 0;
        s.rowGap = 0.3;
        s.align = QStringLiteral("c");
        return true;
    }
    if (name == u"array" || name == u"subarray" || name == u"darray") {
        // `align` is filled later by parseEnvironment() from the column format, such as {l|cr},
        // that must follow the environment's name.
        s.takesColumns = true;
        s.style = name == u"subarray" ? 2 : name == u"darray" ? 0 : 1;
        s.colGap = name == u"subarray" ? 0 : 1.0;
        return true;
    }
    return false;
}

// Definitions made inside one formula (\def, \newcommand); they end with it.
struct MacroTable {
    // Entries here win over the built-in commands, because parseItem() looks in this table before
    // it reads a command.
    QHash<QString, Macro> defined;
    // One total for the whole formula: parseInner() passes on a pointer to this table, so
    // expansions in nested pieces count as well.
    int expansions = 0;
};

// A recursive-descent parser over one string with one cursor, `pos`. parseList() calls parseItem()
// until a terminator turns up; parseItem() deals with characters and sends commands to
// parseCommand(), which leaves the names it does not know to parseMoreCommands(). A macro call is
// replaced in `text` itself and `pos` goes back to its start, so an index or length taken before
// an item was parsed may no longer fit afterwards. Errors leave by exception, and no state is
// restored on that way out.
class Parser {
public:
    explicit Parser(const QString &src) : text(src), sizeLimit(int(src.size()) + kMaxExpandedSize) {}

    void parseTop(ParsedFormula &out)
    {
        // Only the parser of the whole formula gets a place for a tag. Nested parsers keep the
        // null pointer, which is how \tag inside them is recognised as misplaced.
        tag = &out;
        Stop stop = parseList(out.list, false, false);
        if (stop == Stop::Newline) {
            // Line breaks in a display formula: its lines centred under each other.
            auto lines = makeNode(Node::Kind::Array);
            lines->align = QStringLiteral("c");
            // -1 keeps the style the formula is set in, where 0 to 3 would force one.
            lines->arrayStyle = -1;
            lines->colGapEm = 0;
            lines->rowGapEm = 0.3;
            std::vector<MathList> row;
            row.push_back(std::move(out.list));
            lines->rows.push_back(std::move(row));
            while (stop == Stop::Newline) {
                QString ignored;
                // The extra spacing in \\[2pt] is read so that it is not typeset, then dropped.
                readOptional(ignored);
                MathList line;
                stop = parseList(line, false, false);
                if (line.empty() && stop == Stop::End)
                    break;
                row.clear();
                row.push_back(std::move(line));
                lines->rows.push_back(std::move(row));
            }
            out.list.clear();
            out.list.push_back(std::move(lines));
        }
        // Only the end of the source is a proper finish here. For `x}` the list stops with
        // Stop::Brace and the message is "unbalanced }".
        if (stop != Stop::End)
            fail(stopMessage(stop));
    }

private:
    QString text;           // shared with the caller's string until a macro rewrites it
    // Refers to this object's own `text`. A copied Parser would go on reading the source of the
    // one it was copied from, so do not copy one.
    const QString &s = text;  // read through a const view, so reading never detaches
    int sizeLimit;            // how long macros may make the source
    // Index of the next unread UTF-16 unit. It is always an index into the present `text`, which
    // expand() may rewrite.
    int pos = 0;
    MacroTable ownMacros;
    MacroTable *macros = &ownMacros;
    int depth = 0;
    // The letter style in force. Letters are mapped when they are read, so a change affects what
    // follows. Whoever opens a group saves the value and puts it back at the end, which is what
    // limits \bf to its group.
    Alphabet alphabet = Alphabet::Default;
    ParsedFormula *tag = nullptr;

    // Never returns, so functions with a result may end in a call to it.
    [[noreturn]] void fail(const QString &m) { throw Failure{m}; }

    static QString stopMessage(Stop stop)
    {
        switch (stop) {
        case Stop::Brace: return QStringLiteral("unbalanced }");
        case Stop::Bracket: return QStringLiteral("unexpected ]");
        case Stop::Right: return QStringLiteral("\\right without \\left");
        case Stop::Middle: return QStringLiteral("\\middle outside \\left ... \\right");
        case Stop::EndEnv: return QStringLiteral("\\end without \\begin");
        case Stop::Amp: return QStringLiteral("& outside an environment");
        case Stop::Newline: return QStringLiteral("\\\\ outside an environment");
        case Stop::End: return QStringLiteral("unexpected end of formula");
        }
        return {};
    }

    bool atEnd() const { return pos >= s.size(); }
    void skipSpace()
    {
        while (pos < s.size() && s[pos].isSpace())
            ++pos;
    }
    // The caller must have checked atEnd(). A surrogate pair is joined into one code point; half a
    // pair on its own is returned as it stands.
    uint readCodepoint()
    {
        const QChar c = s[pos++];
        if (c.isHighSurrogate() && pos < s.size() && s[pos].isLowSurrogate())
            return QChar::surrogateToUcs4(c, s[pos++]);
        return c.unicode();
    }
    // After a backslash: a letter name, or one other character.
    QString readCommandName()
    {
        if (atEnd())
            fail(QStringLiteral("a lone \\ at the end"));
        const int start = pos;
        if (isLetter(s[pos])) {
            while (pos < s.size() && isLetter(s[pos]))
                ++pos;
            // The star is part of the name for these two only. Elsewhere it stays in the source:
            // \hspace* arrives as `hspace`, and that branch skips the star itself.
            if (pos < s.size() && s[pos] == u'*' && (s.mid(start, pos - start) == u"operatorname"
                                                     || s.mid(start, pos - start) == u"tag"))
                ++pos;
            return s.mid(start, pos - start);
        }
        ++pos;
        return s.mid(start, 1);
    }
    // {raw text} with balanced braces.
    QString readRawGroup()
    {
        // Gives the text between the braces with inner ones kept, `a{b}c` for {a{b}c}, and leaves
        // `pos` after the closing brace. Nothing is expanded or interpreted.
        skipSpace();
        if (atEnd() || s[pos] != u'{')
            fail(QStringLiteral("missing {"));
        ++pos;
        const int start = pos;
        int level = 1;
        while (pos < s.size()) {
            const QChar c = s[pos];
            if (c == u'\\') {
                // Skips the escaped character too, so \{ and \} do not change the level. A
                // backslash as the last character takes `pos` past the end, the loop stops and the
                // group is reported as unclosed.
                pos += 2;
                continue;
            }
            if (c == u'{')
                ++level;
            else if (c == u'}' && --level == 0)
                return s.mid(start, pos++ - start);
            ++pos;
        }
        fail(QStringLiteral("missing }"));
    }
    bool readOptional(QString &out)
    {
        // Without a [ this returns false, having skipped only white space, and `out` is untouched,
        // so callers can preset a default. With one, `pos` ends after the ].
        skipSpace();
        if (atEnd() || s[pos] != u'[')
            return false;
        const int start = ++pos;
        // Counts braces so that a ] inside them does not close the option: [a{]}b] yields `a{]}b`.
        int level = 0;
        while (pos < s.size()) {
            const QChar c = s[pos];
            if (c == u'{')
                ++level;
            else if (c == u'}')
                --level;
            else if (c == u']' && level == 0) {
                out = s.mid(start, pos++ - start);
                return true;
            }
            ++pos;
        }
        fail(QStringLiteral("missing ]"));
    }

    // Counts one level of recursion for as long as it lives. If the constructor throws, the
    // destructor does not run and the count stays raised; that has no effect, since a Failure ends
    // the whole parse.
    struct DepthGuard {
        Parser &p;
        explicit DepthGuard(Parser &parser) : p(parser)
        {
            if (++p.depth > kMaxDepth)
                p.fail(QStringLiteral("nested too deeply"));
        }
        ~DepthGuard() { --p.depth; }
    };

    // One argument: a braced group, or a single token.
    MathList parseArgument()
    {
        DepthGuard guard(*this);
        skipSpace();
        MathList list;
        if (atEnd())
            fail(QStringLiteral("missing argument"));
        if (s[pos] == u'{') {
            ++pos;
            // A switch such as \bf inside the braces must not reach the text after them.
            const Alphabet saved = alphabet;
            const Stop stop = parseList(list, false, false);
            alphabet = saved;
            if (stop != Stop::Brace)
                fail(stop == Stop::End ? QStringLiteral("missing }") : stopMessage(stop));
            return list;
        }
        // None of these can begin an argument. Testing them first leaves them unread and gives a
        // clear message for input such as `x^}` or `x^_`.
        if (s[pos] == u'}' || s[pos] == u'&' || s[pos] == u'^' || s[pos] == u'_')
            fail(QStringLiteral("missing argument"));
        Stop stop;
        // Without braces one item is the argument, so \frac12 is 1 over 2, and in x^\frac12 the
        // fraction with its own arguments is the exponent. A terminator such as \right makes
        // parseItem() return false, which counts as a missing argument.
        if (!parseItem(list, stop, false))
            fail(QStringLiteral("missing argument"));
        return list;
    }

    // Math from a piece read on its own: an optional argument, $...$ inside text.
    MathList parseInner(const QString &source)
    {
        // The nested parser has its own text and cursor but continues this one's nesting depth,
        // alphabet and macro table. Depth must carry over, or each nested piece would start again
        // with the full allowance of levels.
        Parser inner(source);
        inner.depth = depth;
        inner.alphabet = alphabet;
        inner.macros = macros;
        MathList out;
        const Stop st = inner.parseList(out, false, false);
        // The piece must be used up completely; a stray } or & in it is an error of the formula.
        if (st != Stop::End)
            fail(stopMessage(st));
        return out;
    }

    MathList parseWithAlphabet(Alphabet a)
    {
        const Alphabet saved = alphabet;
        // Must be set before the argument is read, because symbol() maps each letter as it is met.
        alphabet = a;
        MathList l = parseArgument();
        alphabet = saved;
        return l;
    }

    Stop parseList(MathList &list, bool inEnv, bool bracket)
    {
        DepthGuard guard(*this);
        for (;;) {
            Stop stop = Stop::End;
            // White space has no meaning in math. After this and the atEnd() test there is a
            // character at `pos`, which parseItem() relies on.
            skipSpace();
            if (atEnd())
                return Stop::End;
            if (bracket && s[pos] == u']') {
                ++pos;
                return Stop::Bracket;
            }
            if (!parseItem(list, stop, inEnv))
                return stop;
        }
    }

    Node &lastForScript(MathList &list)
    {
        // A script needs a base. At the start of a list, or after a space or a style change, an
        // empty group is added to carry it, so ^2 reads like {}^2. The reference stays good while
        // the list grows, since the list holds pointers to its nodes.
        if (list.empty() || list.back()->kind == Node::Kind::StyleChange || list.back()->kind == Node::Kind::Space)
            list.push_back(makeNode(Node::Kind::Group));
        return *list.back();
    }

    // A macro's argument as source: a braced group without its braces, or one token.
    QString readMacroArgument(const QString &name)
    {
        skipSpace();
        if (atEnd() || s[pos] == u'}')
            fail(QStringLiteral("missing argument for \\") + name);
        if (s[pos] == u'{')
            return readRawGroup();
        // One token only: for \ket\frac12 the argument is \frac alone, and 12 stays behind the
        // call.
        const int start = pos;
        if (s[pos] == u'\\') {
            ++pos;
            // With the body `#1x`, the argument \alpha must be put in as `\alpha ` with its space;
            // joined directly it would become the unknown name \alphax.
            const QString command = readCommandName();
            // A control word keeps its end when the body puts a letter right after it.
            return s.mid(start, pos - start) + (isLetter(command.back()) ? QStringLiteral(" ") : QString());
        }
        // Reads a whole code point, so a character made of two UTF-16 units is not split.
        readCodepoint();
        return s.mid(start, pos - start);
    }

    // Replaces the call that starts at `start` (its arguments follow `pos`) with the body.
    void expand(int start, const Macro &m, const QString &name)
    {
        // Counted for each call, nested or not. \def\a{\a} replaces itself by itself without
        // growing or nesting, and this counter is what ends it.
        if (++macros->expansions > kMaxExpansions)
            fail(QStringLiteral("macro expansion too deep (\\") + name + u')');
        QString args[9];
        // Reads the arguments in source order from `pos`, which afterwards marks the end of the
        // call. At most nine fit, and define() refuses higher counts.
        for (int i = 0; i < m.args; ++i) {
            if (i == 0 && m.optional) {
                if (!readOptional(args[0]))
                    args[0] = m.fallback;
                continue;
            }
            args[i] = readMacroArgument(name);
        }
        QString out;
        out.reserve(m.body.size() + 16);
        // Copies the body once from left to right. #1 to #9 become the arguments, ## becomes one
        // #, and any other # is copied as it is. Inserted text is not scanned again, so a # inside
        // an argument is not taken for a parameter.
        for (int i = 0; i < m.body.size(); ++i) {
            const QChar c = m.body[i];
            if (c == u'#' && i + 1 < m.body.size()) {
                const QChar d = m.body[i + 1];
                if (d >= u'1' && d <= u'9') {
                    const int k = d.unicode() - u'1';
                    if (k >= m.args)
                        fail(QStringLiteral("\\") + name + QStringLiteral(" uses #") + d + QStringLiteral(" without that argument"));
                    out += args[k];
                    ++i;
                    continue;
                }
                if (d == u'#') {
                    out += u'#';
                    ++i;
                    continue;
                }
            }
            out += c;
        }
        // Checks the length the source would have before building it. With 100 characters, a call
        // of 8 and a result of 30, that is 100 - 8 + 30 = 122.
        if (s.size() - (pos - start) + out.size() > sizeLimit)
            fail(QStringLiteral("macro expansion too long (\\") + name + u')');
        // The call, arguments included, gives way to its result, and `pos` returns to the start so
        // that the result is read as if it had been typed there. Macros in the result are expanded
        // when reading reaches them.
        text.replace(start, pos - start, out);
        pos = start;
    }

    // Expands a macro defined in this formula at `pos`; false when none starts there.
    bool expandDefinedMacro()
    {
        // Kept in order to back out: when the command is not a macro of this formula, `pos`
        // returns to the backslash and parseItem() reads the command in the normal way.
        const int start = pos;
        ++pos;
        if (atEnd()) {
            pos = start;
            return false;
        }
        const QString name = readCommandName();
        auto it = macros->defined.constFind(name);
        if (it == macros->defined.constEnd()) {
            pos = start;
            return false;
        }
        const Macro m = *it;  // the table may change while the body is read
        expand(start, m, name);
        return true;
    }

    // \def\name#1#2{body}, \newcommand{\name}[2][default]{body}, \let\name\other.
    void define(const QString &how)
    {
        skipSpace();
        QString target;
        // Both \newcommand{\x} and \newcommand\x are accepted; either way `target` ends up as the
        // name with its backslash.
        const bool braced = !atEnd() && s[pos] == u'{';
        if (braced) {
            target = readRawGroup().trimmed();
        } else {
            if (atEnd() || s[pos] != u'\\')
                fail(QStringLiteral("\\") + how + QStringLiteral(" needs a command name"));
            target = s.mid(pos, 1);
            ++pos;
            target += readCommandName();
        }
        // At least a backslash and one character. This rejects {} and {x} as names.
        if (target.size() < 2 || target[0] != u'\\')
            fail(QStringLiteral("\\") + how + QStringLiteral(" needs a command name"));
        const QString name = target.mid(1);
        Macro m;
        if (how == u"let") {
            skipSpace();
            if (!atEnd() && s[pos] == u'=')
                ++pos;
            // The alias holds the other command's name, not its present meaning: after
            // \let\x\alpha the body is `\alpha `, and it is resolved each time \x is used.
            m.body = readMacroArgument(how);
        } else if (how == u"newcommand" || how == u"renewcommand" || how == u"providecommand") {
            QString count;
            if (readOptional(count)) {
                bool ok = false;
                m.args = count.trimmed().toInt(&ok);
                if (!ok || m.args < 0 || m.args > 9)
                    fail(QStringLiteral("bad argument count ") + count);
            }
            QString fallback;
            // A default is looked for only when there are parameters, since it stands for the
            // first one. In \newcommand{\x}[2][n]{...}, #1 is optional with the value n and #2 is
            // required.
            if (m.args > 0 && readOptional(fallback)) {
                m.optional = true;
                m.fallback = fallback;
            }
            // The body is read before the checks for an existing name, so that \providecommand
            // consumes its whole definition even when it then keeps the old one.
            m.body = readRawGroup();
            // Only names defined in this formula count as taken. A built-in command may be
            // redefined with \newcommand.
            if (how == u"newcommand" && macros->defined.contains(name))
                fail(QStringLiteral("\\newcommand: \\") + name + QStringLiteral(" is already defined"));
            if (how == u"providecommand" && macros->defined.contains(name))
                return;
        } else {
            // \def: parameters #1#2... in order, each undelimited.
            for (;;) {
                skipSpace();
                if (atEnd())
                    fail(QStringLiteral("\\def without a body"));
                if (s[pos] == u'{')
                    break;
                // The next parameter must carry the next number: after #1, m.args is 1 and only #2
                // is accepted. The test for 9 stops a tenth one.
                if (s[pos] != u'#' || pos + 1 >= s.size() || s[pos + 1] != QChar(u'1' + m.args) || m.args == 9)
                    fail(QStringLiteral("\\def: only parameters #1 to #9 in order are supported"));
                pos += 2;
                ++m.args;
            }
            m.body = readRawGroup();
        }
        // Replaces an earlier definition of the same name. The table knows no groups, so a
        // definition made inside braces holds until the end of the formula.
        macros->defined.insert(name, m);
    }

    // Parses one item into `list`; false when a terminator was read (in `stop`).
    bool parseItem(MathList &list, Stop &stop, bool inEnv)
    {
        // Needs a character at `pos`; callers test atEnd() first. One item may add several nodes
        // to `list`, or none, as a definition or \relax does.
        if (!macros->defined.isEmpty()) {
            // Repeats, because a macro's result may begin with another macro. A macro with an
            // empty body can leave nothing to read, in which case the list ends as if the source
            // had ended here.
            while (s[pos] == u'\\' && expandDefinedMacro()) {
                skipSpace();
                if (atEnd()) {
                    stop = Stop::End;
                    return false;
                }
            }
        }
        const uint c = readCodepoint();
        switch (c) {
        case '{': {
            // A braced list becomes one node, so a script after the brace belongs to the whole
            // group. It must be closed by }; any other terminator inside it is an error.
            auto g = makeNode(Node::Kind::Group);
            const Alphabet saved = alphabet;
            const Stop st = parseList(g->body, false, false);
            alphabet = saved;
            if (st != Stop::Brace)
                fail(st == Stop::End ? QStringLiteral("missing }") : stopMessage(st));
            list.push_back(std::move(g));
            return true;
        }
        case '}':
            stop = Stop::Brace;
            return false;
        case '&':
            stop = Stop::Amp;
            return false;
        case '^':
        case '_': {
            // Scripts are stored in the item before them. The argument below is parsed into a list
            // of its own, so `base` and `slot` stay valid meanwhile.
            Node &base = lastForScript(list);
            auto &slot = c == '^' ? base.sup : base.sub;
            // x^2^3 is refused because the slot is taken. The exception is a superscript that a
            // prime created and left empty: in x'^2 the 2 goes into that slot, beside primes = 1.
            if (slot && !(c == '^' && base.primes > 0 && slot->empty()))
                fail(c == '^' ? QStringLiteral("double superscript") : QStringLiteral("double subscript"));
            MathList arg = parseArgument();
            if (c == '^' && !arg.empty() && std::all_of(arg.begin(), arg.end(), [](const NodePtr &p) {
                    return p->kind == Node::Kind::Symbol && p->cp == 0x2032 && !p->sub && !p->sup;
                })) {
                // x^{\prime}: the font's prime is raised already, like x'.
                if (slot)
                    fail(QStringLiteral("double superscript"));
                // An empty list together with primes > 0 means that there are primes and no other
                // superscript yet. Both the test above and the ' case depend on this pairing.
                slot = std::make_unique<MathList>();
                base.primes += int(arg.size());
                return true;
            }
            if (!slot)
                slot = std::make_unique<MathList>();
            for (auto &n : arg)
                slot->push_back(std::move(n));
            return true;
        }
        case '\'': {
            Node &base = lastForScript(list);
            // x^2' is an error, as a superscript without primes came first. x'' passes, since the
            // second ' finds primes = 1 and raises it to 2.
            if (base.sup && base.primes == 0)
                fail(QStringLiteral("double superscript"));
            if (!base.sup)
                base.sup = std::make_unique<MathList>();
            ++base.primes;
            return true;
        }
        case '~':
            list.push_back(space(1.0 / 3, false));
            return true;
        case '$':
        case '#':
            fail(QStringLiteral("unexpected ") + QChar(char16_t(c)));
        case '\\':
            return parseCommand(list, stop, inEnv);
        default:
            break;
        }
        // Characters beyond ASCII are looked up by themselves, so a typed ∑ or ≤ can do without
        // its command. ASCII characters go on to the rule below.
        if (const SymbolInfo *sym = c > 0x7F ? symbolForChar(c) : nullptr) {
            if (sym->bigOp) {
                list.push_back(bigOperator(*sym));
                return true;
            }
            list.push_back(symbol(c, sym->cls));
            return true;
        }
        // The hyphen and the asterisk are drawn as U+2212 and U+2217, the minus sign and the
        // centred asterisk operator. The class is still that of the typed character.
        list.push_back(symbol(c == '-' ? 0x2212 : c == '*' ? 0x2217 : c, classOfChar(c)));
        return true;
    }

    NodePtr symbol(uint cp, AtomClass cls)
    {
        auto n = makeNode(Node::Kind::Symbol, cls);
        bool italic = false;
        // The alphabet is applied here, when the character is read. `italic` comes back from the
        // mapping and decides whether the layout uses the italic correction.
        n->cp = mapAlphabet(cp, alphabet, &italic);
        n->italicLetter = italic;
        if (isCjk(cp)) {
            // Chinese typed straight into math: set as text.
            n->kind = Node::Kind::Text;
            n->text = QString::fromUcs4(reinterpret_cast<const char32_t *>(&cp), 1);
        }
        return n;
    }

    NodePtr bigOperator(const SymbolInfo &sym)
    {
        auto n = makeNode(Node::Kind::BigOp, AtomClass::Op);
        n->cp = sym.cp;
        n->limits = sym.integral ? 2 : 0;  // integrals take their limits at the side
        return n;
    }

    // \dots before a binary operator or a relation is centred (amsmath's rule).
    bool dotsBeforeOperator()
    {
        // Looks ahead with an index of its own; `pos` does not move, so the operator is still read
        // as the next item. At the end of the source the answer is false.
        int p = pos;
        while (p < s.size() && s[p].isSpace())
            ++p;
        if (p >= s.size())
            return false;
        if (s[p] != u'\\') {
            const AtomClass cls = classOfChar(s[p].unicode());
            return cls == AtomClass::Bin || cls == AtomClass::Rel;
        }
        int end = p + 1;
        while (end < s.size() && isLetter(s[end]))
            ++end;
        // The following command is looked up by name only. A macro is not expanded for this, so
        // one that stands for an operator does not count as such.
        const SymbolInfo *sym = findSymbol(s.mid(p + 1, end - p - 1));
        return sym && (sym->cls == AtomClass::Bin || sym->cls == AtomClass::Rel);
    }

    NodePtr space(double em, bool mu)
    {
        auto n = makeNode(Node::Kind::Space, AtomClass::None);
        n->amount = em;
        n->mu = mu;
        return n;
    }

    uint parseDelimiterText(const QString &text)
    {
        Parser inner(text);
        inner.macros = macros;
        return inner.readDelimiter();
    }

    QColor readColour()
    {
        const QString colourName = readRawGroup().trimmed();
        QColor color(colourName);
        // Colours may be written as a name, as #rrggbb, or as bare hex digits: `ff8800` is no
        // colour name, so it is tried again as `#ff8800`.
        if (!color.isValid() && !colourName.startsWith(u'#'))
            color = QColor(QStringLiteral("#") + colourName);
        if (!color.isValid())
            fail(QStringLiteral("unknown colour ") + colourName);
        return color;
    }

    // A delimiter after \left, \big, ...: a character or a command naming one.
    uint readDelimiter()
    {
        skipSpace();
        if (atEnd())
            fail(QStringLiteral("missing delimiter"));
        if (s[pos] == u'\\') {
            ++pos;
            const QString name = readCommandName();
            const SymbolInfo *sym = findSymbol(name);
            if (name == u"." )
                return '.';
            // A command must name a symbol, like \langle or \{. Large operators such as \sum have
            // glyphs of another kind and are refused.
            if (!sym || sym->bigOp)
                fail(QStringLiteral("bad delimiter \\") + name);
            return sym->cp;
        }
        const uint cp = readCodepoint();
        switch (cp) {
        case '(': case ')': case '[': case ']': case '|': case '/': case '.': case '<': case '>':
            // < and > typed as delimiters mean the angle brackets U+27E8 and U+27E9. '.' is
            // returned unchanged and stands for the empty delimiter.
            return cp == '<' ? 0x27E8 : cp == '>' ? 0x27E9 : cp;
        default:
            fail(QStringLiteral("bad delimiter"));
        }
    }

    // An explicit length in em (or in mu, when `mu` is given and the unit is mu).
    double length(const QString &text, bool *mu = nullptr)
    {
        QString t = text.trimmed();
        static const struct { const char *unit; double em; bool mu; } units[] = {
            {"em", 1, false}, {"ex", 0.43, false}, {"pt", 0.1, false}, {"px", 0.1, false},
            {"mm", 0.2845, false}, {"cm", 2.845, false}, {"in", 7.227, false}, {"mu", 1, true},
            {"bp", 0.1004, false}, {"pc", 1.2, false}, {"dd", 0.107, false}, {"cc", 1.284, false},
            {"sp", 0.1 / 65536, false}, {"nd", 0.1067, false}, {"nc", 1.2804, false},
        };
        if (mu)
            *mu = false;
        // The factors take 10 pt as 1 em, so 12pt becomes 12 * 0.1 = 1.2 em. 18 mu make 1 em.
        for (const auto &u : units) {
            if (!t.endsWith(QLatin1String(u.unit)))
                continue;
            bool ok = false;
            // Cutting off two characters relies on each unit in the table having exactly two
            // letters. A number that cannot be read leaves the loop and ends as a bad length.
            const double v = t.left(t.size() - 2).trimmed().toDouble(&ok);
            if (!ok)
                break;
            // Worked out in em even when the result will be in mu, so that one limit fits all
            // units: 36mu is tested as 2 em, and mu values may go up to 18000.
            const double em = v * u.em / (u.mu ? 18 : 1);
            // toDouble() reads nan, inf and 1e308: such a length would poison the layout.
            if (!std::isfinite(em) || std::abs(em) > kMaxLengthEm)
                fail(QStringLiteral("length out of range ") + text.trimmed());
            if (!mu)
                return em;
            *mu = u.mu;
            // A caller that passed `mu` gets 36mu back as 36 with the flag set; one that did not
            // has already received 2 em above.
            return u.mu ? v : em;
        }
        fail(QStringLiteral("bad length ") + text);
    }

    // A space of an explicit length: em-based units, or mu.
    NodePtr lengthSpace(const QString &text)
    {
        bool mu = false;
        const double v = length(text, &mu);
        return space(v, mu);
    }

    MathList parseText(const QString &raw, bool bold, bool italic)
    {
        // Walks `raw` once and gathers characters in `run`. Text has its own rules, different from
        // math: spaces count, braces only group, $ opens math, and a smaller set of commands is
        // known.
        DepthGuard guard(*this);
        MathList list;
        QString run;
        // Turns the characters gathered so far into one Text node. It must be called before any
        // other node is added, or that node would come before text that precedes it in the source.
        auto flush = [&] {
            if (run.isEmpty())
                return;
            auto n = makeNode(Node::Kind::Text);
            n->text = run;
            n->bold = bold;
            n->italic = italic;
            list.push_back(std::move(n));
            run.clear();
        };
        int i = 0;
        while (i < raw.size()) {
            const QChar c = raw[i];
            if (c == u'$') {
                // Text such as `if $x$ holds` gives three nodes: `if `, a group with the math, and
                // ` holds`.
                const int end = raw.indexOf(u'$', i + 1);
                if (end < 0)
                    fail(QStringLiteral("unclosed $ in text"));
                flush();
                auto g = makeNode(Node::Kind::Group);
                g->body = parseInner(raw.mid(i + 1, end - i - 1));
                list.push_back(std::move(g));
                i = end + 1;
                continue;
            }
            // Braces draw nothing in text, and what is inside them joins the same run.
            if (c == u'{' || c == u'}') {
                ++i;
                continue;
            }
            if (c == u'~') {
                run += u'\u00A0';
                ++i;
                continue;
            }
            if (c == u'-' && raw.mid(i, 2) == u"--") {
                // The longer form is tested first; otherwise --- would come out as an en dash and
                // a hyphen.
                const bool em = raw.mid(i, 3) == u"---";
                run += em ? u'\u2014' : u'\u2013';
                i += em ? 3 : 2;
                continue;
            }
            if (c != u'\\') {
                run += c;
                ++i;
                continue;
            }
            ++i;
            if (i >= raw.size())
                fail(QStringLiteral("a lone \\ at the end"));
            static const QHash<QString, char16_t> textAccents = {
                {QStringLiteral("'"), 0x301}, {QStringLiteral("`"), 0x300}, {QStringLiteral("^"), 0x302},
                {QStringLiteral("~"), 0x303}, {QStringLiteral("="), 0x304}, {QStringLiteral("."), 0x307},
                {QStringLiteral("u"), 0x306}, {QStringLiteral("v"), 0x30C}, {QStringLiteral("H"), 0x30B},
                {QStringLiteral("r"), 0x30A}, {QStringLiteral("c"), 0x327}, {QStringLiteral("\""), 0x308},
            };
            {
                // The name is a run of letters or a single other character, so \'e splits into '
                // and e.
                int end = i + 1;
                if (isLetter(raw[i]))
                    while (end < raw.size() && isLetter(raw[end]))
                        ++end;
                auto accent = textAccents.constFind(raw.mid(i, end - i));
                if (accent != textAccents.constEnd()) {
                    // An accented letter: composed into one character where Unicode has it.
                    i = end;
                    // As in TeX, spaces after a command made of letters only end its name: `\v s`
                    // puts the caron on the s. After a sign such as \' a space is kept as the
                    // base.
                    while (i < raw.size() && raw[i].isSpace() && isLetter(raw[end - 1]))
                        ++i;
                    QString base;
                    if (i < raw.size() && raw[i] == u'{') {
                        const int close = raw.indexOf(u'}', i);
                        if (close < 0)
                            fail(QStringLiteral("missing }"));
                        base = raw.mid(i + 1, close - i - 1);
                        i = close + 1;
                    } else if (i < raw.size()) {
                        base = raw.mid(i, 1);
                        ++i;
                    }
                    // One UTF-16 unit and no command, so \'{ab} and \'\i are refused instead of
                    // putting the mark on the wrong letter.
                    if (base.size() != 1 || base[0] == u'\\')
                        fail(QStringLiteral("an accent in text needs one letter"));
                    // The mark follows its letter and NFC joins them: \'e is e + U+0301 and
                    // becomes é. Where no joined form exists, both characters stay.
                    run += QString(base + QChar(*accent)).normalized(QString::NormalizationForm_C);
                    continue;
                }
            }
            if (!isLetter(raw[i])) {
                const QChar e = raw[i++];
                if (QStringLiteral("%$#&_{} ").contains(e))
                    run += e;
                else if (e == u',' || e == u';' || e == u':')
                    run += u'\u2009';
                else if (e == u'\\')
                    run += u' ';
                else
                    fail(QStringLiteral("unknown command in text \\") + e);
                continue;
            }
            const int start = i;
            while (i < raw.size() && isLetter(raw[i]))
                ++i;
            const QString name = raw.mid(start, i - start);
            if (name == u"quad" || name == u"qquad") {
                run += name == u"quad" ? QStringLiteral("\u2003") : QStringLiteral("\u2003\u2003");
                continue;
            }
            if (name == u"textcircled") {
                // The enclosed letters and digits of Unicode: ⓐ Ⓐ ①.
                while (i < raw.size() && raw[i].isSpace())
                    ++i;
                QString inner = i < raw.size() ? raw.mid(i, 1) : QString();
                if (inner == u"{") {
                    const int close = raw.indexOf(u'}', i);
                    inner = close < 0 ? QString() : raw.mid(i + 1, close - i - 1);
                    i = close < 0 ? int(raw.size()) : close + 1;
                } else {
                    ++i;
                }
                // Anything but exactly one character becomes the null character, which falls
                // through the ranges below to the error. For \textcircled{3} the code is 0x2460 +
                // 2 = U+2462.
                const QChar c = inner.size() == 1 ? inner[0] : QChar();
                if (c >= u'a' && c <= u'z')
                    run += QChar(char16_t(0x24D0 + (c.unicode() - u'a')));
                else if (c >= u'A' && c <= u'Z')
                    run += QChar(char16_t(0x24B6 + (c.unicode() - u'A')));
                else if (c >= u'1' && c <= u'9')
                    run += QChar(char16_t(0x2460 + (c.unicode() - u'1')));
                else if (c == u'0')
                    run += QChar(char16_t(0x24EA));
                else
                    fail(QStringLiteral("\\textcircled takes one letter or digit"));
                continue;
            }
            // Symbols go into the text run as characters, so \alpha works in \text without $.
            if (const SymbolInfo *sym = findSymbol(name); sym && !sym->bigOp) {
                run += QString::fromUcs4(reinterpret_cast<const char32_t *>(&sym->cp), 1);
                continue;
            }
            if (name == u"textbf" || name == u"textit" || name == u"textrm" || name == u"text"
                || name == u"emph" || name == u"textnormal") {
                // Borrowed only for its brace matching: it starts at `i` in the same string, and
                // its end position is copied back.
                Parser inner(raw);
                inner.pos = i;
                inner.depth = depth;
                const QString arg = inner.readRawGroup();
                i = inner.pos;
                flush();
                // Styles add up and are never taken away: \textit inside \textbf is bold italic,
                // and \textrm inside \textbf stays bold.
                MathList sub = parseText(arg, bold || name == u"textbf",
                                         italic || name == u"textit" || name == u"emph");
                for (auto &n : sub)
                    list.push_back(std::move(n));
                continue;
            }
            fail(QStringLiteral("unknown command in text \\") + name);
        }
        flush();
        return list;
    }

    NodePtr textNode(const QString &raw, bool bold, bool italic)
    {
        // The group makes one node of all runs, so a script after \text{ab} belongs to the whole
        // text and not to its last piece.
        auto g = makeNode(Node::Kind::Group);
        g->body = parseText(raw, bold, italic);
        return g;
    }

    // A commutative diagram's arrow from @: >a>b> <a<b< VaVbV AaAbA = | .
    NodePtr diagramArrow(const QString &row, int &i)
    {
        using K = Node::Kind;
        // On entry `i` stands just after the @; on return it is past the arrow with its labels.
        if (i >= row.size())
            fail(QStringLiteral("@ at the end of a diagram row"));
        const QChar kind = row[i++];
        // @. leaves a place without an arrow. An empty group fills the cell and keeps the columns
        // in step.
        if (kind == u'.')
            return makeNode(K::Group);
        if (kind == u'=') {
            auto n = makeNode(K::XArrow, AtomClass::Ord);
            n->cp = '=';
            n->amount = 2.5;
            return n;
        }
        if (kind == u'|') {
            auto n = makeNode(K::BigDelim, AtomClass::Ord);
            n->cp = 0x2016;
            n->size = 3;
            return n;
        }
        if (kind != u'>' && kind != u'<' && kind != u'V' && kind != u'A')
            fail(QStringLiteral("unknown diagram arrow @") + kind);
        QString labels[2];
        // The arrow's own character ends both labels: in `>f>g>` the first is f and the second g,
        // and `>>>` has two empty ones. A label that contains that character must hide it in
        // braces, since only level 0 ends it.
        for (QString &label : labels) {
            int level = 0;
            const int start = i;
            while (i < row.size() && !(level == 0 && row[i] == kind)) {
                level += row[i] == u'{' ? 1 : row[i] == u'}' ? -1 : 0;
                ++i;
            }
            if (i >= row.size())
                fail(QStringLiteral("unclosed diagram arrow @") + kind);
            label = row.mid(start, i++ - start);
        }
        if (kind == u'>' || kind == u'<') {
            auto n = makeNode(K::XArrow, AtomClass::Ord);
            n->cp = kind == u'>' ? 0x2192 : 0x2190;
            n->amount = 2.5;
            // The first label goes above the arrow, the second below.
            n->second = parseInner(labels[0]);
            n->third = parseInner(labels[1]);
            return n;
        }
        // Vertical: the labels stand beside the arrow in script size; each side is as wide as
        // both labels, so the arrow stays under its object.
        const QString tex = QStringLiteral("\\hphantom{\\scriptstyle %2}{\\scriptstyle %1}\\,%3\\,{\\scriptstyle %2}"
                                           "\\hphantom{\\scriptstyle %1}")
                                .arg(labels[0], labels[1],
                                     kind == u'V' ? QStringLiteral("\\Bigg\\downarrow") : QStringLiteral("\\Bigg\\uparrow"));
        auto g = makeNode(K::Group);
        g->body = parseInner(tex);
        return g;
    }

    // \begin{CD}: rows of objects joined by arrows, and rows of vertical arrows between them.
    void parseDiagram(MathList &list)
    {
        const int start = pos;
        // The first \end{CD} closes the diagram, so diagrams do not nest. The 8 added below is the
        // length of that command.
        const int end = s.indexOf(QStringLiteral("\\end{CD}"), pos);
        if (end < 0)
            fail(QStringLiteral("missing \\end{CD}"));
        pos = end + 8;
        const QString body = s.mid(start, end - start);
        auto arr = makeNode(Node::Kind::Array, AtomClass::Ord);
        arr->align = QStringLiteral("c");
        arr->arrayStyle = 0;
        arr->colGapEm = 0.5;
        arr->rowGapEm = 0.1;
        QStringList rows;
        int level = 0, rowStart = 0;
        for (int i = 0; i < body.size(); ++i) {
            level += body[i] == u'{' ? 1 : body[i] == u'}' ? -1 : 0;
            if (level == 0 && body[i] == u'\\' && i + 1 < body.size() && body[i + 1] == u'\\') {
                rows << body.mid(rowStart, i - rowStart);
                rowStart = i + 2;
                ++i;
            }
        }
        rows << body.mid(rowStart);
        if (rows.size() > 1 && rows.back().trimmed().isEmpty())
            rows.removeLast();
        for (int r = 0; r < rows.size(); ++r) {
            const QString &row = rows[r];
            std::vector<MathList> cells;
            QString object;
            int braces = 0;
            for (int i = 0; i < row.size();) {
                const QChar c = row[i];
                braces += c == u'{' ? 1 : c == u'}' ? -1 : 0;
                // An @ starts an arrow only outside braces and not after a backslash. Everything
                // else is collected as the source of the object in front of the next arrow.
                if (c != u'@' || braces != 0 || (i > 0 && row[i - 1] == u'\\')) {
                    object += c;
                    ++i;
                    continue;
                }
                ++i;
                MathList arrow;
                arrow.push_back(diagramArrow(row, i));
                // Even rows alternate objects and arrows: `A @>>> B` gives three cells, with the
                // objects in columns 0 and 2. Odd rows hold vertical arrows, and an empty cell
                // before each one after the first puts `@VVV @VVV` into columns 0 and 2 as well.
                if (r % 2 == 0) {
                    cells.push_back(parseInner(object));  // the object left of a horizontal arrow
                    cells.push_back(std::move(arrow));
                } else {
                    if (!cells.empty())
                        cells.emplace_back();  // vertical arrows stand under objects, not arrows
                    cells.push_back(std::move(arrow));
                }
                object.clear();
            }
            // The object after the last arrow has no arrow to trigger it, so it is added here. An
            // odd row ends with its last arrow.
            if (r % 2 == 0)
                cells.push_back(parseInner(object));
            arr->rows.push_back(std::move(cells));
        }
        list.push_back(std::move(arr));
    }

    void parseEnvironment(MathList &list)
    {
        const QString name = readRawGroup().trimmed();
        // CD has a syntax of its own with @ arrows, so it is split as text before any math is
        // read.
        if (name == u"CD") {
            parseDiagram(list);
            return;
        }
        EnvLayout layout;
        if (!envLayout(name, layout))
            fail(QStringLiteral("unknown environment ") + name);
        auto arr = makeNode(Node::Kind::Array, AtomClass::Ord);
        arr->align = layout.align;
        arr->arrayStyle = layout.style;
        arr->colGapEm = layout.colGap;
        arr->rowGapEm = layout.rowGap;
        arr->pairs = layout.pairs;
        if (name == u"array" || name == u"darray")
            arr->amount = 0.5;  // the outer column padding of a plain array
        // \arraystretch has no meaning as a command here; its value is taken from the definition
        // in force when the environment begins. The range test is written so that a value of nan
        // fails it too.
        if (auto stretch = macros->defined.constFind(QStringLiteral("arraystretch")); stretch != macros->defined.constEnd()) {
            bool ok = false;
            const double factor = stretch->body.trimmed().toDouble(&ok);
            if (!ok || !(factor > 0 && factor <= 10))
                fail(QStringLiteral("bad \\arraystretch ") + stretch->body);
            arr->ruleHeight = factor;
        }
        if (name.endsWith(u"matrix*")) {
            QString align;
            // \begin{pmatrix*}[r] aligns to the right. One letter is accepted, and the columns it
            // does not cover are centred.
            if (readOptional(align)) {
                align = align.trimmed();
                if (align != u"l" && align != u"c" && align != u"r")
                    fail(QStringLiteral("bad column alignment ") + align);
                arr->align = align;
            }
        }
        // The alignat family takes a number of column pairs in braces. It has to be read here or
        // it would be typeset in the first cell, but its value is not used.
        if (layout.takesColumns || name.startsWith(u"alignat") || name == u"alignedat") {
            const QString columnFormat = readRawGroup();
            if (layout.takesColumns) {
                // Counts the columns so far, so a rule is stored as the boundary it stands on:
                // `|l|c|` gives align `lc` and vlines 0, 1, 2.
                int column = 0;
                for (int i = 0; i < columnFormat.size(); ++i) {
                    const QChar c = columnFormat[i];
                    if (c == u'l' || c == u'c' || c == u'r') {
                        arr->align += c;
                        ++column;
                    } else if (c == u'|' || c == u':') {
                        arr->vlines.push_back(column);
                        // vdashed runs in step with vlines, one entry for each rule, so both must
                        // always be extended together.
                        arr->vdashed.push_back(c == u':');
                    } else if (c == u'@' || c == u'p' || c == u'm' || c == u'b') {
                        // @{...} is read and dropped. p, m and b columns become left-aligned ones
                        // and their width is dropped: `p{3cm}c` gives `lc`.
                        Parser inner(columnFormat);
                        inner.pos = i + 1;
                        inner.readRawGroup();
                        // The loop's own ++i then moves on to the character after the closing
                        // brace.
                        i = inner.pos - 1;
                        if (c != u'@') {
                            arr->align += u'l';
                            ++column;
                        }
                    } else if (!c.isSpace()) {
                        fail(QStringLiteral("bad column format ") + columnFormat);
                    }
                }
            }
        }
        std::vector<MathList> row;
        for (;;) {
            // Each round of this loop reads one cell; the terminator decides whether the row goes
            // on, a new one begins or the environment ends.
            skipSpace();
            while (s.mid(pos, 6) == u"\\hline" || s.mid(pos, 10) == u"\\hdashline") {
                arr->hlines.push_back(int(arr->rows.size()));
                arr->hdashed.push_back(s.mid(pos, 6) != u"\\hline");
                pos += s.mid(pos, 6) == u"\\hline" ? 6 : 10;
                skipSpace();
            }
            MathList cell;
            // Each cell is a group of its own, so \bf in one does not reach the next.
            const Alphabet saved = alphabet;
            const Stop stop = parseList(cell, true, false);
            alphabet = saved;
            row.push_back(std::move(cell));
            if (stop == Stop::Amp)
                continue;
            if (stop == Stop::Newline) {
                arr->rows.push_back(std::move(row));
                row.clear();
                QString ignored;
                readOptional(ignored);
                continue;
            }
            // Only \end may close the environment. A } or \right here means that something opened
            // inside or outside the cell does not match.
            if (stop != Stop::EndEnv)
                fail(stop == Stop::End ? QStringLiteral("missing \\end{") + name + u'}' : stopMessage(stop));
            const QString endName = readRawGroup().trimmed();
            if (endName != name)
                fail(QStringLiteral("\\begin{") + name + QStringLiteral("} ended by \\end{") + endName + u'}');
            if (!(row.size() == 1 && row.front().empty()) || arr->rows.empty())
                arr->rows.push_back(std::move(row));
            break;
        }
        if (layout.noDelims) {
            list.push_back(std::move(arr));
            return;
        }
        // With delimiters the array becomes the body of a LeftRight node, just as \left( ...
        // \right) around it would give.
        auto lr = makeNode(Node::Kind::LeftRight, AtomClass::Inner);
        lr->cp = layout.left;
        lr->cp2 = layout.right;
        lr->body.push_back(std::move(arr));
        list.push_back(std::move(lr));
    }

    bool parseCommand(MathList &list, Stop &stop, bool inEnv)
    {
        // parseItem() has read the backslash, so the command starts one place back. expand() needs
        // that position to replace the whole call.
        const int commandStart = pos - 1;
        const QString name = readCommandName();
        using K = Node::Kind;
        // Terminators
        if (name == u"right") {
            stop = Stop::Right;
            return false;
        }
        if (name == u"middle") {
            stop = Stop::Middle;
            return false;
        }
        if (name == u"end") {
            stop = Stop::EndEnv;
            return false;
        }
        if (name == u"\\" || name == u"cr" || name == u"newline") {
            stop = Stop::Newline;
            return false;
        }
        // Spacing
        static const QHash<QString, double> spaces = {
            {QStringLiteral(","), 3}, {QStringLiteral("thinspace"), 3}, {QStringLiteral(":"), 4},
            {QStringLiteral(">"), 4}, {QStringLiteral("medspace"), 4}, {QStringLiteral(";"), 5},
            {QStringLiteral("thickspace"), 5}, {QStringLiteral("!"), -3}, {QStringLiteral("negthinspace"), -3},
            {QStringLiteral("negmedspace"), -4}, {QStringLiteral("negthickspace"), -5},
            {QStringLiteral("quad"), 18}, {QStringLiteral("qquad"), 36}, {QStringLiteral(" "), 6},
            {QStringLiteral("enspace"), 9}, {QStringLiteral("space"), 6},
        };
        // The table is in mu, 18 to the em, so \quad is 18 and the negative entries pull the
        // neighbours together.
        if (auto it = spaces.constFind(name); it != spaces.constEnd()) {
            list.push_back(space(*it, true));
            return true;
        }
        if (name == u"hspace" || name == u"hspace*" || name == u"kern" || name == u"mkern" || name == u"mskip"
            || name == u"hskip") {
            QString len;
            if (name == u"hspace" || name == u"hspace*") {
                skipSpace();
                if (pos < s.size() && s[pos] == u'*')
                    ++pos;
                len = readRawGroup();
            } else if (skipSpace(), pos < s.size() && s[pos] == u'{') {
                len = readRawGroup();
            } else {
                // A bare length, as in \kern-.5em: digits, points and minus signs, then exactly
                // two characters for the unit. The cut at the end of the source lets length()
                // report one that is too short.
                const int start = pos;
                while (pos < s.size() && (s[pos].isDigit() || s[pos] == u'.' || s[pos] == u'-'))
                    ++pos;
                skipSpace();
                pos = std::min(pos + 2, int(s.size()));
                len = s.mid(start, pos - start);
            }
            list.push_back(lengthSpace(len));
            return true;
        }
        // Symbols
        if (const SymbolInfo *sym = findSymbol(name)) {
            if (sym->dots) {
                auto n = makeNode(K::Dots, sym->cls);
                // Only \dots looks at what follows; the other dot commands have a fixed form.
                n->cp = name == u"dots" ? (dotsBeforeOperator() ? 0x22EF : 0x2026) : sym->cp;
                list.push_back(std::move(n));
                return true;
            }
            if (sym->cp >= 0x27F8 && sym->cp <= 0x27FA
                && (name == u"implies" || name == u"impliedby" || name == u"iff")) {
                // amsmath sets these with a thick space on each side.
                list.push_back(space(5, true));
                list.push_back(symbol(sym->cp, AtomClass::Rel));
                list.push_back(space(5, true));
                return true;
            }
            if (sym->bigOp) {
                list.push_back(bigOperator(*sym));
                return true;
            }
            uint cp = sym->cp;
            bool italic = false;
            // An explicit alphabet applies to named symbols as well. Otherwise only code points
            // above U+03A9 up to U+03F5 are mapped: \alpha (U+03B1) goes through the default
            // alphabet, while \Gamma (U+0393) stays upright.
            if (alphabet != Alphabet::Default && alphabet != Alphabet::Roman)
                cp = mapAlphabet(cp, alphabet, &italic);
            else if (cp >= 0x391 && cp <= 0x3F5 && !(cp >= 0x391 && cp <= 0x3A9))
                cp = mapAlphabet(cp, Alphabet::Default, &italic);
            auto n = makeNode(K::Symbol, sym->cls);
            n->cp = cp;
            n->italicLetter = italic;
            list.push_back(std::move(n));
            return true;
        }
        if (const NamedOpInfo *op = findNamedOp(name)) {
            auto n = makeNode(K::NamedOp, AtomClass::Op);
            n->text = QString::fromLatin1(op->text);
            // An operator that can take limits leaves the choice to the style; the others get 2,
            // scripts at the side.
            n->limits = op->limits ? 0 : 2;
            list.push_back(std::move(n));
            return true;
        }
        if (name == u"operatorname" || name == u"operatorname*" || name == u"DeclareMathOperator"
            || name == u"operatornamewithlimits") {
            auto n = makeNode(K::NamedOp, AtomClass::Op);
            const QString raw = readRawGroup();
            QString text;
            // The name is plain text: braces are dropped, \, becomes a thin space, another escaped
            // sign stands for itself, and a command made of letters is an error.
            for (int i = 0; i < raw.size(); ++i) {
                if (raw[i] == u'\\' && i + 1 < raw.size() && !isLetter(raw[i + 1])) {
                    text += raw[i + 1] == u',' ? QChar(u'\u2009') : raw[i + 1];
                    ++i;
                } else if (raw[i] == u'\\') {
                    fail(QStringLiteral("unsupported command inside \\operatorname"));
                } else if (raw[i] != u'{' && raw[i] != u'}') {
                    text += raw[i];
                }
            }
            n->text = text;
            n->limits = name == u"operatorname" || name == u"DeclareMathOperator" ? 2 : 0;
            list.push_back(std::move(n));
            return true;
        }
        if (name == u"limits" || name == u"nolimits" || name == u"displaylimits") {
            // Looks at the class and not the kind, so \limits also works after \mathop{...} and
            // after a brace, whose nodes are of class Op.
            if (list.empty() || list.back()->cls != AtomClass::Op)
                fail(QStringLiteral("\\") + name + QStringLiteral(" is allowed only after an operator"));
            list.back()->limits = name == u"limits" ? 1 : name == u"nolimits" ? 2 : 0;
            return true;
        }
        if (name == u"frac" || name == u"dfrac" || name == u"tfrac" || name == u"cfrac" || name == u"binom"
            || name == u"dbinom" || name == u"tbinom") {
            auto n = makeNode(K::Fraction, AtomClass::Inner);
            n->body = parseArgument();
            n->second = parseArgument();
            // 0 forces display style, 1 text style, and -1 leaves it to the surroundings.
            n->size = (name == u"dfrac" || name == u"dbinom" || name == u"cfrac") ? 0
                      : (name == u"tfrac" || name == u"tbinom") ? 1 : -1;
            if (name.endsWith(u"binom")) {
                n->hasBar = false;
                n->cp = '(';
                n->cp2 = ')';
            }
            list.push_back(std::move(n));
            return true;
        }
        if (name == u"over" || name == u"choose" || name == u"atop") {
            // Infix: everything before it in the group over everything after it.
            auto n = makeNode(K::Fraction, AtomClass::Inner);
            n->size = -1;
            // In {a+b \over c} the list already holds a+b, which moves into the numerator. The
            // clear() then gives the moved-from list a known state before the fraction goes in.
            n->body = std::move(list);
            list.clear();
            // The denominator runs to the end of the enclosing group and reads that group's
            // terminator. The terminator is handed up in `stop` with a result of false, because
            // nothing is left for the caller's list.
            stop = parseList(n->second, inEnv, false);
            n->hasBar = name == u"over";
            if (name == u"choose") {
                n->cp = '(';
                n->cp2 = ')';
            }
            list.push_back(std::move(n));
            return false;
        }
        if (name == u"sqrt") {
            auto n = makeNode(K::Radical);
            QString index;
            if (readOptional(index))
                n->second = parseInner(index);
            n->body = parseArgument();
            list.push_back(std::move(n));
            return true;
        }
        if (name == u"left") {
            auto n = makeNode(K::LeftRight, AtomClass::Inner);
            n->cp = readDelimiter();
            for (;;) {
                // Reads up to each \middle or the \right. \middle becomes a node among the others,
                // and the body goes on after it in the same list.
                const Stop st = parseList(n->body, inEnv, false);
                if (st == Stop::Middle) {
                    auto m = makeNode(K::Middle, AtomClass::Rel);
                    m->cp = readDelimiter();
                    n->body.push_back(std::move(m));
                    continue;
                }
                // Any other terminator is an error, so \left and \right must stand in the same
                // cell and the same group.
                if (st != Stop::Right)
                    fail(st == Stop::End ? QStringLiteral("\\left without \\right") : stopMessage(st));
                break;
            }
            n->cp2 = readDelimiter();
            list.push_back(std::move(n));
            return true;
        }
        static const QHash<QString, std::pair<int, AtomClass>> bigs = {
            {QStringLiteral("big"), {1, AtomClass::Ord}}, {QStringLiteral("Big"), {2, AtomClass::Ord}},
            {QStringLiteral("bigg"), {3, AtomClass::Ord}}, {QStringLiteral("Bigg"), {4, AtomClass::Ord}},
            {QStringLiteral("bigl"), {1, AtomClass::Open}}, {QStringLiteral("Bigl"), {2, AtomClass::Open}},
            {QStringLiteral("biggl"), {3, AtomClass::Open}}, {QStringLiteral("Biggl"), {4, AtomClass::Open}},
            {QStringLiteral("bigr"), {1, AtomClass::Close}}, {QStringLiteral("Bigr"), {2, AtomClass::Close}},
            {QStringLiteral("biggr"), {3, AtomClass::Close}}, {QStringLiteral("Biggr"), {4, AtomClass::Close}},
            {QStringLiteral("bigm"), {1, AtomClass::Rel}}, {QStringLiteral("Bigm"), {2, AtomClass::Rel}},
            {QStringLiteral("biggm"), {3, AtomClass::Rel}}, {QStringLiteral("Biggm"), {4, AtomClass::Rel}},
        };
        if (auto it = bigs.constFind(name); it != bigs.constEnd()) {
            auto n = makeNode(K::BigDelim, it->second);
            n->cp = readDelimiter();
            n->size = it->first;
            list.push_back(std::move(n));
            return true;
        }
        static const QHash<QString, Alphabet> alphabets = {
            {QStringLiteral("mathbf"), Alphabet::Bold}, {QStringLiteral("mathrm"), Alphabet::Roman},
            {QStringLiteral("mathit"), Alphabet::Italic}, {QStringLiteral("mathbb"), Alphabet::DoubleStruck},
            {QStringLiteral("mathcal"), Alphabet::Script}, {QStringLiteral("mathscr"), Alphabet::Script},
            {QStringLiteral("mathfrak"), Alphabet::Fraktur}, {QStringLiteral("mathsf"), Alphabet::Sans},
            {QStringLiteral("mathtt"), Alphabet::Mono}, {QStringLiteral("boldsymbol"), Alphabet::BoldItalic},
            {QStringLiteral("bm"), Alphabet::BoldItalic}, {QStringLiteral("mathnormal"), Alphabet::Default},
            {QStringLiteral("pmb"), Alphabet::BoldItalic}, {QStringLiteral("Bbb"), Alphabet::DoubleStruck},
            {QStringLiteral("bold"), Alphabet::Bold}, {QStringLiteral("mathup"), Alphabet::Roman},
            {QStringLiteral("frak"), Alphabet::Fraktur}, {QStringLiteral("mathsfit"), Alphabet::SansItalic},
        };
        if (auto it = alphabets.constFind(name); it != alphabets.constEnd()) {
            auto g = makeNode(K::Group);
            g->body = parseWithAlphabet(*it);
            list.push_back(std::move(g));
            return true;
        }
        static const QHash<QString, Alphabet> switches = {
            {QStringLiteral("bf"), Alphabet::Bold}, {QStringLiteral("rm"), Alphabet::Roman},
            {QStringLiteral("it"), Alphabet::Italic}, {QStringLiteral("cal"), Alphabet::Script},
            {QStringLiteral("sf"), Alphabet::Sans}, {QStringLiteral("tt"), Alphabet::Mono},
        };
        if (auto it = switches.constFind(name); it != switches.constEnd()) {
            // No node is made. The letters that follow are mapped differently until the group,
            // argument or cell that saved the alphabet restores it.
            alphabet = *it;
            return true;
        }
        if (name == u"text" || name == u"textrm" || name == u"mbox" || name == u"textnormal"
            || name == u"textbf" || name == u"textit" || name == u"textsf" || name == u"texttt"
            || name == u"hbox" || name == u"textup" || name == u"emph" || name == u"textsl") {
            list.push_back(textNode(readRawGroup(), name == u"textbf", name == u"textit" || name == u"emph"));
            return true;
        }
        static const QHash<QString, std::pair<uint, bool>> accents = {
            {QStringLiteral("hat"), {0x302, false}}, {QStringLiteral("widehat"), {0x302, true}},
            {QStringLiteral("bar"), {0x304, false}}, {QStringLiteral("vec"), {0x20D7, false}},
            {QStringLiteral("dot"), {0x307, false}}, {QStringLiteral("ddot"), {0x308, false}},
            {QStringLiteral("dddot"), {0x20DB, false}}, {QStringLiteral("tilde"), {0x303, false}},
            {QStringLiteral("widetilde"), {0x303, true}}, {QStringLiteral("acute"), {0x301, false}},
            {QStringLiteral("grave"), {0x300, false}}, {QStringLiteral("breve"), {0x306, false}},
            {QStringLiteral("check"), {0x30C, false}}, {QStringLiteral("widecheck"), {0x30C, true}},
            {QStringLiteral("mathring"), {0x30A, false}}, {QStringLiteral("overrightarrow"), {0x2192, true}},
            {QStringLiteral("overleftarrow"), {0x2190, true}}, {QStringLiteral("overleftrightarrow"), {0x2194, true}},
            {QStringLiteral("vv"), {0x2192, true}}, {QStringLiteral("Overrightarrow"), {0x21D2, true}},
            {QStringLiteral("overleftharpoon"), {0x21BC, true}}, {QStringLiteral("overrightharpoon"), {0x21C0, true}},
            {QStringLiteral("overgroup"), {0x23E0, true}}, {QStringLiteral("overlinesegment"), {0x2194, true}},
            {QStringLiteral("ddddot"), {0x20DC, false}},
        };
        if (auto it = accents.constFind(name); it != accents.constEnd()) {
            auto n = makeNode(K::Accent);
            n->cp = it->first;
            n->stretchy = it->second;
            n->body = parseArgument();
            list.push_back(std::move(n));
            return true;
        }
        static const QHash<QString, uint> underAccents = {
            {QStringLiteral("underrightarrow"), 0x2192}, {QStringLiteral("underleftarrow"), 0x2190},
            {QStringLiteral("underleftrightarrow"), 0x2194}, {QStringLiteral("undergroup"), 0x23E1},
            {QStringLiteral("underlinesegment"), 0x2194}, {QStringLiteral("utilde"), 0x303},
        };
        if (auto it = underAccents.constFind(name); it != underAccents.constEnd()) {
            auto n = makeNode(K::Accent);
            n->cp = *it;
            n->stretchy = true;
            n->under = true;
            n->body = parseArgument();
            list.push_back(std::move(n));
            return true;
        }
        if (name == u"overline" || name == u"underline" || name == u"underbar") {
            auto n = makeNode(name == u"overline" ? K::Overline : K::Underline);
            n->body = parseArgument();
            list.push_back(std::move(n));
            return true;
        }
        if (name == u"overbrace" || name == u"underbrace" || name == u"overbracket" || name == u"underbracket") {
            auto n = makeNode(K::Brace, AtomClass::Op);
            n->under = name.startsWith(u"under");
            n->cp = name.endsWith(u"bracket") ? (n->under ? 0x23B5 : 0x23B4) : (n->under ? 0x23DF : 0x23DE);
            n->body = parseArgument();
            n->limits = 1;
            list.push_back(std::move(n));
            return true;
        }
        if (name == u"overset" || name == u"underset" || name == u"stackrel") {
            auto n = makeNode(K::Stack);
            // The source gives the script first and the base second, so they must be read in this
            // order.
            MathList script = parseArgument();
            n->body = parseArgument();
            (name == u"underset" ? n->third : n->second) = std::move(script);
            // A base of one symbol passes on its class, so \overset{?}{=} is spaced like the =
            // alone. For other bases \stackrel gives a relation and the rest an ordinary atom.
            n->cls = (n->body.size() == 1 && n->body.front()->kind == K::Symbol) ? n->body.front()->cls
                     : name == u"stackrel" ? AtomClass::Rel : AtomClass::Ord;
            list.push_back(std::move(n));
            return true;
        }
        if (name == u"xrightarrow" || name == u"xleftarrow" || name == u"xleftrightarrow"
            || name == u"xRightarrow" || name == u"xLeftarrow" || name == u"xLeftrightarrow"
            || name == u"xmapsto" || name == u"xhookrightarrow" || name == u"xrightleftharpoons"
            || name == u"xlongequal" || name == u"xhookleftarrow" || name == u"xtwoheadrightarrow"
            || name == u"xtwoheadleftarrow" || name == u"xrightharpoonup" || name == u"xrightharpoondown"
            || name == u"xleftharpoonup" || name == u"xleftharpoondown" || name == u"xleftrightharpoons"
            || name == u"xrightleftarrows" || name == u"xtofrom" || name == u"xrightequilibrium"
            || name == u"xleftequilibrium") {
            auto n = makeNode(K::XArrow, AtomClass::Rel);
            static const QHash<QString, uint> arrows = {
                {QStringLiteral("xrightarrow"), 0x2192}, {QStringLiteral("xleftarrow"), 0x2190},
                {QStringLiteral("xleftrightarrow"), 0x2194}, {QStringLiteral("xRightarrow"), 0x21D2},
                {QStringLiteral("xLeftarrow"), 0x21D0}, {QStringLiteral("xLeftrightarrow"), 0x21D4},
                {QStringLiteral("xmapsto"), 0x21A6}, {QStringLiteral("xhookrightarrow"), 0x21AA},
                {QStringLiteral("xrightleftharpoons"), 0x21CC}, {QStringLiteral("xlongequal"), '='},
                {QStringLiteral("xhookleftarrow"), 0x21A9}, {QStringLiteral("xtwoheadrightarrow"), 0x21A0},
                {QStringLiteral("xtwoheadleftarrow"), 0x219E}, {QStringLiteral("xrightharpoonup"), 0x21C0},
                {QStringLiteral("xrightharpoondown"), 0x21C1}, {QStringLiteral("xleftharpoonup"), 0x21BC},
                {QStringLiteral("xleftharpoondown"), 0x21BD}, {QStringLiteral("xleftrightharpoons"), 0x21CB},
                {QStringLiteral("xrightleftarrows"), 0x21C4}, {QStringLiteral("xtofrom"), 0x21C4},
                {QStringLiteral("xrightequilibrium"), 0x21CC}, {QStringLiteral("xleftequilibrium"), 0x21CB},
            };
            // value() yields 0 for a missing key, so each name in the condition above needs an
            // entry in this table.
            n->cp = arrows.value(name);
            QString below;
            // The optional part is the label below and comes first: \xrightarrow[b]{a} has b under
            // and a over the arrow.
            if (readOptional(below))
                n->third = parseInner(below);
            n->second = parseArgument();
            list.push_back(std::move(n));
            return true;
        }
        if (name == u"not") {
            skipSpace();
            MathList next;
            if (atEnd())
                fail(QStringLiteral("\\not without a relation"));
            // Reads into a list of its own to make sure that exactly one symbol follows; a group
            // or a fraction cannot be struck out this way.
            if (!parseItem(next, stop, inEnv) || next.size() != 1 || next.front()->kind != K::Symbol)
                fail(QStringLiteral("\\not needs a symbol"));
            NodePtr n = std::move(next.front());
            // A ready-made negated character is preferred, with the plain symbol and a slash over
            // it as the fallback. The node keeps its class either way.
            if (const uint neg = negated(n->cp))
                n->cp = neg;
            else
                n->cp2 = 0x2215;  // drawn over the symbol
            list.push_back(std::move(n));
            return true;
        }
        if (name == u"pmod" || name == u"pod") {
            // amsmath: 18 mu before the parenthesis in display, 8 mu elsewhere.
            list.push_back(space(18, true));
            // Changes the space just added: `amount` holds for display style and this value for
            // the others.
            list.back()->textAmount = 8;
            list.push_back(symbol('(', AtomClass::Open));
            if (name == u"pmod") {
                auto op = makeNode(K::NamedOp, AtomClass::Ord);
                op->text = QStringLiteral("mod");
                list.push_back(std::move(op));
                list.push_back(space(6, true));
            }
            auto g = makeNode(K::Group);
            g->body = parseArgument();
            list.push_back(std::move(g));
            list.push_back(symbol(')', AtomClass::Close));
            return true;
        }
        if (name == u"bmod" || name == u"mod") {
            if (name == u"mod") {
                list.push_back(space(18, true));
                list.back()->textAmount = 12;
            }
            // \bmod stands between two operands and is a binary operator; \mod is an ordinary atom
            // with its own spaces around it.
            auto op = makeNode(K::NamedOp, name == u"bmod" ? AtomClass::Bin : AtomClass::Ord);
            op->text = QStringLiteral("mod");
            list.push_back(std::move(op));
            if (name == u"mod")
                list.push_back(space(6, true));
            return true;
        }
        if (name == u"boxed" || name == u"fbox") {
            auto n = makeNode(K::Boxed);
            if (name == u"fbox")
                n->body.push_back(textNode(readRawGroup(), false, false));
            else
                n->body = parseArgument();
            list.push_back(std::move(n));
            return true;
        }
        if (name == u"phantom" || name == u"hphantom" || name == u"vphantom") {
            auto n = makeNode(K::Phantom);
            // The flags tell which dimensions the unseen body keeps: \hphantom only its width,
            // \vphantom only its height and depth, \phantom both.
            n->hPhantom = name != u"vphantom";
            n->vPhantom = name != u"hphantom";
            n->body = parseArgument();
            list.push_back(std::move(n));
            return true;
        }
        if (name == u"smash") {
            auto n = makeNode(K::Smash);
            QString which;
            if (readOptional(which)) {
                which = which.trimmed();
                if (which != u"t" && which != u"b" && which != u"tb" && which != u"bt")
                    fail(QStringLiteral("bad \\smash option ") + which);
                n->size = which == u"t" ? 1 : which == u"b" ? 2 : 0;  // 1: top only, 2: bottom only
            }
            n->body = parseArgument();
            list.push_back(std::move(n));
            return true;
        }
        if (name == u"colorbox" || name == u"fcolorbox") {
            // Text on a coloured ground (framed in the first colour for \fcolorbox).
            auto n = makeNode(K::Boxed);
            // \fcolorbox has the frame colour first, then the ground. For \colorbox `color` stays
            // invalid, which means no frame.
            if (name == u"fcolorbox")
                n->color = readColour();
            n->background = readColour();
            n->body.push_back(textNode(readRawGroup(), false, false));
            list.push_back(std::move(n));
            return true;
        }
        if (name == u"color" || name == u"textcolor") {
            const QColor color = readColour();
            auto n = makeNode(K::Color);
            n->color = color;
            if (name != u"color") {
                n->body = parseArgument();
                list.push_back(std::move(n));
                return true;
            }
            // \color switches the rest of the enclosing group.
            const Stop st = parseList(n->body, inEnv, false);
            // As with \over, the list read here ran to the end of the enclosing group, so its
            // terminator belongs to the caller and goes up in `stop`.
            list.push_back(std::move(n));
            stop = st;
            return false;
        }
        static const QHash<QString, double> sizes = {
            {QStringLiteral("tiny"), 0.5}, {QStringLiteral("scriptsize"), 0.7}, {QStringLiteral("footnotesize"), 0.8},
            {QStringLiteral("small"), 0.9}, {QStringLiteral("normalsize"), 1.0}, {QStringLiteral("large"), 1.2},
            {QStringLiteral("Large"), 1.44}, {QStringLiteral("LARGE"), 1.728}, {QStringLiteral("huge"), 2.074},
            {QStringLiteral("Huge"), 2.488},
        };
        if (auto it = sizes.constFind(name); it != sizes.constEnd()) {
            // Like \color, a size switches the rest of the enclosing group.
            auto n = makeNode(K::Scale);
            n->amount = *it;
            const Stop st = parseList(n->body, inEnv, false);
            list.push_back(std::move(n));
            stop = st;
            return false;
        }
        if (name == u"displaystyle" || name == u"textstyle" || name == u"scriptstyle"
            || name == u"scriptscriptstyle") {
            auto n = makeNode(K::StyleChange, AtomClass::None);
            // Leaves only a marker in the list. Unlike \color, it does not take the rest of the
            // group into its body, so the items that follow remain its neighbours.
            n->size = name == u"displaystyle" ? 0 : name == u"textstyle" ? 1 : name == u"scriptstyle" ? 2 : 3;
            list.push_back(std::move(n));
            return true;
        }
        static const QHash<QString, AtomClass> classes = {
            {QStringLiteral("mathord"), AtomClass::Ord}, {QStringLiteral("mathop"), AtomClass::Op},
            {QStringLiteral("mathbin"), AtomClass::Bin}, {QStringLiteral("mathrel"), AtomClass::Rel},
            {QStringLiteral("mathopen"), AtomClass::Open}, {QStringLiteral("mathclose"), AtomClass::Close},
            {QStringLiteral("mathpunct"), AtomClass::Punct}, {QStringLiteral("mathinner"), AtomClass::Inner},
        };
        if (auto it = classes.constFind(name); it != classes.constEnd()) {
            // The group gets the class named by the command, whatever is in it. This is how
            // \mathop{...} comes to accept \limits.
            auto g = makeNode(K::Group, *it);
            g->body = parseArgument();
            list.push_back(std::move(g));
            return true;
        }
        if (name == u"substack") {
            auto arr = makeNode(K::Array);
            arr->align = QStringLiteral("c");
            arr->arrayStyle = -1;  // the current style
            arr->colGapEm = 0;
            skipSpace();
            if (atEnd() || s[pos] != u'{')
                fail(QStringLiteral("missing {"));
            ++pos;
            std::vector<MathList> row;
            for (;;) {
                MathList cell;
                const Stop st = parseList(cell, true, false);
                row.push_back(std::move(cell));
                arr->rows.push_back(std::move(row));
                row.clear();
                if (st == Stop::Newline)
                    continue;
                if (st != Stop::Brace)
                    fail(QStringLiteral("missing }"));
                break;
            }
            list.push_back(std::move(arr));
            return true;
        }
        if (name == u"begin") {
            parseEnvironment(list);
            return true;
        }
        if (name == u"tag" || name == u"tag*") {
            // The pointer is null in nested parsers, and a formula has one tag at most.
            if (!tag || tag->hasTag)
                fail(QStringLiteral("misplaced \\tag"));
            const QString raw = readRawGroup();
            tag->hasTag = true;
            // \tag{1} is set as (1), while \tag*{1} leaves out the parentheses. The tag is text,
            // so math in it needs $...$.
            tag->tag = parseText(name == u"tag" ? u'(' + raw + u')' : raw, false, false);
            return true;
        }
        if (name == u"notag" || name == u"nonumber" || name == u"label" || name == u"nobreak"
            || name == u"allowbreak" || name == u"limits" || name == u"relax") {
            // The label's name has to be consumed, or it would be typeset.
            if (name == u"label")
                readRawGroup();
            return true;
        }
        return parseMoreCommands(name, commandStart, list, stop, inEnv);
    }

    NodePtr wrapped(Node::Kind kind, MathList body, int size = 0)
    {
        auto n = makeNode(kind);
        n->body = std::move(body);
        n->size = size;
        return n;
    }

    // Commands that extend the core set: definitions, strike-outs, laps, rules, chemistry.
    bool parseMoreCommands(const QString &name, int commandStart, MathList &list, Stop &stop, bool inEnv)
    {
        using K = Node::Kind;
        if (name == u"def" || name == u"gdef" || name == u"edef" || name == u"xdef") {
            // The four forms are treated alike. Definitions here last for the whole formula, so
            // \gdef has nothing to add, and a body is expanded when the macro is used.
            define(QStringLiteral("def"));
            return true;
        }
        if (name == u"newcommand" || name == u"renewcommand" || name == u"providecommand" || name == u"let") {
            define(name);
            return true;
        }
        if (name == u"global" || name == u"long")
            return true;
        if (name == u"prescript") {
            // \prescript{sup}{sub}{base}: scripts on the left, flush against the base.
            auto scripts = makeNode(K::Group);
            // 3 is a value beyond the 0 to 2 of ordinary nodes and marks this empty group as a
            // carrier of left-hand scripts. The base follows as a separate node.
            scripts->limits = 3;
            // The two declarations run from left to right, so the superscript is read first, as it
            // stands in the source.
            MathList sup = parseArgument(), sub = parseArgument();
            if (!sup.empty())
                scripts->sup = std::make_unique<MathList>(std::move(sup));
            if (!sub.empty())
                scripts->sub = std::make_unique<MathList>(std::move(sub));
            list.push_back(std::move(scripts));
            auto base = makeNode(K::Group);
            base->body = parseArgument();
            list.push_back(std::move(base));
            return true;
        }
        if (name == u"angln") {
            MathList n;
            n.push_back(symbol('n', AtomClass::Ord));
            list.push_back(wrapped(K::Cancel, std::move(n), 6));
            return true;
        }
        static const QHash<QString, int> cancels = {
            {QStringLiteral("cancel"), 1}, {QStringLiteral("bcancel"), 2}, {QStringLiteral("xcancel"), 3},
            {QStringLiteral("sout"), 4}, {QStringLiteral("phase"), 5}, {QStringLiteral("angl"), 6},
        };
        if (auto it = cancels.constFind(name); it != cancels.constEnd()) {
            // \sout takes text, so its argument must not be parsed as math here; the body is
            // filled in just below.
            list.push_back(wrapped(K::Cancel, name == u"sout" ? MathList() : parseArgument(), *it));
            if (name == u"sout")
                list.back()->body.push_back(textNode(readRawGroup(), false, false));
            return true;
        }
        static const QHash<QString, int> laps = {
            {QStringLiteral("llap"), 0}, {QStringLiteral("clap"), 1}, {QStringLiteral("rlap"), 2},
            {QStringLiteral("mathllap"), 0}, {QStringLiteral("mathclap"), 1}, {QStringLiteral("mathrlap"), 2},
        };
        if (auto it = laps.constFind(name); it != laps.constEnd()) {
            MathList body;
            // The names that begin with `math` take math and the plain ones take text, in which
            // math needs $...$.
            if (name.startsWith(u"math"))
                body = parseArgument();
            else
                body.push_back(textNode(readRawGroup(), false, false));
            list.push_back(wrapped(K::Lap, std::move(body), *it));
            return true;
        }
        if (name == u"rule") {
            auto n = makeNode(K::Rule);
            QString raise;
            // Order in the source: \rule[raise]{width}{height}. The lengths are kept in em, and
            // length() turns mu into em as well, since no flag is passed.
            if (readOptional(raise))
                n->ruleRaise = length(raise);
            n->amount = length(readRawGroup());
            n->ruleHeight = length(readRawGroup());
            list.push_back(std::move(n));
            return true;
        }
        if (name == u"raisebox") {
            const double by = length(readRawGroup());
            MathList body;
            body.push_back(textNode(readRawGroup(), false, false));
            list.push_back(wrapped(K::Raise, std::move(body)));
            list.back()->amount = by;
            return true;
        }
        if (name == u"vcenter") {
            // size 1 tells \vcenter apart from \raisebox, which leaves it 0 and gives its distance
            // in `amount`.
            list.push_back(wrapped(K::Raise, parseArgument(), 1));
            return true;
        }
        if (name == u"mathchoice") {
            auto n = makeNode(K::Choice);
            std::vector<MathList> choices;
            // Exactly four arguments, one for each style from display to scriptscript. All are
            // parsed, though only one will be shown.
            for (int i = 0; i < 4; ++i)
                choices.push_back(parseArgument());
            n->rows.push_back(std::move(choices));
            list.push_back(std::move(n));
            return true;
        }
        if (name == u"genfrac") {
            auto n = makeNode(K::Fraction, AtomClass::Inner);
            // Each of the first four is a group or a single token: \genfrac ( ] {2pt}{1}a{a+1}.
            const QString left = readMacroArgument(name).trimmed(), right = readMacroArgument(name).trimmed();
            // An empty argument means no delimiter, stored as 0.
            n->cp = left.isEmpty() ? 0 : parseDelimiterText(left);
            n->cp2 = right.isEmpty() ? 0 : parseDelimiterText(right);
            const QString thickness = readMacroArgument(name).trimmed();
            // Only whether there is a bar is kept, not how thick it is: empty means the normal
            // bar, `0pt` means none.
            n->hasBar = thickness.isEmpty() || length(thickness) > 0;
            const QString style = readMacroArgument(name).trimmed();
            n->size = style.isEmpty() ? -1 : std::clamp(style.toInt(), 0, 3);
            n->body = parseArgument();
            n->second = parseArgument();
            list.push_back(std::move(n));
            return true;
        }
        if (name == u"above" || name == u"brace" || name == u"brack") {
            auto n = makeNode(K::Fraction, AtomClass::Inner);
            n->size = -1;
            if (name == u"above") {
                skipSpace();
                QString thickness;
                if (!atEnd() && s[pos] == u'{') {
                    thickness = readRawGroup();
                } else {
                    const int start = pos;
                    // A bare thickness such as `1pt` ends after the two letters of its unit, and
                    // the denominator starts right behind it. A minus sign is not accepted, unlike
                    // in \kern.
                    while (pos < s.size() && (s[pos].isDigit() || s[pos] == u'.'))
                        ++pos;
                    pos = std::min(pos + 2, int(s.size()));
                    thickness = s.mid(start, pos - start);
                }
                n->hasBar = length(thickness) > 0;
            } else {
                n->hasBar = false;
                n->cp = name == u"brace" ? '{' : '[';
                n->cp2 = name == u"brace" ? '}' : ']';
            }
            // Infix like \over: what was read so far becomes the numerator, and the rest of the
            // group the denominator.
            n->body = std::move(list);
            list.clear();
            stop = parseList(n->second, inEnv, false);
            list.push_back(std::move(n));
            return false;
        }
        if (name == u"bgroup") {
            auto g = makeNode(K::Group);
            const Alphabet saved = alphabet;
            const Stop st = parseList(g->body, false, false);
            alphabet = saved;
            // \egroup and } both give Stop::Brace, so either one closes a \bgroup.
            if (st != Stop::Brace)
                fail(QStringLiteral("\\bgroup without \\egroup"));
            list.push_back(std::move(g));
            return true;
        }
        if (name == u"egroup") {
            stop = Stop::Brace;
            return false;
        }
        if (name == u"href" || name == u"htmlClass" || name == u"htmlId" || name == u"htmlStyle"
            || name == u"htmlData" || name == u"TextOrMath") {
            // Links and page attributes have no meaning in a picture: the content is drawn
            // (for \TextOrMath, its math form).
            readRawGroup();
            auto g = makeNode(K::Group);
            g->body = parseArgument();
            list.push_back(std::move(g));
            return true;
        }
        if (name == u"url") {
            list.push_back(textNode(readRawGroup(), false, false));
            return true;
        }
        if (name == u"verb" || name == u"verb*") {
            if (atEnd())
                fail(QStringLiteral("\\verb without text"));
            const QChar delimiter = s[pos++];
            // The text runs to the next occurrence of its first character, so \verb|a_b| gives
            // a_b. Nothing in between is interpreted, backslashes included.
            const int end = s.indexOf(delimiter, pos);
            if (end < 0)
                fail(QStringLiteral("unclosed \\verb"));
            auto n = makeNode(K::Text);
            n->text = s.mid(pos, end - pos);
            pos = end + 1;
            list.push_back(std::move(n));
            return true;
        }
        if (name == u"char") {
            skipSpace();
            int base = 10;
            if (!atEnd() && (s[pos] == u'"' || s[pos] == u'\'')) {
                // \char"41, \char'101 and \char65 are the same character: hexadecimal, octal and
                // decimal 65, the letter A.
                base = s[pos] == u'"' ? 16 : 8;
                ++pos;
            }
            const int start = pos;
            while (pos < s.size() && s[pos].isLetterOrNumber() && pos - start < 8)
                ++pos;
            bool ok = false;
            const uint cp = s.mid(start, pos - start).toUInt(&ok, base);
            // Zero, surrogate halves and numbers beyond U+10FFFF are not characters and must not
            // reach the symbol lookup.
            if (!ok || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
                fail(QStringLiteral("bad \\char"));
            list.push_back(symbol(cp, classOfChar(cp)));
            return true;
        }
        if (name == u"mathstrut") {
            auto n = makeNode(K::Phantom);
            // An unseen parenthesis that keeps its height and depth but takes no width.
            n->hPhantom = false;
            n->body.push_back(symbol('(', AtomClass::Open));
            list.push_back(std::move(n));
            return true;
        }
        if (name == u"ce" || name == u"pu") {
            QString error;
            const QString tex = chemistryToTex(readRawGroup(), name == u"pu", error);
            if (!error.isEmpty())
                fail(QStringLiteral("\\") + name + QStringLiteral(": ") + error);
            auto g = makeNode(K::Group);
            // The chemistry was rewritten as TeX and is parsed like any nested piece, so the
            // macros of this formula apply to it too.
            g->body = parseInner(tex);
            list.push_back(std::move(g));
            return true;
        }
        if (name == u"Set" || name == u"set" || name == u"Braket") {
            // Set-builder notation: the bar between the parts is a relation, a tall one in \Set.
            const QString body = readRawGroup();
            const bool tall = name != u"set";
            // The command is rewritten as TeX source and parsed again: \set{x|x>0} becomes
            // `\{\,x\mid x>0\,\}`. The space after \mid keeps it from joining the letter behind
            // it.
            QString tex = name == u"Braket" ? QStringLiteral("\\left\\langle ")
                          : tall ? QStringLiteral("\\left\\{\\,") : QStringLiteral("\\{\\,");
            int level = 0;
            for (int i = 0; i < body.size(); ++i) {
                const QChar c = body[i];
                // A backslash is copied together with the next character, so \{ and \} do not
                // change the level. \| outside braces is the double bar between the parts.
                if (c == u'\\' && i + 1 < body.size()) {
                    if (body[i + 1] == u'|' && level == 0) {
                        tex += tall ? QStringLiteral("\\;\\middle\\|\\;") : QStringLiteral("\\parallel ");
                    } else {
                        tex += c;
                        tex += body[i + 1];
                    }
                    ++i;
                    continue;
                }
                level += c == u'{' ? 1 : c == u'}' ? -1 : 0;
                // Only a bar outside braces separates the parts, so {|x|} in braces keeps its bars
                // as they are.
                if (c == u'|' && level == 0)
                    tex += tall ? QStringLiteral("\\;\\middle|\\;") : QStringLiteral("\\mid ");
                else
                    tex += c;
            }
            tex += name == u"Braket" ? QStringLiteral("\\right\\rangle")
                   : tall ? QStringLiteral("\\,\\right\\}") : QStringLiteral("\\,\\}");
            auto g = makeNode(K::Group);
            g->body = parseInner(tex);
            list.push_back(std::move(g));
            return true;
        }
        if (name == u"ldotp" || name == u"cdotp") {
            list.push_back(symbol(name == u"ldotp" ? '.' : 0x22C5, AtomClass::Punct));
            return true;
        }
        if (name == u"message") {
            readRawGroup();
            return true;
        }
        if (name == u"errmessage")
            fail(readRawGroup());
        if (name == u"includegraphics")
            fail(QStringLiteral("\\includegraphics: pictures inside formulas are not shown"));
        if (auto it = builtinMacros().constFind(name); it != builtinMacros().constEnd()) {
            // Expanding calls parseItem() again from inside itself, so a chain of built-in macros
            // uses stack and has to count as nesting.
            DepthGuard guard(*this);
            expand(commandStart, *it, name);
            skipSpace();
            // parseItem() must not be called without a character to read.
            if (atEnd()) {
                stop = Stop::End;
                return false;
            }
            // Reads one item of the expanded body. Whatever else the body holds stays in the
            // source, and the list that is being read goes on with it.
            return parseItem(list, stop, inEnv);
        }
        fail(QStringLiteral("unknown command \\") + name);
    }
};

}  // namespace

// Each call has a parser and macro table of its own, so no definition passes from one formula to
// the next. `out` is filled while parsing: after a false result it may hold part of the formula
// and must not be used. `error` is written only on failure.
bool parseFormula(const QString &tex, ParsedFormula &out, QString &error)
{
    try {
        Parser p(tex);
        p.parseTop(out);
        return true;
    } catch (const Failure &f) {
        error = f.message;
        return false;
    }
}

}  // namespace glyphtex
