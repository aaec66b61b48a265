/*
 * Maps TeX command names and single characters to Unicode code points, atom classes and operator
 * flags for math typesetting. The static arrays are the source data; each of the three lookup
 * functions builds a hash from them on its first call and then returns pointers into that hash, or
 * null when nothing matches. Row order matters, because a later row replaces an earlier one with
 * the same key. The remaining functions are plain computations on a code point that share no state
 * with the tables: restyling letters and digits into a math alphabet, classing a raw character,
 * detecting CJK and finding a negated form.
 */
#include "symbols.h"

#include <QHash>

namespace glyphtex {

namespace {

using C = AtomClass;

// One named symbol. Several names may share a code point and still differ in class: lvert, rvert
// and vert are all '|', but open, close and ordinary respectively, so the class cannot be worked
// out from the code point alone.
struct Entry {
    const char *name;
    // Held as a full 32-bit value because some rows lie beyond the 16-bit range, for example
    // varGamma at 0x1D6E4, which a single QChar cannot hold.
    uint cp;
    C cls;
};

// Names carry no leading backslash and are case-sensitive: gamma is 0x3B3, Gamma is 0x393.
// Following TeX, epsilon and phi take the symbol forms 0x3F5 and 0x3D5, while varepsilon and
// varphi take the plain letters 0x3B5 and 0x3C6. Greek capitals that look like Latin ones are
// stored as ASCII letters, so Rho is 'P' and mapAlphabet treats it as a Latin capital. Where rows
// share a code point, the last one decides what symbolForChar reports: 0x22B2 is binary as lhd,
// but the later vartriangleleft row makes the character a relation.
const Entry kSymbols[] = {
    // Greek
    {"alpha", 0x3B1, C::Ord}, {"beta", 0x3B2, C::Ord}, {"gamma", 0x3B3, C::Ord}, {"delta", 0x3B4, C::Ord},
    {"epsilon", 0x3F5, C::Ord}, {"varepsilon", 0x3B5, C::Ord}, {"zeta", 0x3B6, C::Ord}, {"eta", 0x3B7, C::Ord},
    {"theta", 0x3B8, C::Ord}, {"vartheta", 0x3D1, C::Ord}, {"iota", 0x3B9, C::Ord}, {"kappa", 0x3BA, C::Ord},
    {"varkappa", 0x3F0, C::Ord},
    {"lambda", 0x3BB, C::Ord}, {"mu", 0x3BC, C::Ord}, {"nu", 0x3BD, C::Ord}, {"xi", 0x3BE, C::Ord},
    {"omicron", 0x3BF, C::Ord}, {"pi", 0x3C0, C::Ord}, {"varpi", 0x3D6, C::Ord}, {"rho", 0x3C1, C::Ord},
    {"varrho", 0x3F1, C::Ord}, {"sigma", 0x3C3, C::Ord}, {"varsigma", 0x3C2, C::Ord}, {"tau", 0x3C4, C::Ord},
    {"upsilon", 0x3C5, C::Ord}, {"phi", 0x3D5, C::Ord}, {"varphi", 0x3C6, C::Ord}, {"chi", 0x3C7, C::Ord},
    {"psi", 0x3C8, C::Ord}, {"omega", 0x3C9, C::Ord},
    {"Gamma", 0x393, C::Ord}, {"Delta", 0x394, C::Ord}, {"Theta", 0x398, C::Ord}, {"Lambda", 0x39B, C::Ord},
    {"Xi", 0x39E, C::Ord}, {"Pi", 0x3A0, C::Ord}, {"Sigma", 0x3A3, C::Ord}, {"Upsilon", 0x3A5, C::Ord},
    {"Phi", 0x3A6, C::Ord}, {"Psi", 0x3A8, C::Ord}, {"Omega", 0x3A9, C::Ord},
    {"varGamma", 0x1D6E4, C::Ord}, {"varDelta", 0x1D6E5, C::Ord}, {"varTheta", 0x1D6E9, C::Ord},
    {"varLambda", 0x1D6EC, C::Ord}, {"varPi", 0x1D6F1, C::Ord}, {"varSigma", 0x1D6F4, C::Ord},
    {"varPhi", 0x1D6F7, C::Ord}, {"varPsi", 0x1D6F9, C::Ord}, {"varOmega", 0x1D6FA, C::Ord},
    // Binary operators
    {"pm", 0xB1, C::Bin}, {"mp", 0x2213, C::Bin}, {"times", 0xD7, C::Bin}, {"div", 0xF7, C::Bin},
    {"cdot", 0x22C5, C::Bin}, {"ast", 0x2217, C::Bin}, {"star", 0x22C6, C::Bin}, {"circ", 0x2218, C::Bin},
    {"bullet", 0x2219, C::Bin}, {"oplus", 0x2295, C::Bin}, {"ominus", 0x2296, C::Bin},
    {"otimes", 0x2297, C::Bin}, {"oslash", 0x2298, C::Bin}, {"odot", 0x2299, C::Bin},
    {"cap", 0x2229, C::Bin}, {"cup", 0x222A, C::Bin}, {"sqcap", 0x2293, C::Bin}, {"sqcup", 0x2294, C::Bin},
    {"uplus", 0x228E, C::Bin}, {"vee", 0x2228, C::Bin}, {"wedge", 0x2227, C::Bin}, {"lor", 0x2228, C::Bin},
    {"land", 0x2227, C::Bin}, {"setminus", 0x2216, C::Bin}, {"smallsetminus", 0x2216, C::Bin},
    {"wr", 0x2240, C::Bin}, {"diamond", 0x22C4, C::Bin}, {"bigtriangleup", 0x25B3, C::Bin},
    {"bigtriangledown", 0x25BD, C::Bin}, {"triangleleft", 0x25C1, C::Bin}, {"triangleright", 0x25B7, C::Bin},
    {"amalg", 0x2A3F, C::Bin}, {"dagger", 0x2020, C::Bin}, {"ddagger", 0x2021, C::Bin},
    {"centerdot", 0x22C5, C::Bin}, {"boxplus", 0x229E, C::Bin}, {"boxtimes", 0x22A0, C::Bin},
    // Relations
    {"leq", 0x2264, C::Rel}, {"le", 0x2264, C::Rel}, {"geq", 0x2265, C::Rel}, {"ge", 0x2265, C::Rel},
    {"neq", 0x2260, C::Rel}, {"ne", 0x2260, C::Rel}, {"equiv", 0x2261, C::Rel}, {"approx", 0x2248, C::Rel},
    {"approxeq", 0x224A, C::Rel}, {"sim", 0x223C, C::Rel}, {"simeq", 0x2243, C::Rel}, {"cong", 0x2245, C::Rel},
    {"propto", 0x221D, C::Rel}, {"ll", 0x226A, C::Rel}, {"gg", 0x226B, C::Rel}, {"prec", 0x227A, C::Rel},
    {"succ", 0x227B, C::Rel}, {"preceq", 0x2AAF, C::Rel}, {"succeq", 0x2AB0, C::Rel},
    {"subset", 0x2282, C::Rel}, {"supset", 0x2283, C::Rel}, {"subseteq", 0x2286, C::Rel},
    {"supseteq", 0x2287, C::Rel}, {"subsetneq", 0x228A, C::Rel}, {"supsetneq", 0x228B, C::Rel},
    {"nsubseteq", 0x2288, C::Rel}, {"nsupseteq", 0x2289, C::Rel},
    {"sqsubseteq", 0x2291, C::Rel}, {"sqsupseteq", 0x2292, C::Rel}, {"in", 0x2208, C::Rel},
    {"ni", 0x220B, C::Rel}, {"owns", 0x220B, C::Rel}, {"notin", 0x2209, C::Rel}, {"mid", 0x2223, C::Rel},
    {"nmid", 0x2224, C::Rel}, {"parallel", 0x2225, C::Rel}, {"nparallel", 0x2226, C::Rel},
    {"perp", 0x27C2, C::Rel}, {"vdash", 0x22A2, C::Rel}, {"dashv", 0x22A3, C::Rel}, {"models", 0x22A7, C::Rel},
    {"vDash", 0x22A8, C::Rel}, {"asymp", 0x224D, C::Rel}, {"doteq", 0x2250, C::Rel}, {"bowtie", 0x22C8, C::Rel},
    {"smile", 0x2323, C::Rel}, {"frown", 0x2322, C::Rel}, {"leqslant", 0x2A7D, C::Rel},
    {"geqslant", 0x2A7E, C::Rel}, {"lesssim", 0x2272, C::Rel}, {"gtrsim", 0x2273, C::Rel},
    {"nleq", 0x2270, C::Rel}, {"ngeq", 0x2271, C::Rel}, {"nless", 0x226E, C::Rel}, {"ngtr", 0x226F, C::Rel},
    {"nsim", 0x2241, C::Rel}, {"ncong", 0x2247, C::Rel}, {"triangleq", 0x225C, C::Rel},
    {"coloneqq", 0x2254, C::Rel}, {"coloneq", 0x2254, C::Rel}, {"eqqcolon", 0x2255, C::Rel},
    {"therefore", 0x2234, C::Rel}, {"because", 0x2235, C::Rel}, {"lll", 0x22D8, C::Rel}, {"ggg", 0x22D9, C::Rel},
    {"leqq", 0x2266, C::Rel}, {"geqq", 0x2267, C::Rel}, {"lneq", 0x2A87, C::Rel}, {"gneq", 0x2A88, C::Rel},
    {"sqsubset", 0x228F, C::Rel}, {"sqsupset", 0x2290, C::Rel}, {"Subset", 0x22D0, C::Rel},
    {"varpropto", 0x221D, C::Rel}, {"eqsim", 0x2242, C::Rel}, {"backsim", 0x223D, C::Rel},
    // Arrows
    {"to", 0x2192, C::Rel}, {"rightarrow", 0x2192, C::Rel}, {"leftarrow", 0x2190, C::Rel},
    {"gets", 0x2190, C::Rel}, {"leftrightarrow", 0x2194, C::Rel}, {"Rightarrow", 0x21D2, C::Rel},
    {"Leftarrow", 0x21D0, C::Rel}, {"Leftrightarrow", 0x21D4, C::Rel}, {"implies", 0x27F9, C::Rel},
    {"impliedby", 0x27F8, C::Rel}, {"iff", 0x27FA, C::Rel}, {"longrightarrow", 0x27F6, C::Rel},
    {"longleftarrow", 0x27F5, C::Rel}, {"longleftrightarrow", 0x27F7, C::Rel},
    {"Longrightarrow", 0x27F9, C::Rel}, {"Longleftarrow", 0x27F8, C::Rel},
    {"Longleftrightarrow", 0x27FA, C::Rel}, {"mapsto", 0x21A6, C::Rel}, {"longmapsto", 0x27FC, C::Rel},
    {"uparrow", 0x2191, C::Rel}, {"downarrow", 0x2193, C::Rel}, {"updownarrow", 0x2195, C::Rel},
    {"Uparrow", 0x21D1, C::Rel}, {"Downarrow", 0x21D3, C::Rel}, {"Updownarrow", 0x21D5, C::Rel},
    {"nearrow", 0x2197, C::Rel}, {"searrow", 0x2198, C::Rel}, {"swarrow", 0x2199, C::Rel},
    {"nwarrow", 0x2196, C::Rel}, {"hookrightarrow", 0x21AA, C::Rel}, {"hookleftarrow", 0x21A9, C::Rel},
    {"rightharpoonup", 0x21C0, C::Rel}, {"rightharpoondown", 0x21C1, C::Rel},
    {"leftharpoonup", 0x21BC, C::Rel}, {"leftharpoondown", 0x21BD, C::Rel},
    {"rightleftharpoons", 0x21CC, C::Rel}, {"leftrightharpoons", 0x21CB, C::Rel},
    {"leftrightarrows", 0x21C6, C::Rel}, {"rightleftarrows", 0x21C4, C::Rel},
    {"rightrightarrows", 0x21C9, C::Rel}, {"leftleftarrows", 0x21C7, C::Rel},
    {"nrightarrow", 0x219B, C::Rel}, {"nleftarrow", 0x219A, C::Rel}, {"nRightarrow", 0x21CF, C::Rel},
    {"nLeftarrow", 0x21CD, C::Rel}, {"nLeftrightarrow", 0x21CE, C::Rel}, {"leadsto", 0x21DD, C::Rel},
    {"rightsquigarrow", 0x21DD, C::Rel}, {"twoheadrightarrow", 0x21A0, C::Rel},
    {"twoheadleftarrow", 0x219E, C::Rel}, {"rightarrowtail", 0x21A3, C::Rel},
    {"circlearrowleft", 0x21BA, C::Rel}, {"circlearrowright", 0x21BB, C::Rel},
    {"curvearrowright", 0x21B7, C::Rel}, {"curvearrowleft", 0x21B6, C::Rel},
    // Ordinary symbols
    {"infty", 0x221E, C::Ord}, {"partial", 0x1D715, C::Ord}, {"nabla", 0x2207, C::Ord},
    {"forall", 0x2200, C::Ord}, {"exists", 0x2203, C::Ord}, {"nexists", 0x2204, C::Ord},
    {"neg", 0xAC, C::Ord}, {"lnot", 0xAC, C::Ord}, {"emptyset", 0x2205, C::Ord}, {"varnothing", 0x2205, C::Ord},
    {"hbar", 0x210F, C::Ord}, {"hslash", 0x210F, C::Ord}, {"ell", 0x2113, C::Ord}, {"Re", 0x211C, C::Ord},
    {"Im", 0x2111, C::Ord}, {"wp", 0x2118, C::Ord}, {"aleph", 0x2135, C::Ord}, {"beth", 0x2136, C::Ord},
    {"angle", 0x2220, C::Ord}, {"measuredangle", 0x2221, C::Ord}, {"triangle", 0x25B3, C::Ord},
    {"square", 0x25A1, C::Ord}, {"Box", 0x25A1, C::Ord}, {"blacksquare", 0x25A0, C::Ord},
    {"top", 0x22A4, C::Ord}, {"bot", 0x22A5, C::Ord}, {"prime", 0x2032, C::Ord}, {"backslash", 0x5C, C::Ord},
    {"surd", 0x221A, C::Ord}, {"clubsuit", 0x2663, C::Ord}, {"diamondsuit", 0x2662, C::Ord},
    {"heartsuit", 0x2661, C::Ord}, {"spadesuit", 0x2660, C::Ord}, {"flat", 0x266D, C::Ord},
    {"natural", 0x266E, C::Ord}, {"sharp", 0x266F, C::Ord}, {"checkmark", 0x2713, C::Ord},
    {"degree", 0xB0, C::Ord}, {"imath", 0x1D6A4, C::Ord}, {"jmath", 0x1D6A5, C::Ord},
    {"dag", 0x2020, C::Ord}, {"ddag", 0x2021, C::Ord}, {"S", 0xA7, C::Ord}, {"P", 0xB6, C::Ord},
    {"copyright", 0xA9, C::Ord}, {"pounds", 0xA3, C::Ord}, {"yen", 0xA5, C::Ord}, {"euro", 0x20AC, C::Ord},
    {"complement", 0x2201, C::Ord}, {"mho", 0x2127, C::Ord}, {"Finv", 0x2132, C::Ord},
    {"diagup", 0x2571, C::Ord}, {"diagdown", 0x2572, C::Ord}, {"lozenge", 0x25CA, C::Ord},
    {"bigstar", 0x2605, C::Ord}, {"circledS", 0x24C8, C::Ord},
    {"intercal", 0x22BA, C::Bin}, {"lt", '<', C::Rel}, {"gt", '>', C::Rel},
    {"%", '%', C::Ord}, {"$", '$', C::Ord}, {"#", '#', C::Ord}, {"&", '&', C::Ord}, {"_", '_', C::Ord},
    {"colon", ':', C::Punct},
    // Delimiters
    {"langle", 0x27E8, C::Open}, {"rangle", 0x27E9, C::Close}, {"lfloor", 0x230A, C::Open},
    {"rfloor", 0x230B, C::Close}, {"lceil", 0x2308, C::Open}, {"rceil", 0x2309, C::Close},
    {"lbrace", '{', C::Open}, {"rbrace", '}', C::Close}, {"{", '{', C::Open}, {"}", '}', C::Close},
    {"lbrack", '[', C::Open}, {"rbrack", ']', C::Close}, {"vert", '|', C::Ord}, {"Vert", 0x2016, C::Ord},
    {"|", 0x2016, C::Ord}, {"lvert", '|', C::Open}, {"rvert", '|', C::Close}, {"lVert", 0x2016, C::Open},
    {"rVert", 0x2016, C::Close}, {"lgroup", 0x27EE, C::Open}, {"rgroup", 0x27EF, C::Close},
    // More names
    {"And", 0x26, C::Bin}, {"Bumpeq", 0x224E, C::Rel}, {"Cap", 0x22D2, C::Bin}, {"Cup", 0x22D3, C::Bin},
    {"Diamond", 0x25CA, C::Ord}, {"Doteq", 0x2251, C::Rel}, {"Finv", 0x2132, C::Ord}, {"Game", 0x2141, C::Ord},
    {"Join", 0x22C8, C::Rel}, {"Lleftarrow", 0x21DA, C::Rel}, {"Lsh", 0x21B0, C::Rel},
    {"Rrightarrow", 0x21DB, C::Rel}, {"Rsh", 0x21B1, C::Rel}, {"Supset", 0x22D1, C::Rel},
    {"Vdash", 0x22A9, C::Rel}, {"Vvdash", 0x22AA, C::Rel}, {"backepsilon", 0x220D, C::Rel},
    {"backprime", 0x2035, C::Ord}, {"backsimeq", 0x22CD, C::Rel}, {"barwedge", 0x22BC, C::Bin},
    {"between", 0x226C, C::Rel}, {"bigcirc", 0x25EF, C::Bin}, {"blacklozenge", 0x29EB, C::Ord},
    {"blacktriangle", 0x25B2, C::Ord}, {"blacktriangledown", 0x25BC, C::Ord},
    {"blacktriangleleft", 0x25C0, C::Rel}, {"blacktriangleright", 0x25B6, C::Rel}, {"boxdot", 0x22A1, C::Bin},
    {"boxminus", 0x229F, C::Bin}, {"bumpeq", 0x224F, C::Rel}, {"circeq", 0x2257, C::Rel},
    {"circledR", 0xAE, C::Ord}, {"circledast", 0x229B, C::Bin}, {"circledcirc", 0x229A, C::Bin},
    {"circleddash", 0x229D, C::Bin}, {"curlyeqprec", 0x22DE, C::Rel}, {"curlyeqsucc", 0x22DF, C::Rel},
    {"curlyvee", 0x22CE, C::Bin}, {"curlywedge", 0x22CF, C::Bin}, {"daleth", 0x2138, C::Ord},
    {"dashleftarrow", 0x21E0, C::Rel}, {"dashrightarrow", 0x21E2, C::Rel}, {"digamma", 0x3DD, C::Ord},
    {"divideontimes", 0x22C7, C::Bin}, {"doteqdot", 0x2251, C::Rel}, {"dotplus", 0x2214, C::Bin},
    {"doublebarwedge", 0x2A5E, C::Bin}, {"doublecap", 0x22D2, C::Bin}, {"doublecup", 0x22D3, C::Bin},
    {"downdownarrows", 0x21CA, C::Rel}, {"downharpoonleft", 0x21C3, C::Rel}, {"downharpoonright", 0x21C2, C::Rel},
    {"eqcirc", 0x2256, C::Rel}, {"eqslantgtr", 0x2A96, C::Rel}, {"eqslantless", 0x2A95, C::Rel},
    {"eth", 0xF0, C::Ord}, {"fallingdotseq", 0x2252, C::Rel}, {"gggtr", 0x22D9, C::Rel},
    {"gimel", 0x2137, C::Ord}, {"gnapprox", 0x2A8A, C::Rel}, {"gneqq", 0x2269, C::Rel}, {"gnsim", 0x22E7, C::Rel},
    {"gtrapprox", 0x2A86, C::Rel}, {"gtrdot", 0x22D7, C::Bin}, {"gtreqless", 0x22DB, C::Rel},
    {"gtreqqless", 0x2A8C, C::Rel}, {"gtrless", 0x2277, C::Rel}, {"imageof", 0x22B7, C::Rel},
    {"leftarrowtail", 0x21A2, C::Rel}, {"leftrightsquigarrow", 0x21AD, C::Rel},
    {"leftthreetimes", 0x22CB, C::Bin}, {"lessapprox", 0x2A85, C::Rel}, {"lessdot", 0x22D6, C::Bin},
    {"lesseqgtr", 0x22DA, C::Rel}, {"lesseqqgtr", 0x2A8B, C::Rel}, {"lessgtr", 0x2276, C::Rel},
    {"lhd", 0x22B2, C::Bin}, {"llless", 0x22D8, C::Rel}, {"lnapprox", 0x2A89, C::Rel}, {"lneqq", 0x2268, C::Rel},
    {"lnsim", 0x22E6, C::Rel}, {"looparrowleft", 0x21AB, C::Rel}, {"looparrowright", 0x21AC, C::Rel},
    {"lparen", 0x28, C::Open}, {"ltimes", 0x22C9, C::Bin}, {"maltese", 0x2720, C::Ord},
    {"mathsterling", 0xA3, C::Ord}, {"multimap", 0x22B8, C::Rel}, {"nVDash", 0x22AF, C::Rel},
    {"nVdash", 0x22AE, C::Rel}, {"nleftrightarrow", 0x21AE, C::Rel}, {"nprec", 0x2280, C::Rel},
    {"npreceq", 0x22E0, C::Rel}, {"nsucc", 0x2281, C::Rel}, {"nsucceq", 0x22E1, C::Rel},
    {"ntriangleleft", 0x22EA, C::Rel}, {"ntrianglelefteq", 0x22EC, C::Rel}, {"ntriangleright", 0x22EB, C::Rel},
    {"ntrianglerighteq", 0x22ED, C::Rel}, {"nvDash", 0x22AD, C::Rel}, {"nvdash", 0x22AC, C::Rel},
    {"origof", 0x22B6, C::Rel}, {"pitchfork", 0x22D4, C::Rel}, {"precapprox", 0x2AB7, C::Rel},
    {"preccurlyeq", 0x227C, C::Rel}, {"precnapprox", 0x2AB9, C::Rel}, {"precneqq", 0x2AB5, C::Rel},
    {"precnsim", 0x22E8, C::Rel}, {"precsim", 0x227E, C::Rel}, {"restriction", 0x21BE, C::Rel},
    {"rhd", 0x22B3, C::Bin}, {"rightthreetimes", 0x22CC, C::Bin}, {"risingdotseq", 0x2253, C::Rel},
    {"rparen", 0x29, C::Close}, {"rtimes", 0x22CA, C::Bin}, {"shortmid", 0x2223, C::Rel},
    {"shortparallel", 0x2225, C::Rel}, {"smallfrown", 0x2322, C::Rel}, {"smallsmile", 0x2323, C::Rel},
    {"sphericalangle", 0x2222, C::Ord}, {"subseteqq", 0x2AC5, C::Rel}, {"subsetneqq", 0x2ACB, C::Rel},
    {"succapprox", 0x2AB8, C::Rel}, {"succcurlyeq", 0x227D, C::Rel}, {"succnapprox", 0x2ABA, C::Rel},
    {"succneqq", 0x2AB6, C::Rel}, {"succnsim", 0x22E9, C::Rel}, {"succsim", 0x227F, C::Rel},
    {"supseteqq", 0x2AC6, C::Rel}, {"supsetneqq", 0x2ACC, C::Rel}, {"thickapprox", 0x2248, C::Rel},
    {"thicksim", 0x223C, C::Rel}, {"triangledown", 0x25BD, C::Ord}, {"trianglelefteq", 0x22B4, C::Rel},
    {"trianglerighteq", 0x22B5, C::Rel}, {"unlhd", 0x22B4, C::Bin}, {"unrhd", 0x22B5, C::Bin},
    {"upharpoonleft", 0x21BF, C::Rel}, {"upharpoonright", 0x21BE, C::Rel}, {"upuparrows", 0x21C8, C::Rel},
    {"vartriangle", 0x25B3, C::Rel}, {"vartriangleleft", 0x22B2, C::Rel}, {"vartriangleright", 0x22B3, C::Rel},
    {"veebar", 0x22BB, C::Bin},
    {"AE", 0xC6, C::Ord}, {"O", 0xD8, C::Ord}, {"OE", 0x152, C::Ord}, {"ae", 0xE6, C::Ord}, {"i", 0x131, C::Ord},
    {"j", 0x237, C::Ord}, {"o", 0xF8, C::Ord}, {"oe", 0x153, C::Ord}, {"ss", 0xDF, C::Ord},
    {"textasciicircum", 0x5E, C::Ord}, {"textasciitilde", 0x7E, C::Ord}, {"textbar", 0x7C, C::Ord},
    {"textbardbl", 0x2225, C::Ord}, {"textbraceleft", 0x7B, C::Ord}, {"textbraceright", 0x7D, C::Ord},
    {"textdagger", 0x2020, C::Ord}, {"textdaggerdbl", 0x2021, C::Ord}, {"textdegree", 0xB0, C::Ord},
    {"textdollar", 0x24, C::Ord}, {"textellipsis", 0x2026, C::Inner}, {"textemdash", 0x2014, C::Ord},
    {"textendash", 0x2013, C::Ord}, {"textgreater", 0x3E, C::Ord}, {"textless", 0x3C, C::Ord},
    {"textquotedblleft", 0x201C, C::Ord}, {"textquotedblright", 0x201D, C::Ord},
    {"textquoteleft", 0x2018, C::Ord}, {"textquoteright", 0x2019, C::Ord}, {"textsterling", 0xA3, C::Ord},
    {"textunderscore", 0x5F, C::Ord},
    {"AA", 0xC5, C::Ord}, {"aa", 0xE5, C::Ord}, {"textcopyright", 0xA9, C::Ord}, {"textregistered", 0xAE, C::Ord},
    {"textbackslash", 0x5C, C::Ord},
    {"Alpha", 'A', C::Ord}, {"Beta", 'B', C::Ord}, {"Epsilon", 'E', C::Ord}, {"Zeta", 'Z', C::Ord},
    {"Eta", 'H', C::Ord}, {"Iota", 'I', C::Ord}, {"Kappa", 'K', C::Ord}, {"Mu", 'M', C::Ord}, {"Nu", 'N', C::Ord},
    {"Omicron", 'O', C::Ord}, {"Rho", 'P', C::Ord}, {"Tau", 'T', C::Ord}, {"Chi", 'X', C::Ord},
    {"varUpsilon", 0x1D6F6, C::Ord}, {"varXi", 0x1D6EF, C::Ord}, {"varcoppa", 0x3D9, C::Ord},
    {"thetasym", 0x3D1, C::Ord},
    {"Bbbk", 0x1D55C, C::Ord}, {"N", 0x2115, C::Ord}, {"natnums", 0x2115, C::Ord}, {"Z", 0x2124, C::Ord},
    {"R", 0x211D, C::Ord}, {"Reals", 0x211D, C::Ord}, {"reals", 0x211D, C::Ord}, {"Complex", 0x2102, C::Ord},
    {"cnums", 0x2102, C::Ord}, {"alef", 0x2135, C::Ord}, {"alefsym", 0x2135, C::Ord}, {"real", 0x211C, C::Ord},
    {"image", 0x2111, C::Ord}, {"weierp", 0x2118, C::Ord}, {"empty", 0x2205, C::Ord}, {"exist", 0x2203, C::Ord},
    {"infin", 0x221E, C::Ord}, {"bull", 0x2022, C::Ord}, {"clubs", 0x2663, C::Ord}, {"diamonds", 0x2662, C::Ord},
    {"hearts", 0x2661, C::Ord}, {"spades", 0x2660, C::Ord}, {"sect", 0xA7, C::Ord}, {"Dagger", 0x2021, C::Ord},
    {"lq", 0x2018, C::Ord}, {"rq", 0x2019, C::Ord}, {"ordinarycolon", ':', C::Ord},
    {"isin", 0x2208, C::Rel}, {"notni", 0x220C, C::Rel}, {"sub", 0x2282, C::Rel}, {"sube", 0x2286, C::Rel},
    {"supe", 0x2287, C::Rel}, {"plusmn", 0xB1, C::Bin}, {"sdot", 0x22C5, C::Bin}, {"mapsfrom", 0x21A4, C::Rel},
    {"ratio", 0x2236, C::Rel}, {"vcentcolon", 0x2236, C::Rel}, {"dblcolon", 0x2237, C::Rel},
    {"coloncolon", 0x2237, C::Rel},
    {"colonequals", 0x2254, C::Rel},
    {"equalscolon", 0x2255, C::Rel}, {"minuscolon", 0x2239, C::Rel},
    {"gvertneqq", 0x2269, C::Rel}, {"lvertneqq", 0x2268, C::Rel}, {"ngeqq", 0x2271, C::Rel},
    {"ngeqslant", 0x2271, C::Rel},
    {"nleqq", 0x2270, C::Rel}, {"nleqslant", 0x2270, C::Rel}, {"nshortmid", 0x2224, C::Rel},
    {"nshortparallel", 0x2226, C::Rel}, {"nsubseteqq", 0x2288, C::Rel}, {"nsupseteqq", 0x2289, C::Rel},
    {"varsubsetneq", 0x228A, C::Rel}, {"varsubsetneqq", 0x2ACB, C::Rel}, {"varsupsetneq", 0x228B, C::Rel},
    {"varsupsetneqq", 0x2ACC, C::Rel},
    {"Darr", 0x21D3, C::Rel}, {"dArr", 0x21D3, C::Rel}, {"darr", 0x2193, C::Rel}, {"Uarr", 0x21D1, C::Rel},
    {"uArr", 0x21D1, C::Rel}, {"uarr", 0x2191, C::Rel}, {"Larr", 0x21D0, C::Rel}, {"lArr", 0x21D0, C::Rel},
    {"larr", 0x2190, C::Rel}, {"Rarr", 0x21D2, C::Rel}, {"rArr", 0x21D2, C::Rel}, {"rarr", 0x2192, C::Rel},
    {"Harr", 0x21D4, C::Rel}, {"hArr", 0x21D4, C::Rel}, {"harr", 0x2194, C::Rel}, {"Lrarr", 0x21D4, C::Rel},
    {"lrArr", 0x21D4, C::Rel}, {"lrarr", 0x2194, C::Rel},
    {"llbracket", 0x27E6, C::Open}, {"rrbracket", 0x27E7, C::Close}, {"lBrace", 0x2983, C::Open},
    {"rBrace", 0x2984, C::Close}, {"lang", 0x27E8, C::Open}, {"rang", 0x27E9, C::Close},
    {"ulcorner", 0x231C, C::Open}, {"urcorner", 0x231D, C::Close}, {"llcorner", 0x231E, C::Open},
    {"lrcorner", 0x231F, C::Close}, {"lmoustache", 0x23B0, C::Open}, {"rmoustache", 0x23B1, C::Close},
};

// Ellipses: laid out from full stops, never from the font's narrower ellipsis characters.
const Entry kDots[] = {
    {"ldots", 0x2026, C::Inner}, {"dots", 0x2026, C::Inner}, {"dotsc", 0x2026, C::Inner},
    {"dotso", 0x2026, C::Inner}, {"dotsx", 0x2026, C::Inner}, {"mathellipsis", 0x2026, C::Inner},
    {"cdots", 0x22EF, C::Inner}, {"dotsb", 0x22EF, C::Inner}, {"dotsm", 0x22EF, C::Inner},
    {"dotsi", 0x22EF, C::Inner}, {"vdots", 0x22EE, C::Ord}, {"varvdots", 0x22EE, C::Ord},
    {"ddots", 0x22F1, C::Inner}, {"iddots", 0x22F0, C::Inner},
};

// A large operator. It has no class field because both table builders give these rows C::Op; the
// integral flag is carried through to SymbolInfo unchanged.
struct BigEntry {
    const char *name;
    uint cp;
    bool integral;
};
// The code point 0x222B appears three times, and order settles what the bare character means. int
// sets integral to true, intop sets it to false, and smallint, coming last, sets it back to true.
// Moving intop below smallint would make symbolForChar report 0x222B as a non-integral operator,
// while lookups by name would stay the same.
const BigEntry kBigOps[] = {
    {"sum", 0x2211, false}, {"prod", 0x220F, false}, {"coprod", 0x2210, false}, {"int", 0x222B, true},
    {"iint", 0x222C, true}, {"iiint", 0x222D, true}, {"iiiint", 0x2A0C, true}, {"oint", 0x222E, true},
    {"oiint", 0x222F, true}, {"oiiint", 0x2230, true}, {"bigcup", 0x22C3, false}, {"bigcap", 0x22C2, false},
    {"bigoplus", 0x2A01, false}, {"bigotimes", 0x2A02, false}, {"bigodot", 0x2A00, false},
    {"bigvee", 0x22C1, false}, {"bigwedge", 0x22C0, false}, {"biguplus", 0x2A04, false},
    {"bigsqcup", 0x2A06, false}, {"intop", 0x222B, false}, {"smallint", 0x222B, true},
};

// Here the text field holds the command name, which findNamedOp uses as its key; the printed
// wording is filled in later by namedOpText. The flag is true for the operators that TeX sets with
// limits, such as lim, max and gcd, and false for those like log and sin.
const NamedOpInfo kNamedOps[] = {
    {"lim", true}, {"limsup", true}, {"liminf", true}, {"max", true}, {"min", true}, {"sup", true},
    {"inf", true}, {"det", true}, {"gcd", true}, {"Pr", true}, {"argmax", true}, {"argmin", true},
    {"log", false}, {"ln", false}, {"lg", false}, {"exp", false}, {"sin", false}, {"cos", false},
    {"tan", false}, {"sec", false}, {"csc", false}, {"cot", false}, {"arcsin", false}, {"arccos", false},
    {"arctan", false}, {"sinh", false}, {"cosh", false}, {"tanh", false}, {"coth", false}, {"arg", false},
    {"deg", false}, {"dim", false}, {"hom", false}, {"ker", false}, {"sgn", false}, {"tr", false},
    {"Tr", false}, {"rank", false}, {"lcm", false}, {"sech", false}, {"csch", false}, {"arccot", false},
    {"arcctg", false}, {"arctg", false}, {"cosec", false}, {"cotg", false}, {"ctg", false}, {"cth", false},
    {"sh", false}, {"th", false}, {"tg", false}, {"ch", false}, {"plim", true}, {"injlim", true}, {"projlim", true},
};

// Gives the wording to print for an operator name. Six names are printed as two words, so limsup
// becomes "lim sup"; the others are printed as they are spelled. A new two-word operator needs a
// branch here as well as a row in kNamedOps.
const char *namedOpText(const char *name)
{
    // Wrapping the pointer makes the comparisons below compare characters. Using == on two const
    // char pointers would compare addresses instead.
    const QLatin1String n(name);
    if (n == QLatin1String("limsup"))
        return "lim sup";
    if (n == QLatin1String("liminf"))
        return "lim inf";
    if (n == QLatin1String("argmax"))
        return "arg max";
    if (n == QLatin1String("argmin"))
        return "arg min";
    if (n == QLatin1String("injlim"))
        return "inj lim";
    if (n == QLatin1String("projlim"))
        return "proj lim";
    // Hands back the caller's own pointer without copying, so the argument must outlive the
    // result. The rows of kNamedOps meet this because they point to string literals.
    return name;
}

}  // namespace

// Looks up a command name given without its backslash, and returns null for an unknown name. The
// result points into a table that is never changed after it is built, so callers may keep the
// pointer while the program runs and must not delete it.
const SymbolInfo *findSymbol(const QString &name)
{
    // The lambda runs once, on the first call, and C++ guarantees that concurrent first calls wait
    // for it to finish. Later calls cost a single hash lookup.
    static const QHash<QString, SymbolInfo> table = [] {
        QHash<QString, SymbolInfo> t;
        for (const Entry &e : kSymbols)
            t.insert(QLatin1String(e.name), SymbolInfo{e.cp, e.cls, false, false});
        // Big operators go in after the plain symbols, and QHash::insert replaces the value of an
        // existing key. A name added to both arrays would therefore resolve to its big-operator
        // row.
        for (const BigEntry &e : kBigOps)
            t.insert(QLatin1String(e.name), SymbolInfo{e.cp, C::Op, true, e.integral});
        // Only these rows set the fifth SymbolInfo field, which separates the ellipsis commands
        // from an ordinary symbol with the same code point. ldots and textellipsis both carry
        // 0x2026 and class Inner, but only ldots has the flag.
        for (const Entry &e : kDots)
            t.insert(QLatin1String(e.name), SymbolInfo{e.cp, e.cls, false, false, true});
        return t;
    }();
    auto it = table.constFind(name);
    // Dereferencing the iterator and taking the address yields a pointer to the value stored in
    // the static table, not to a temporary copy.
    return it == table.constEnd() ? nullptr : &*it;
}

// The reverse direction: finds the class and flags for a character typed directly instead of by
// command name. Null means the table has no entry, which is the result for ASCII and the basic
// Greek range even though kSymbols has rows for them. The ellipsis commands in kDots are not
// consulted, so 0x22EF gives null, while 0x2026 is found through textellipsis without the ellipsis
// flag.
const SymbolInfo *symbolForChar(uint cp)
{
    static const QHash<uint, SymbolInfo> table = [] {
        QHash<uint, SymbolInfo> t;
        // Leaves out ASCII and Greek from 0x391 to 0x3F5 inclusive, which covers the Greek letters
        // mapAlphabet restyles. Without the ASCII test the last row for a character would define
        // it: ':' would become ordinary through ordinarycolon, although classOfChar calls it a
        // relation. Greek already in a math alphabet, such as 0x1D6E4, lies outside the excluded
        // range and is kept.
        for (const Entry &e : kSymbols)
            if (e.cp > 0x7F && !(e.cp >= 0x391 && e.cp <= 0x3F5))
                t.insert(e.cp, SymbolInfo{e.cp, e.cls, false, false});
        // Inserted last, so a code point present in both arrays would end up as an operator. Among
        // these rows the last one wins too, which is why the order of the three 0x222B rows
        // matters.
        for (const BigEntry &e : kBigOps)
            t.insert(e.cp, SymbolInfo{e.cp, C::Op, true, e.integral});
        return t;
    }();
    auto it = table.constFind(cp);
    return it == table.constEnd() ? nullptr : &*it;
}

// Looks up operators that are printed as words, such as sin or lim. These names are kept apart
// from the symbol table, so findSymbol does not know them, and an unknown name gives null here.
const NamedOpInfo *findNamedOp(const QString &name)
{
    static const QHash<QString, NamedOpInfo> table = [] {
        QHash<QString, NamedOpInfo> t;
        // The key is the raw command name while the stored text is the printed form: looking up
        // "argmax" returns the text "arg max" with limits set to true. Keying on the printed form
        // would make the six two-word operators impossible to find by command name.
        for (const NamedOpInfo &e : kNamedOps)
            t.insert(QLatin1String(e.text), NamedOpInfo{namedOpText(e.text), e.limits});
        return t;
    }();
    auto it = table.constFind(name);
    return it == table.constEnd() ? nullptr : &*it;
}

// Moves a letter or digit into the Unicode block for the requested alphabet by adding its offset
// to the start of the block. Characters the alphabet has no rule for come back unchanged, so
// operators and punctuation may be passed in freely. The italic pointer is optional; when given,
// it reports whether this call chose a slanted form, which can differ from what the alphabet's
// name suggests.
uint mapAlphabet(uint cp, Alphabet a, bool *italic)
{
    const bool upper = cp >= 'A' && cp <= 'Z';
    const bool lower = cp >= 'a' && cp <= 'z';
    const bool digit = cp >= '0' && cp <= '9';
    // The run from 0x3B1 to 0x3C9 includes final sigma at 0x3C2. The six variant forms sit
    // elsewhere in the Greek block and are listed singly; each one also needs its own case in
    // greekIndex, or the subtraction there would give an offset outside the alphabet.
    const bool greekLower = (cp >= 0x3B1 && cp <= 0x3C9) || cp == 0x3F5 || cp == 0x3D1 || cp == 0x3D5
                            || cp == 0x3F1 || cp == 0x3D6 || cp == 0x3F0;
    // The range spans 0x3A2, where Unicode has no letter. The math alphabets keep a slot at the
    // same position, so later capitals need no correction: 0x3A3 has offset 18, and 0x1D6E2 + 18
    // is 0x1D6F4, the value listed for varSigma.
    const bool greekUpper = cp >= 0x391 && cp <= 0x3A9;
    // Cleared before the switch so that every return path leaves a defined value; the slanted
    // branches then only have to set it to true.
    if (italic)
        *italic = false;
    // Turns a lowercase Greek letter into its position within a math Greek alphabet. The
    // differences are taken from the italic alphabet, but the bold and bold italic ones have the
    // same layout, so one index serves all three bases. For 0x3D5 the index is 29, giving 0x1D719
    // in italic and 0x1D6DF in bold. Valid only when greekLower is true.
    auto greekIndex = [](uint c) -> int {
        switch (c) {
        case 0x3F5: return 0x1D716 - 0x1D6FC;
        case 0x3D1: return 0x1D717 - 0x1D6FC;
        case 0x3F0: return 0x1D718 - 0x1D6FC;
        case 0x3D5: return 0x1D719 - 0x1D6FC;
        case 0x3F1: return 0x1D71A - 0x1D6FC;
        case 0x3D6: return 0x1D71B - 0x1D6FC;
        // Alpha to omega give 0 to 24. Position 25 belongs to the partial-derivative sign, which
        // is why the variants above start at 26.
        default: return int(c - 0x3B1);
        }
    };
    // Everything that is not a capital is treated as lowercase, so callers must first check that
    // cp is a Latin letter; a digit would produce a meaningless offset. With the bold bases, 'C'
    // becomes 0x1D400 + 2 = 0x1D402.
    auto letter = [&](uint capBase, uint smallBase) -> uint {
        return upper ? capBase + (cp - 'A') : smallBase + (cp - 'a');
    };
    switch (a) {
    case Alphabet::Default:
    case Alphabet::Italic:
        if (upper || lower) {
            if (italic)
                *italic = true;
            // Italic h has no slot of its own: 0x1D44E + 7 = 0x1D455 is reserved, because Unicode
            // already had the character as the Planck constant at 0x210E. The italic flag is still
            // set for it.
            return cp == 'h' ? 0x210E : letter(0x1D434, 0x1D44E);
        }
        if (greekLower) {
            if (italic)
                *italic = true;
            return 0x1D6FC + greekIndex(cp);
        }
        // This is the one difference between Default and Italic. By default, Greek capitals stay
        // upright, as in TeX, so 0x393 is returned unchanged; with Italic it becomes 0x1D6E2 + 2 =
        // 0x1D6E4, the same code point as varGamma.
        if (greekUpper && a == Alphabet::Italic) {
            if (italic)
                *italic = true;
            return 0x1D6E2 + (cp - 0x391);
        }
        return cp;
    case Alphabet::Roman:
        return cp;
    case Alphabet::Bold:
        if (upper || lower)
            return letter(0x1D400, 0x1D41A);
        if (digit)
            return 0x1D7CE + (cp - '0');
        if (greekUpper)
            return 0x1D6A8 + (cp - 0x391);
        if (greekLower)
            return 0x1D6C2 + greekIndex(cp);
        return cp;
    case Alphabet::BoldItalic:
        if (upper || lower) {
            if (italic)
                *italic = true;
            return letter(0x1D468, 0x1D482);
        }
        // Unicode has no bold italic digits, so they use the upright bold ones and the italic flag
        // stays false.
        if (digit)
            return 0x1D7CE + (cp - '0');
        // Greek capitals also take the upright bold forms here, with the flag left false, whereas
        // lowercase Greek below is slanted. The two cases therefore use different families of base
        // values.
        if (greekUpper)
            return 0x1D6A8 + (cp - 0x391);
        if (greekLower) {
            if (italic)
                *italic = true;
            return 0x1D736 + greekIndex(cp);
        }
        return cp;
    case Alphabet::Script:
        if (upper) {
            // These capitals were encoded among the Letterlike Symbols before the script alphabet
            // was added, and their slots in the alphabet are reserved. Plain arithmetic would send
            // 'B' to the unassigned 0x1D49D. The same holds for lowercase e, g and o below.
            switch (cp) {
            case 'B': return 0x212C;
            case 'E': return 0x2130;
            case 'F': return 0x2131;
            case 'H': return 0x210B;
            case 'I': return 0x2110;
            case 'L': return 0x2112;
            case 'M': return 0x2133;
            case 'R': return 0x211B;
            default: return 0x1D49C + (cp - 'A');
            }
        }
        if (lower) {
            switch (cp) {
            case 'e': return 0x212F;
            case 'g': return 0x210A;
            case 'o': return 0x2134;
            default: return 0x1D4B6 + (cp - 'a');
            }
        }
        return cp;
    case Alphabet::Fraktur:
        if (upper) {
            // Five Fraktur capitals live outside the block for the same reason. The lowercase run
            // has no gaps, so simple arithmetic is enough for it.
            switch (cp) {
            case 'C': return 0x212D;
            case 'H': return 0x210C;
            case 'I': return 0x2111;
            case 'R': return 0x211C;
            case 'Z': return 0x2128;
            default: return 0x1D504 + (cp - 'A');
            }
        }
        return lower ? 0x1D51E + (cp - 'a') : cp;
    case Alphabet::DoubleStruck:
        if (upper) {
            // The double-struck capitals with older code points, including the usual number-set
            // letters. They agree with the rows in kSymbols: 'R' gives 0x211D, the same as the
            // reals command.
            switch (cp) {
            case 'C': return 0x2102;
            case 'H': return 0x210D;
            case 'N': return 0x2115;
            case 'P': return 0x2119;
            case 'Q': return 0x211A;
            case 'R': return 0x211D;
            case 'Z': return 0x2124;
            default: return 0x1D538 + (cp - 'A');
            }
        }
        // Lowercase is contiguous here: 'k' gives 0x1D552 + 10 = 0x1D55C, which matches the Bbbk
        // row.
        if (lower)
            return 0x1D552 + (cp - 'a');
        return digit ? 0x1D7D8 + (cp - '0') : cp;
    case Alphabet::Sans:
        if (upper || lower)
            return letter(0x1D5A0, 0x1D5BA);
        return digit ? 0x1D7E2 + (cp - '0') : cp;
    case Alphabet::SansItalic:
        if (upper || lower) {
            if (italic)
                *italic = true;
            return letter(0x1D608, 0x1D622);
        }
        // There are no slanted sans digits in Unicode, so this shares the upright digits with Sans
        // and leaves the italic flag false.
        return digit ? 0x1D7E2 + (cp - '0') : cp;
    case Alphabet::Mono:
        if (upper || lower)
            return letter(0x1D670, 0x1D68A);
        return digit ? 0x1D7F6 + (cp - '0') : cp;
    }
    // Each case above returns, so this is reached only when a holds a value that is not one of the
    // listed alphabets; the character then passes through unchanged.
    return cp;
}

// Classes a raw character without using the tables, which makes it the source for ASCII, where
// symbolForChar gives null. It returns a class for every input, with ordinary as the fallback, so
// the result cannot tell a caller whether the character was recognised.
AtomClass classOfChar(uint cp)
{
    switch (cp) {
    case '+': case '-': case '*': case 0x2212: case 0xB1: case 0xD7: case 0xF7: case 0x22C5:
        return C::Bin;
    // A typed ':' is a relation, as in plain TeX, while the colon command in kSymbols is
    // punctuation. The two must stay different for a ratio and a mapping such as f: A to be spaced
    // differently.
    case '=': case '<': case '>': case ':': case 0x2264: case 0x2265: case 0x2260: case 0x2248:
    case 0x2261: case 0x2192: case 0x2208:
        return C::Rel;
    case ',': case ';':
        return C::Punct;
    case '(': case '[':
        return C::Open;
    // '!' and '?' count as closing, following plain TeX, so a factorial sits tight against its
    // operand and is spaced after it like a closing bracket.
    case ')': case ']': case '!': case '?':
        return C::Close;
    // Letters, digits, '/' and '|' all end here. A bar is ordinary because the character alone
    // does not show which side it is on; the lvert and rvert commands carry that information.
    default:
        return C::Ord;
    }
}

// Han, kana, hangul and full-width forms: set in the CJK text font, whatever the math font has.
bool isCjk(uint cp)
{
    // The upper bounds are exclusive. Stopping at 0xFB00 keeps out the Latin ligatures that start
    // there, and the first range takes in CJK punctuation from 0x3000 as well as the ideographs.
    // The last test must not start below 0x20000 without care: the math alphabets produced by
    // mapAlphabet lie around 0x1D400 to 0x1D7FF and would otherwise be taken for CJK text.
    return (cp >= 0x2E80 && cp < 0xA000) || (cp >= 0xAC00 && cp < 0xD7B0) || (cp >= 0xF900 && cp < 0xFB00)
           || (cp >= 0xFE30 && cp < 0xFE50) || (cp >= 0xFF00 && cp < 0xFFF0) || cp >= 0x20000;
}

// Finds the single precomposed character for a struck-through relation, so '=' gives 0x2260. It
// expects the plain form: a character that is already negated has no case and yields 0. Some
// results, such as 0x2284 and 0x2262, have no row in kSymbols and fall to ordinary in classOfChar,
// so the class has to be taken from the symbol before negation.
uint negated(uint cp)
{
    switch (cp) {
    case '=': return 0x2260;
    case '<': return 0x226E;
    case '>': return 0x226F;
    case 0x2208: return 0x2209;
    case 0x220B: return 0x220C;
    case 0x2282: return 0x2284;
    case 0x2283: return 0x2285;
    case 0x2286: return 0x2288;
    case 0x2287: return 0x2289;
    case 0x2264: return 0x2270;
    case 0x2265: return 0x2271;
    case 0x223C: return 0x2241;
    case 0x2243: return 0x2244;
    case 0x2245: return 0x2247;
    case 0x2248: return 0x2249;
    case 0x2261: return 0x2262;
    case 0x2223: return 0x2224;
    case 0x2225: return 0x2226;
    case 0x2192: return 0x219B;
    case 0x2190: return 0x219A;
    case 0x2194: return 0x21AE;
    case 0x21D2: return 0x21CF;
    case 0x21D0: return 0x21CD;
    case 0x21D4: return 0x21CE;
    case 0x2203: return 0x2204;
    case 0x227A: return 0x2280;
    case 0x227B: return 0x2281;
    case 0x22A2: return 0x22AC;
    case 0x22A8: return 0x22AD;
    // Zero means that no precomposed form is listed. It cannot be confused with a result, since
    // none of the cases returns it, and callers must test for it before using the value as a
    // character.
    default: return 0;
    }
}

}  // namespace glyphtex
