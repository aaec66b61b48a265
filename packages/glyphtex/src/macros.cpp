/*
 * Keeps the commands whose meaning is plain TeX source instead of code in the parser. The table is
 * built on the first call and then shared, read-only, by all callers. The parser looks here last,
 * after its own commands, symbols and operators, replaces the call with the body and reads on from
 * the same place. A body may therefore name another entry, which is expanded in its turn.
 */
#include "macros.h"

namespace glyphtex {

const QHash<QString, Macro> &builtinMacros()
{
    static const QHash<QString, Macro> table = [] {
        QHash<QString, Macro> t;
        // `args` must cover the highest #n in the body, because expansion fails on a parameter
        // beyond that count.
        auto def = [&](const char *name, int args, const char *body) {
            t.insert(QLatin1String(name), Macro{args, QString::fromUtf8(body), false, {}});
        };
        // Only %1 is filled in here; #1 stays for the parser, so red gets the body
        // \textcolor{red}{#1}.
        for (const char *colour : {"red", "blue", "green", "orange", "pink", "purple", "gray"})
            t.insert(QLatin1String(colour), Macro{1, QStringLiteral("\\textcolor{%1}{#1}").arg(QLatin1String(colour)), false, {}});
        def("bra", 1, "\\mathinner{\\langle{#1}|}");
        def("ket", 1, "\\mathinner{|{#1}\\rangle}");
        def("braket", 1, "\\mathinner{\\langle{#1}\\rangle}");
        def("Bra", 1, "\\left\\langle #1\\right|");
        def("Ket", 1, "\\left|#1\\right\\rangle");
        def("TeX", 0, "\\mathrm{T\\kern-.1667em\\raisebox{-.5ex}{E}\\kern-.125em X}");
        // \raisebox reads its second group as text, so the small A needs its own $...$ to be set
        // as math.
        def("LaTeX", 0, "\\mathrm{L\\kern-.36em\\raisebox{.2em}{$\\scriptstyle A$}\\kern-.15em\\TeX}");
        def("varlimsup", 0, "\\mathop{\\overline{\\mathrm{lim}}}");
        def("varliminf", 0, "\\mathop{\\underline{\\mathrm{lim}}}");
        def("varinjlim", 0, "\\mathop{\\underrightarrow{\\mathrm{lim}}}");
        def("varprojlim", 0, "\\mathop{\\underleftarrow{\\mathrm{lim}}}");
        def("enskip", 0, "\\hspace{0.5em}");
        def("nobreakspace", 0, "~");
        def("textmd", 1, "\\text{#1}");
        // Colons joined to relations, kerned together as one relation.
        def("colonapprox", 0, "\\mathrel{\\vcentcolon\\mkern-1.2mu\\approx}");
        def("Colonapprox", 0, "\\mathrel{\\dblcolon\\mkern-1.2mu\\approx}");
        // Expands in two steps: this body becomes \Colonapprox, which the parser then looks up
        // again.
        def("coloncolonapprox", 0, "\\Colonapprox");
        def("colonsim", 0, "\\mathrel{\\vcentcolon\\mkern-1.2mu\\sim}");
        def("Colonsim", 0, "\\mathrel{\\dblcolon\\mkern-1.2mu\\sim}");
        def("coloncolonsim", 0, "\\Colonsim");
        def("colonminus", 0, "\\mathrel{\\vcentcolon\\mkern-1.2mu\\mathrel{-}}");
        def("Coloneq", 0, "\\mathrel{\\dblcolon\\mkern-1.2mu\\mathrel{-}}");
        def("coloncolonminus", 0, "\\Coloneq");
        def("eqcolon", 0, "\\mathrel{\\mathrel{-}\\mkern-1.2mu\\vcentcolon}");
        def("Eqcolon", 0, "\\mathrel{\\mathrel{-}\\mkern-1.2mu\\dblcolon}");
        def("minuscoloncolon", 0, "\\Eqcolon");
        def("Coloneqq", 0, "\\mathrel{\\dblcolon\\mkern-1.2mu=}");
        def("coloncolonequals", 0, "\\Coloneqq");
        def("Eqqcolon", 0, "\\mathrel{=\\mkern-1.2mu\\dblcolon}");
        def("equalscoloncolon", 0, "\\Eqqcolon");
        def("approxcolon", 0, "\\mathrel{\\approx\\mkern-1.2mu\\vcentcolon}");
        def("approxcoloncolon", 0, "\\mathrel{\\approx\\mkern-1.2mu\\dblcolon}");
        def("simcolon", 0, "\\mathrel{\\sim\\mkern-1.2mu\\vcentcolon}");
        def("simcoloncolon", 0, "\\mathrel{\\sim\\mkern-1.2mu\\dblcolon}");
        return t;
    }();
    return table;
}

}  // namespace glyphtex
