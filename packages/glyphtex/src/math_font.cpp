/*
 * Finds the math font file, opens it with HarfBuzz and answers questions about its glyphs, with
 * CJK and symbol fonts from the system as fallbacks. The single instance is created on first use
 * by trying a list of paths in order. Glyph metrics and sized QRawFonts are cached in it as they
 * are asked for, so those lookups change the object. HarfBuzz and Qt both read the same bytes,
 * which the instance holds for as long as it lives.
 */
#include "math_font.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFileInfo>
#include <QFontDatabase>

#include <cmath>
#include <memory>

namespace glyphtex {

namespace {

const char kFontFile[] = "latinmodern-math.otf";

// Holds the reason of the latest failed load. It is not cleared when a later path works, so read
// it only after instance() returned null.
QString g_error;

// The order is the preference: the environment variable, then the directories beside the program,
// then system directories. The first file that exists and loads wins.
QStringList candidatePaths()
{
    QStringList paths;
    const QString env = qEnvironmentVariable("MIRELO_MATH_FONT");
    if (!env.isEmpty())
        paths << env;
    // applicationDirPath() needs a running application object.
    if (QCoreApplication::instance()) {
        const QString dir = QCoreApplication::applicationDirPath();
        paths << dir + QStringLiteral("/data/fonts/") + QLatin1String(kFontFile)
              << dir + QStringLiteral("/fonts/") + QLatin1String(kFontFile);
    }
    paths << QStringLiteral("/usr/share/texmf/fonts/opentype/public/lm-math/") + QLatin1String(kFontFile)
          << QStringLiteral("/usr/share/fonts/opentype/lm-math/") + QLatin1String(kFontFile)
          << QStringLiteral("/usr/share/fonts/opentype/latinmodern-math/") + QLatin1String(kFontFile);
    return paths;
}

}  // namespace

MathFont *MathFont::instance()
{
    // Runs once. A failed search is remembered too, so a font installed later is not noticed until
    // the program restarts.
    static std::unique_ptr<MathFont> font = [] {
        std::unique_ptr<MathFont> f(new MathFont);
        for (const QString &path : candidatePaths()) {
            if (QFileInfo::exists(path) && f->load(path))
                return f;
        }
        if (g_error.isEmpty())
            g_error = QStringLiteral("the math font was not found");
        return std::unique_ptr<MathFont>();
    }();
    return font.get();
}

QString MathFont::lastError() { return g_error; }

bool MathFont::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        g_error = QStringLiteral("cannot read ") + path;
        return false;
    }
    m_data = file.readAll();
    // Read-only mode makes HarfBuzz point into m_data instead of copying it, so m_data must not
    // change while the blob lives.
    m_blob = hb_blob_create(m_data.constData(), static_cast<unsigned>(m_data.size()),
                            HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    m_face = hb_face_create(m_blob, 0);
    if (!hb_ot_math_has_data(m_face)) {
        g_error = path + QStringLiteral(" has no MATH table");
        return false;
    }
    m_font = hb_font_create(m_face);
    m_upem = hb_face_get_upem(m_face);
    // The constants are numbered without gaps from 0 to this last one. A new HarfBuzz font is
    // scaled to its units per em, so the lengths come out in font units.
    for (int c = 0; c <= HB_OT_MATH_CONSTANT_RADICAL_DEGREE_BOTTOM_RAISE_PERCENT; ++c)
        m_constants[c] = hb_ot_math_get_constant(m_font, static_cast<hb_ot_math_constant_t>(c));
    m_path = path;
    return true;
}

MathFont::~MathFont()
{
    if (m_font)
        hb_font_destroy(m_font);
    if (m_face)
        hb_face_destroy(m_face);
    if (m_blob)
        hb_blob_destroy(m_blob);
}

quint32 MathFont::glyphFor(uint codepoint) const
{
    hb_codepoint_t g = 0;
    return hb_font_get_nominal_glyph(m_font, codepoint, &g) ? g : 0;
}

// The reference points into the cache, and a later call may insert and move its entries: copy the
// values before asking for another glyph.
const GlyphMetrics &MathFont::metrics(quint32 glyph)
{
    auto it = m_metrics.find(glyph);
    if (it != m_metrics.end())
        return *it;
    GlyphMetrics m;
    m.advance = hb_font_get_glyph_h_advance(m_font, glyph);
    hb_glyph_extents_t e{};
    if (hb_font_get_glyph_extents(m_font, glyph, &e)) {
        m.height = e.y_bearing;
        // HarfBuzz measures the height downwards as a negative number. With y_bearing 700 and
        // height -900 the bottom lies at -200, which gives a depth of 200.
        m.depth = -(e.y_bearing + e.height);
        m.inkLeft = e.x_bearing;
        m.inkWidth = e.width;
    }
    m.italic = hb_ot_math_get_glyph_italics_correction(m_font, glyph);
    m.topAccent = hb_ot_math_get_glyph_top_accent_attachment(m_font, glyph);
    return *m_metrics.insert(glyph, m);
}

