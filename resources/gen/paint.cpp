/*
 * Drawing helpers shared by every generated picture: one process-wide scale sets how many pixels a
 * canvas gets and its device pixel ratio, so drawing code works in logical pixels at 1x and 2x
 * alike. Fonts come from one family with no merging or hinting, and fitted() shrinks a size until
 * a label fits. Shape, gradient and colour helpers feed button(), which takes its colours from
 * faceFor() and then draws the shadow, the body, an edge line and a centred glyph and label.
 * strip() puts one frame per State side by side. setScale() affects only canvases made after it is
 * called.
 */
#include "paint.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace pg {

namespace {
// Read by canvas() on each call; it starts at 1 and nothing here locks it.
int g_scale = 1;
}

void setScale(int scale)
{
    g_scale = scale;
}

int scale()
{
    return g_scale;
}

QImage canvas(QSize size)
{
    // Example: size 100x30 at scale 2 gives 200x60 pixels, and with a device pixel ratio of 2 the
    // painter still sees a 100x30 area.
    QImage img(size * g_scale, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(g_scale);
    // A new QImage holds uninitialised pixels, so the canvas is cleared before anything is drawn.
    img.fill(Qt::transparent);
    return img;
}

void prepare(QPainter& p)
{
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                     QPainter::SmoothPixmapTransform);
}

QFont font(int px, bool bold)
{
    QFont f(Family);
    f.setPixelSize(px);
    f.setBold(bold);
    // No fallback to whatever fonts the build machine has.
    f.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferAntialias));
    // Without hinting, outlines are not snapped to the device pixel grid, so the same text is
    // drawn the same way at every scale.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

qreal textWidth(const QFont& f, const QString& text)
{
    return QFontMetricsF(f).horizontalAdvance(text);
}

// Example with px 11 and minPx 9: when the text is too wide at 11 and at 10, the 9 px font comes
// back even if it is still too wide. A px already at or below minPx is returned unchanged.
QFont fitted(const QString& text, int px, bool bold, qreal width, int minPx)
{
    QFont f = font(px, bold);
    while (px > minPx && textWidth(f, text) > width)
        f = font(--px, bold);
    return f;
}

void text(QPainter& p, const QRectF& box, int flags, const QString& s, const QFont& f,
          const QColor& c)
{
    // save() and restore() keep the caller's font and pen as they were.
    p.save();
    p.setFont(f);
    p.setPen(c);
    p.drawText(box, flags, s);
    p.restore();
}

