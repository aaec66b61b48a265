/*
 * Turns TeX source into a formula that can be painted. layout() parses the source and builds a
 * tree of boxes; typeset() flattens that tree into glyph runs, filled rectangles and stroked
 * lines, so painting never walks it again. typeset() keeps its results in one process-wide cache,
 * failures as well as formulas, and moves an entry to the front when it is used. Both report
 * failure through an error string beside a null pointer, which is also what happens when
 * MathFont::instance() gives no font.
 */
#include "glyphtex/glyphtex.h"

#include "glyphtex/box.h"
#include "layout.h"
#include "math_font.h"
#include "node.h"

#include <QGlyphRun>
#include <QHash>
#include <QLineF>
#include <QPen>
#include <QPainter>
#include <QRawFont>
#include <QRectF>

#include <cstring>
#include <list>

namespace glyphtex {

namespace {

// A laid-out formula flattened into glyph runs and rectangles, ready to paint.
class PaintedFormula final : public Formula {
public:
    explicit PaintedFormula(const Box &root, MathFont &font)
        : m_width(root.width), m_ascent(root.height), m_descent(root.depth)
    {
        // The runs are completed only after the whole tree is walked, because glyphs of one font,
        // size and colour are gathered from all over it.
        flatten(root, QPointF(0, 0), QColor(), font);
        for (Run &r : m_runs) {
            r.run.setRawFont(font.rawFont(r.font, r.pixelSize));
            r.run.setGlyphIndexes(r.glyphs);
            r.run.setPositions(r.positions);
        }
    }
    qreal width() const override { return m_width; }
    qreal ascent() const override { return m_ascent; }
    qreal descent() const override { return m_descent; }

    void paint(QPainter &painter, QPointF origin, const QColor &color) const override
    {
        // Rectangles go first so that a background fill lies under the glyphs. An invalid colour
        // means the box had none, and the caller's colour is used.
        for (const Rect &r : m_rects)
            painter.fillRect(r.rect.translated(origin), r.color.isValid() ? r.color : color);
        const QPen saved = painter.pen();
        if (!m_lines.empty()) {
            const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::Antialiasing);
            for (const Line &l : m_lines) {
                painter.setPen(QPen(l.color.isValid() ? l.color : color, l.width, Qt::SolidLine, Qt::FlatCap));
                painter.drawLine(l.line.translated(origin));
            }
            painter.setRenderHint(QPainter::Antialiasing, antialiased);
        }
        for (const Run &r : m_runs) {
            painter.setPen(r.color.isValid() ? r.color : color);
            painter.drawGlyphRun(origin, r.run);
        }
        painter.setPen(saved);
    }

private:
    struct Run {
        int font;
        qreal pixelSize;
        QColor color;
        QList<quint32> glyphs;
        QList<QPointF> positions;
        QGlyphRun run;
    };
    struct Rect {
        QRectF rect;
        QColor color;
    };
    struct Line {
        QLineF line;
        qreal width;
        QColor color;
    };

    // `at` is the left end of the box's baseline, with y growing downwards. A valid colour on a
    // box replaces the inherited one for its whole subtree.
    void flatten(const Box &b, QPointF at, QColor color, MathFont &font)
    {
        if (b.color.isValid())
            color = b.color;
        switch (b.kind) {
        case Box::Kind::Glyph: {
            Run *run = nullptr;
            for (Run &r : m_runs)
                if (r.font == b.font && r.pixelSize == b.pixelSize && r.color == color)
                    run = &r;
            if (!run) {
                m_runs.push_back({b.font, b.pixelSize, color, {}, {}, {}});
                // The pointer is taken after push_back, which may move the runs, and is used up
                // before the next one can be added.
                run = &m_runs.back();
            }
            run->glyphs.push_back(b.glyph);
            run->positions.push_back(at);
            return;
        }
        case Box::Kind::Rule:
            // Height and depth are signed distances from the baseline: height 3 and depth -2 at y
            // = 10 give a rectangle from 7 to 8.
            m_rects.push_back({QRectF(at.x(), at.y() - b.height, b.width, b.height + b.depth), color});
            return;
        case Box::Kind::Line: {
            const QPointF bottomLeft(at.x(), at.y() + b.depth), topRight(at.x() + b.width, at.y() - b.height);
            const QLineF line = b.falling ? QLineF(at.x(), topRight.y(), topRight.x(), bottomLeft.y())
                                          : QLineF(bottomLeft, topRight);
            m_lines.push_back({line, b.stroke, color});
            return;
        }
        case Box::Kind::Container:
            for (const Placed &p : b.children)
                flatten(*p.box, at + p.at, color, font);
            return;
        }
    }

