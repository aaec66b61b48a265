// The formula typesetter over a corpus of formulas from answers: time per formula with
// the cache off (every call parses, lays out and builds its glyph runs), the median of
// several rounds for each formula, then the median and 90th percentile over the corpus.
#include "glyphtex/box.h"
#include "glyphtex/glyphtex.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Reads one formula per non-blank corpus line, times a single first call, then switches the cache
// off for an untimed pass that counts failures and a timed pass for each math style. The cache
// capacity is state shared by the typeset calls, so the order in main matters: the uncached passes
// run between the two capacity changes, and the cached lookups come last. A formula that fails is
// still timed, and one failure is enough to make the exit code 1.
constexpr int kRounds = 15;

// Nearest rank on a sorted copy, so the caller's order stays. With 15 rounds and p = 0.5 the index
// is int(0.5 * 14 + 0.5) = 7, the middle value. The vector must not be empty, because size() - 1
// would wrap.
double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * (v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char **argv)
{
    // Runs without a display unless a platform is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin while this object is built, so the variable has to be set
    // before it.
    QGuiApplication app(argc, argv);
    QFile file(QStringLiteral(MIRELO_BENCH_SOURCE_DIR "/formula_corpus.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read the corpus\n");
        return 1;
    }
    QStringList corpus;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n'))
        if (!line.trimmed().isEmpty())
            corpus << line.trimmed();

    QElapsedTimer first;
    first.start();
    // Runs ahead of the other calls so that one-time loading costs land here and not in the
    // medians. The corpus needs at least one non-blank line for first().
    const glyphtex::TypesetResult warmup = glyphtex::typeset(corpus.first(), glyphtex::MathStyle::Display, 18);
    const double firstMs = first.nsecsElapsed() / 1e6;

    glyphtex::setCacheCapacity(0);
    int failures = 0;
    for (const QString &tex : corpus) {
        const auto r = glyphtex::typeset(tex, glyphtex::MathStyle::Display, 18);
        if (!r.ok()) {
            ++failures;
            std::printf("falls back: %s (%s)\n", qPrintable(tex), qPrintable(r.error));
        }
    }
    for (const glyphtex::MathStyle style : {glyphtex::MathStyle::Display, glyphtex::MathStyle::Text}) {
        std::vector<double> perFormula;
        for (const QString &tex : corpus) {
            std::vector<double> rounds;
            for (int i = 0; i < kRounds; ++i) {
                QElapsedTimer t;
                t.start();
                const auto r = glyphtex::typeset(tex, style, 18);
                rounds.push_back(t.nsecsElapsed() / 1e3);
                Q_UNUSED(r);
            }
            perFormula.push_back(percentile(rounds, 0.5));
        }
        std::printf("%s style, cache off, %lld formulas: median %.1f us, p90 %.1f us, max %.1f us\n",
                    style == glyphtex::MathStyle::Display ? "display" : "text", qlonglong(corpus.size()),
                    percentile(perFormula, 0.5), percentile(perFormula, 0.9), percentile(perFormula, 1.0));
    }
    glyphtex::setCacheCapacity(512);
    // Fills the entry that the loop below asks for; formula, style and size have to stay the same
    // in both calls.
    glyphtex::typeset(corpus.first(), glyphtex::MathStyle::Text, 18);
    QElapsedTimer hit;
    hit.start();
    for (int i = 0; i < 10000; ++i)
        glyphtex::typeset(corpus.first(), glyphtex::MathStyle::Text, 18);
    std::printf("cached: %.2f us per lookup\n", hit.nsecsElapsed() / 1e3 / 10000);
    std::printf("first formula (loads the font): %.1f ms%s\n", firstMs, warmup.ok() ? "" : " (failed)");
    std::printf("fall-backs: %d of %lld\n", failures, qlonglong(corpus.size()));
    return failures == 0 ? 0 : 1;
}
