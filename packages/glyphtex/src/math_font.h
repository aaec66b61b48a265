#pragma once
// The math font behind HarfBuzz's MATH interface, loaded on first use.

#include <QByteArray>
#include <QHash>
#include <QRawFont>
#include <QString>

#include <hb-ot.h>
#include <hb.h>

#include <vector>

namespace glyphtex {

struct GlyphMetrics {
    qreal advance = 0, height = 0, depth = 0, italic = 0, topAccent = 0, inkLeft = 0, inkWidth = 0;  // font units
};

struct StretchPart {
    quint32 glyph;
    qreal startConnector, endConnector, fullAdvance;  // font units
    bool extender;
};

class MathFont {
public:
    static MathFont *instance();  // null when no font could be loaded
    static QString lastError();

    ~MathFont();
    qreal upem() const { return m_upem; }
    QString path() const { return m_path; }
    // In font units, except the percentages.
    qreal constant(hb_ot_math_constant_t c) const { return m_constants[c]; }
    quint32 glyphFor(uint codepoint) const;  // 0 when missing
    const GlyphMetrics &metrics(quint32 glyph);
    // Sizes of a glyph along a direction (vertical: BTT, horizontal: LTR), smallest first.
    std::vector<std::pair<quint32, qreal>> variants(quint32 glyph, bool vertical) const;
    std::vector<StretchPart> assembly(quint32 glyph, bool vertical) const;
    qreal minConnectorOverlap(bool vertical) const;
    QRawFont rawFont(int font, qreal pixelSize);
    // A glyph from a fallback font (1: CJK text, 2: symbols): glyph, advance and extent at a
    // pixel size; glyph 0 when that font lacks the character too.
    struct TextGlyph { quint32 glyph; qreal advance, ascent, descent; };
    TextGlyph fallbackGlyph(uint codepoint, qreal pixelSize, int font = 1);

private:
    MathFont() = default;
    bool load(const QString &path);

    QString m_path;
    QByteArray m_data;
    hb_blob_t *m_blob = nullptr;
    hb_face_t *m_face = nullptr;
    hb_font_t *m_font = nullptr;
    qreal m_upem = 1000;
    qreal m_constants[HB_OT_MATH_CONSTANT_RADICAL_DEGREE_BOTTOM_RAISE_PERCENT + 1] = {};
    QHash<quint32, GlyphMetrics> m_metrics;
    QHash<quint64, QRawFont> m_raw;
    QRawFont m_fallbackBase[2];
    bool m_fallbackTried[2] = {false, false};
};

}  // namespace glyphtex