std::vector<std::pair<quint32, qreal>> MathFont::variants(quint32 glyph, bool vertical) const
{
    hb_ot_math_glyph_variant_t buf[32];
    // Goes in as the room in `buf` and comes back as the number of entries written.
    unsigned count = 32;
    hb_ot_math_get_glyph_variants(m_font, glyph, vertical ? HB_DIRECTION_BTT : HB_DIRECTION_LTR, 0,
                                  &count, buf);
    std::vector<std::pair<quint32, qreal>> out;
    out.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        out.emplace_back(buf[i].glyph, buf[i].advance);
    return out;
}

std::vector<StretchPart> MathFont::assembly(quint32 glyph, bool vertical) const
{
    hb_ot_math_glyph_part_t buf[16];
    unsigned count = 16;
    hb_position_t italic = 0;
    hb_ot_math_get_glyph_assembly(m_font, glyph, vertical ? HB_DIRECTION_BTT : HB_DIRECTION_LTR, 0,
                                  &count, buf, &italic);
    std::vector<StretchPart> out;
    for (unsigned i = 0; i < count; ++i)
        out.push_back({buf[i].glyph, qreal(buf[i].start_connector_length),
                       qreal(buf[i].end_connector_length), qreal(buf[i].full_advance),
                       bool(buf[i].flags & HB_OT_MATH_GLYPH_PART_FLAG_EXTENDER)});
    return out;
}

qreal MathFont::minConnectorOverlap(bool vertical) const
{
    return hb_ot_math_get_min_connector_overlap(m_font, vertical ? HB_DIRECTION_BTT : HB_DIRECTION_LTR);
}

QRawFont MathFont::rawFont(int font, qreal pixelSize)
{
    // The font number sits in the upper half, the size in 64ths of a pixel in the lower: 12.5 px
    // is stored as 800. Sizes that round to the same 64th share one font.
    const quint64 key = (quint64(font) << 32) | quint32(std::lround(pixelSize * 64));
    auto it = m_raw.find(key);
    if (it != m_raw.end())
        return *it;
    QRawFont raw;
    if (font == 0) {
        raw.loadFromData(m_data, pixelSize, QFont::PreferNoHinting);
    } else {
        const int index = font == 1 ? 0 : 1;
        // The system lookup is done once per fallback, even when it finds nothing usable.
        if (!m_fallbackTried[index]) {
            m_fallbackTried[index] = true;
            // 1: Chinese and other CJK text; 2: symbols the math font lacks.
            QFont f(index == 0 ? QStringLiteral("Noto Sans CJK SC") : QStringLiteral("DejaVu Sans"));
            if (index == 1)
                f.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Segoe UI Symbol"),
                               QStringLiteral("Cambria Math")});
            f.setPixelSize(32);
            m_fallbackBase[index] = QRawFont::fromFont(f, index == 0 ? QFontDatabase::SimplifiedChinese : QFontDatabase::Any);
        }
        // A copy is resized; the base keeps its 32 px for the next size.
        raw = m_fallbackBase[index];
        if (raw.isValid())
            raw.setPixelSize(pixelSize);
    }
    m_raw.insert(key, raw);
    return raw;
}

MathFont::TextGlyph MathFont::fallbackGlyph(uint codepoint, qreal pixelSize, int font)
{
    QRawFont raw = rawFont(font, pixelSize);
    // Result for a missing glyph: one em wide, 0.88 em above and 0.12 em below the baseline.
    TextGlyph t{0, pixelSize, pixelSize * 0.88, pixelSize * 0.12};
    if (!raw.isValid())
        return t;
    const QString s = QString::fromUcs4(reinterpret_cast<const char32_t *>(&codepoint), 1);
    const QList<quint32> ids = raw.glyphIndexesForString(s);
    if (ids.isEmpty())
        return t;
    t.glyph = ids.first();
    const QList<QPointF> adv = raw.advancesForGlyphIndexes(ids);
    t.advance = adv.isEmpty() ? pixelSize : adv.first().x();
    // CJK: the ideographic em box, not the font's line metrics (1.16 / 0.29 em), so a label
    // or a line with Chinese in it grows no more than its ink needs. Symbols: their ink.
    if (font != 1) {
        // Qt's y axis points down, so ink from -15 to 3 gives ascent 15 and descent 3.
        const QRectF ink = raw.boundingRect(t.glyph);
        t.ascent = std::max(0.0, -ink.top());
        t.descent = std::max(0.0, ink.bottom());
    }
    return t;
}

}  // namespace glyphtex