// Each corner has its own radius, and a radius of 0 gives a square corner. The path starts on the
// top edge and runs clockwise; each arc uses a negative sweep, which in Qt's counter-clockwise
// angles turns it clockwise.
QPainterPath rounded(const QRectF& r, qreal tl, qreal tr, qreal br, qreal bl)
{
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    if (tr > 0)
        path.arcTo(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr, 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    if (br > 0)
        path.arcTo(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br, 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    if (bl > 0)
        path.arcTo(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl, 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    if (tl > 0)
        path.arcTo(r.left(), r.top(), 2 * tl, 2 * tl, 180, -90);
    path.closeSubpath();
    return path;
}

QLinearGradient vertical(const QRectF& r, const QColor& top, const QColor& bottom)
{
    // The gradient runs down r in the painter's logical coordinates; anything drawn above or below
    // r takes the end colours.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

QLinearGradient band(const QRectF& r)
{
    // Diagonal from the top-left to the bottom-right corner, deep colour first.
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, ink::BandDeep);
    g.setColorAt(1, ink::BandTeal);
    return g;
}

QColor mix(const QColor& a, const QColor& b, qreal t)
{
    // Linear blend of each channel, alpha included: t 0 gives a and t 1 gives b; tiles use t 0.15
    // to move a colour 15 percent toward white.
    return QColor::fromRgbF(
        a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
        a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

QColor alpha(const QColor& c, int a)
{
    // Only the alpha, 0 to 255, changes; the colour's red, green and blue stay as they were.
    QColor out = c;
    out.setAlpha(a);
    return out;
}

namespace {

struct Face
{
    // Gradient top and bottom, outline, and the ink shared by the label and the glyph.
    QColor top, bottom, border, ink;
};

Face faceFor(Kind kind, State state)
{
    // Disabled is checked first, so it looks the same for every kind.
    if (state == State::Disabled)
        return {ink::Disabled, ink::Disabled, QColor(QRgb(0xD0D6DA)), ink::DisabledInk};
    if (kind == Kind::Primary) {
        switch (state) {
        case State::Hover:
            return {QColor(QRgb(0x3BD3A2)), QColor(QRgb(0x1FB286)), QColor(QRgb(0x15966F)),
                    Qt::white};
        case State::Pressed:
            return {QColor(QRgb(0x0F7A5A)), QColor(QRgb(0x138866)), QColor(QRgb(0x0C6249)),
                    QColor(QRgb(0xE6F7F0))};
        default:
            return {QColor(QRgb(0x22B98A)), QColor(QRgb(0x149670)), QColor(QRgb(0x11835F)),
                    Qt::white};
        }
    }
    switch (state) {
    case State::Hover:
        return {QColor(QRgb(0xF4FDFF)), ink::Panel, QColor(QRgb(0x4FB3DA)), QColor(QRgb(0x0E4A69))};
    case State::Pressed:
        return {QColor(QRgb(0xB5E6F7)), QColor(QRgb(0xCDEFFB)), QColor(QRgb(0x3F9CC2)),
                QColor(QRgb(0x0B3D57))};
    default:
        return {Qt::white, QColor(QRgb(0xEEF9FD)), QColor(QRgb(0x98CFE4)), QColor(QRgb(0x1D5F80))};
    }
}

} // namespace

QImage button(QSize size, Kind kind, State state, const Label& label, const Glyph& glyph)
{
    QImage img = canvas(size);
    QPainter p(&img);
    prepare(p);
    const Face face = faceFor(kind, state);
    const bool pressed = state == State::Pressed;
    const qreal w = size.width();
    const qreal h = size.height();
    // The body is h - 2 high, so its half height is h / 2 - 1; for example h 24 gives radius 6 and
    // h 14 gives radius 5.
    const qreal radius = std::min<qreal>(6, h / 2 - 2);
    // The last row holds the drop shadow; a pressed face sinks into it.
    const QRectF body(0.5, pressed ? 1.5 : 0.5, w - 1, h - 2);
    // The shadow is the body shifted 1 px down, so only its lower edge shows below the body;
    // pressed and disabled faces get none.
    if (!pressed && state != State::Disabled) {
        p.setPen(Qt::NoPen);
        p.setBrush(alpha(ink::BandDeep, 45));
        p.drawRoundedRect(body.translated(0, 1), radius, radius);
    }
    p.setPen(QPen(face.border, 1));
    p.setBrush(vertical(body, face.top, face.bottom));
    p.drawRoundedRect(body, radius, radius);
    // Pressed gets a dark line just inside the top edge so it reads as sunk; normal and hover get
    // a white highlight, fainter on primary.
    if (pressed) {
        p.setPen(QPen(alpha(Qt::black, 40), 1));
        p.drawLine(QPointF(body.left() + radius, body.top() + 1.5),
                   QPointF(body.right() - radius, body.top() + 1.5));
    } else if (state != State::Disabled) {
        p.setPen(QPen(alpha(Qt::white, kind == Kind::Primary ? 70 : 160), 1));
        p.drawLine(QPointF(body.left() + radius, body.top() + 1),
                   QPointF(body.right() - radius, body.top() + 1));
    }

    const bool large = h >= 34;
    const qreal glyphSide = glyph ? (large ? 16 : 14) : 0;
    const qreal gap = glyph ? (large ? 6 : 5) : 0;
    const qreal pad = 7;
    // Width left for the label: for example w 100 with a 14 px glyph and gap 5 leaves 100 - 14 -
    // 14 - 5 = 67.
    const QFont f = fitted(label.text, label.px, label.bold, w - 2 * pad - glyphSide - gap);
    const qreal total = glyphSide + gap + textWidth(f, label.text);
    // Centres glyph and label as one group, floored to a whole logical pixel: w 100 and total 60
    // gives x0 20.
    const qreal x0 = std::floor((w - total) / 2);
    const QRectF inner(0, body.top(), w, body.height());
    if (glyph) {
        const qreal y = std::round(inner.center().y() - glyphSide / 2);
        glyph(p, QRectF(x0, y, glyphSide, glyphSide), face.ink);
    }
    // The box reaches past the right edge, but left alignment keeps the text starting right after
    // the glyph and gap.
    text(p, QRectF(x0 + glyphSide + gap, inner.top(), w, inner.height()),
         Qt::AlignLeft | Qt::AlignVCenter, label.text, f, face.ink);
    return img;
}

// Frame i is drawn with the State whose value is i, so the order follows the enum.
QImage strip(QSize frame, int frames, const std::function<void(QPainter&, State)>& drawFrame)
{
    QImage img = canvas(QSize(frame.width() * frames, frame.height()));
    QPainter p(&img);
    prepare(p);
    for (int i = 0; i < frames; ++i) {
        p.save();
        p.translate(i * frame.width(), 0);
        // The clip keeps each frame's drawing out of its neighbours.
        p.setClipRect(0, 0, frame.width(), frame.height());
        drawFrame(p, static_cast<State>(i));
        p.restore();
    }
    return img;
}

} // namespace pg