    qreal m_width, m_ascent, m_descent;
    std::vector<Run> m_runs;
    std::vector<Rect> m_rects;
    std::vector<Line> m_lines;
};

struct Cache {
    int capacity = 512;
    std::list<std::pair<QString, TypesetResult>> entries;  // most recent first
    // std::list iterators stay valid while entries are added, moved or removed around them, so an
    // index entry needs no update until its own formula is dropped.
    QHash<QString, std::list<std::pair<QString, TypesetResult>>::iterator> index;

    void trim()
    {
        while (int(entries.size()) > capacity) {
            // The key is read from the entry itself, so the index has to be cleared before
            // pop_back destroys it.
            index.remove(entries.back().first);
            entries.pop_back();
        }
    }
};

Cache &cache()
{
    static Cache c;
    return c;
}

}  // namespace

LayoutResult layout(const QString &tex, MathStyle style, qreal pixelSize, qreal devicePixelRatio)
{
    MathFont *font = MathFont::instance();
    if (!font)
        return {nullptr, MathFont::lastError()};
    // Written as a negation so that NaN is refused too.
    if (!(pixelSize > 0) || pixelSize > 4096)
        return {nullptr, QStringLiteral("bad pixel size")};
    ParsedFormula parsed;
    QString error;
    if (!parseFormula(tex, parsed, error))
        return {nullptr, error};
    BoxPtr box = layoutFormula(*font, parsed, style, pixelSize, devicePixelRatio, error);
    return {box, error};
}

TypesetResult typeset(const QString &tex, MathStyle style, qreal pixelSize, qreal devicePixelRatio)
{
    Cache &c = cache();
    // The source, then a fixed-length tail of the style and the two sizes' bits: no
    // number formatting on every call.
    QString key;
    // One unit for the style and four for each of the two doubles make nine. With a tail of fixed
    // length, two different requests cannot run together into the same key.
    key.reserve(tex.size() + 9);
    key += tex;
    key += QChar(char16_t(int(style)));
    for (const double v : {double(pixelSize), double(devicePixelRatio)}) {
        quint64 bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        for (int i = 0; i < 4; ++i)
            key += QChar(char16_t(bits >> (16 * i)));
    }
    if (c.capacity > 0) {
        auto it = c.index.constFind(key);
        if (it != c.index.constEnd()) {
            // splice relinks the node without copying it, so the iterator held in the index still
            // points at it.
            c.entries.splice(c.entries.begin(), c.entries, *it);
            return c.entries.front().second;
        }
    }
    LayoutResult laid = layout(tex, style, pixelSize, devicePixelRatio);
    TypesetResult result;
    if (laid.box)
        result.formula = std::make_shared<PaintedFormula>(*laid.box, *MathFont::instance());
    else
        result.error = laid.error;
    if (c.capacity > 0) {
        c.entries.emplace_front(key, result);
        c.index.insert(key, c.entries.begin());
        c.trim();
    }
    return result;
}

qreal mathAxis(qreal pixelSize)
{
    MathFont *font = MathFont::instance();
    // Without a font, a quarter of the size stands in for the axis height.
    return font ? font->constant(HB_OT_MATH_CONSTANT_AXIS_HEIGHT) * pixelSize / font->upem() : pixelSize / 4;
}

bool mathFontAvailable() { return MathFont::instance() != nullptr; }

QString mathFontPath()
{
    MathFont *font = MathFont::instance();
    return font ? font->path() : QString();
}

void setCacheCapacity(int formulas)
{
    Cache &c = cache();
    // Zero or less empties the cache through trim() and makes typeset() skip it.
    c.capacity = std::max(0, formulas);
    c.trim();
}

}  // namespace glyphtex
