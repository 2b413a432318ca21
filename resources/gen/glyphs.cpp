/*
 * Draws the program's icons with QPainter: single-colour line glyphs, coloured disc and USB art, a
 * logo with a hand-written SVG twin, and dialog badges. Every line glyph passes a lambda to
 * grid(), which maps a 24-unit design grid onto the caller's box, sets a round-capped pen of the
 * given colour with no brush, and restores the painter afterwards. Glyphs that fill shapes change
 * brush or pen inside their lambda, and grid()'s restore undoes that. The coloured art and badge()
 * work out their own geometry and save and restore for themselves. logo() draws through discArt(),
 * and logoSvg() repeats that geometry by hand for one fixed box, so a shape change in one must be
 * copied to the other.
 */
#include "glyphs.h"

#include "paint.h"

#include <QConicalGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>

namespace pg::glyph {

namespace {

// Strokes grow slowly with the box so small glyphs stay crisp and large ones stay light.
template <typename Draw> void grid(QPainter& p, const QRectF& box, const QColor& c, Draw&& draw)
{
    // Only the width feeds the pen conversion; the height gets its own factor in the scale call
    // below, so a box that is not square stretches both the glyph and its strokes vertically.
    const qreal scale = box.width() / 24.0;
    // Worked: a 24-pixel box gives scale 1 and a 2.3-pixel stroke; a 48-pixel box gives scale 2
    // and a 3.5-pixel stroke, so doubling the box raises the stroke by only about half.
    const qreal strokePx = 1.1 + box.width() * 0.05;
    // Saved before the transform, so the translation, scaling, pen and any brush or clip that a
    // glyph's lambda sets are all undone for the caller.
    p.save();
    p.translate(box.topLeft());
    p.scale(scale, box.height() / 24.0);
    // The pen width is in grid units, so dividing by scale cancels the horizontal scaling and the
    // stroke lands at strokePx device pixels; in the 48-pixel case that is 3.5 / 2 = 1.75 units.
    p.setPen(QPen(c, strokePx / scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    draw();
    p.restore();
}

} // namespace

void disc(QPainter& p, const QRectF& box, const QColor& c)
{
    grid(p, box, c, [&] {
        // An outer ring of radius 9.5 around the grid centre and a hub of radius 2.6.
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        p.drawEllipse(QPointF(12, 12), 2.6, 2.6);
        // Qt arc angles are in sixteenths of a degree, counterclockwise from three o'clock, so
        // this highlight runs from 100° to 170°, inside the upper-left part of the ring.
        p.drawArc(QRectF(6, 6, 12, 12), 100 * 16, 70 * 16);
    });
}

void discPlus(QPainter& p, const QRectF& box, const QColor& c)
{
    grid(p, box, c, [&] {
        // The open quarter leaves room for the plus.
        p.drawArc(QRectF(1.5, 1.5, 18, 18), 10 * 16, 270 * 16);
        // The arc's rectangle is centred on (10.5, 10.5) with radius 9, so the hub shares that
        // centre rather than the grid centre.
        p.drawEllipse(QPointF(10.5, 10.5), 2.4, 2.4);
        // The plus is centred on (18.5, 18), inside the 90° gap the arc leaves at the lower right.
        p.drawLine(QPointF(18.5, 13.5), QPointF(18.5, 22.5));
        p.drawLine(QPointF(14, 18), QPointF(23, 18));
    });
}

void twoDiscs(QPainter& p, const QRectF& box, const QColor& c)
{
    grid(p, box, c, [&] {
        QPainterPath all;
        // The rectangle reaches 2 units past each side of the grid, so the clip built from it also
        // keeps stroke parts that spill over the grid's edge.
        all.addRect(-2, -2, 28, 28);
        QPainterPath front;
        // The cut-out disc has radius 9.2 against the front disc's drawn radius of 7.2, so the
        // back outline stops 2 units short of the front one and leaves a visible gap.
        front.addEllipse(QPointF(15, 14), 9.2, 9.2);
        // The clip is saved and restored so that it limits only the back disc; the front disc and
        // its hub are drawn unclipped.
        p.save();
        p.setClipPath(all.subtracted(front));
        p.drawEllipse(QPointF(9, 9.5), 7.2, 7.2);
        p.restore();
        p.drawEllipse(QPointF(15, 14), 7.2, 7.2);
        p.drawEllipse(QPointF(15, 14), 2.1, 2.1);
    });
}

void usb(QPainter& p, const QRectF& box, const QColor& c)
{
    grid(p, box, c, [&] {
        p.drawRect(QRectF(8.5, 2, 7, 6.5));
        p.drawRoundedRect(QRectF(6, 8.5, 12, 13.5), 2.5, 2.5);
        // The pen is switched off to fill the two contact squares, then restored so the stroke pen
        // is back for anything drawn later in the lambda.
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRect(QRectF(10, 4, 1.6, 1.6));
        p.drawRect(QRectF(12.4, 4, 1.6, 1.6));
        p.restore();
    });
}

void flame(QPainter& p, const QRectF& box, const QColor& c)
{
    grid(p, box, c, [&] {
        QPainterPath outer;
        outer.moveTo(12, 1.5);
        outer.cubicTo(12.8, 5.5, 19.5, 8.5, 19.5, 15);
        outer.cubicTo(19.5, 19.4, 16.2, 22.5, 12, 22.5);
        outer.cubicTo(7.8, 22.5, 4.5, 19.4, 4.5, 15);
        outer.cubicTo(4.5, 11.6, 6.5, 9.6, 8, 7.5);
        outer.cubicTo(8.4, 9.6, 9.2, 11, 10.4, 11.6);
        outer.cubicTo(10.2, 8, 10.8, 4.5, 12, 1.5);
        outer.closeSubpath();
        QPainterPath inner;
        inner.moveTo(12, 12.5);
        inner.cubicTo(13.2, 14.3, 15.3, 15.4, 15.3, 17.8);
        inner.cubicTo(15.3, 19.7, 13.9, 20.8, 12, 20.8);
        inner.cubicTo(10.1, 20.8, 8.7, 19.7, 8.7, 17.8);
        inner.cubicTo(8.7, 15.9, 10.8, 14.6, 12, 12.5);
        inner.closeSubpath();
        // The flame is filled rather than stroked, so the stroke width chosen in grid() plays no
        // part; subtracting inner from outer leaves the inner tongue as a hole.
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(outer.subtracted(inner));
    });
}

namespace {

// A closed folder outline with a tab along its upper-left edge, in grid units; folderPlus() is its
// only caller here.
QPainterPath folderPath()
{
    QPainterPath f;
    f.moveTo(2.5, 18.5);
    f.lineTo(2.5, 6.5);
    f.quadTo(2.5, 5, 4, 5);
    f.lineTo(9, 5);
    f.lineTo(11, 7.5);
    f.lineTo(20, 7.5);
    f.quadTo(21.5, 7.5, 21.5, 9);
    f.lineTo(21.5, 18.5);
    f.quadTo(21.5, 20, 20, 20);
    f.lineTo(4, 20);
    f.quadTo(2.5, 20, 2.5, 18.5);
    f.closeSubpath();
    return f;
}

// Left open at the top (the path is never closed), so no line crosses the tray's mouth; it strokes
// with the caller's pen and is only meaningful inside a grid() lambda.
void tray(QPainter& p)
{
    QPainterPath t;
    t.moveTo(3, 14);
    t.lineTo(3, 19.5);
    t.quadTo(3, 21, 4.5, 21);
    t.lineTo(19.5, 21);
    t.quadTo(21, 21, 21, 19.5);
    t.lineTo(21, 14);
    p.drawPath(t);
}

} // namespace

void folderOpen(QPainter& p, const QRectF& box, const QColor& c)
{
    grid(p, box, c, [&] {
        // The back panel is an open path, so only its left side, tab and the stub down its right
        // side are stroked; the slanted front panel drawn next covers the rest.
        QPainterPath back;
        back.moveTo(3, 19);
        back.lineTo(3, 6);
        back.quadTo(3, 5, 4, 5);
        back.lineTo(9, 5);
        back.lineTo(11, 7);
        back.lineTo(18.5, 7);
        back.quadTo(19.5, 7, 19.5, 8);
        back.lineTo(19.5, 10.5);
        p.drawPath(back);
        QPainterPath front;
        front.moveTo(3, 19);
        front.lineTo(6.2, 11);
        front.lineTo(22, 11);
        front.lineTo(18.8, 19);
        front.closeSubpath();
        p.drawPath(front);
    });
}

void folderPlus(QPainter& p, const QRectF& box, const QColor& c)
{
    grid(p, box, c, [&] {
        p.drawPath(folderPath());
        p.drawLine(QPointF(12, 10.5), QPointF(12, 16.5));
        p.drawLine(QPointF(9, 13.5), QPointF(15, 13.5));
    });
}

void filePlus(QPainter& p, const QRectF& box, const QColor& c)
{
    grid(p, box, c, [&] {
        QPainterPath d;
        d.moveTo(5.5, 2.5);
        d.lineTo(14, 2.5);
        d.lineTo(19, 7.5);
        d.lineTo(19, 21.5);
        d.lineTo(5.5, 21.5);
        d.closeSubpath();
        p.drawPath(d);
        // The two fold lines of the dog-eared corner, meeting the cut made at (14, 2.5)–(19, 7.5)
        // in the outline above.
        p.drawPolyline(QPolygonF({QPointF(14, 2.5), QPointF(14, 7.5), QPointF(19, 7.5)}));
        p.drawLine(QPointF(12.2, 11), QPointF(12.2, 18));
        p.drawLine(QPointF(8.7, 14.5), QPointF(15.7, 14.5));
    });
}

void extractTo(QPainter& p, const QRectF& box, const QColor& c)
{
    grid(p, box, c, [&] {
        tray(p);
        // The arrow points down into the tray, ending at y 15, just below the tray's top edge at
        // 14; exportOut() mirrors this with the arrow leaving upward.
        p.drawLine(QPointF(12, 3), QPointF(12, 15));
        p.drawPolyline(QPolygonF({QPointF(7.5, 10.5), QPointF(12, 15), QPointF(16.5, 10.5)}));
    });
}

void exportOut(QPainter& p, const QRectF& box, const QColor& c)
{
    grid(p, box, c, [&] {
        tray(p);
        p.drawLine(QPointF(12, 16), QPointF(12, 3.5));
        p.drawPolyline(QPolygonF({QPointF(7.5, 8), QPointF(12, 3.5), QPointF(16.5, 8)}));
    });
}

void pencil(QPainter& p, const QRectF& box, const QColor& c)
{
    grid(p, box, c, [&] {
        QPainterPath s;
        s.moveTo(4, 20);
        s.lineTo(5, 15.5);
        s.lineTo(15.5, 5);
        s.quadTo(17, 3.5, 18.5, 5);
        s.lineTo(19, 5.5);
        s.quadTo(20.5, 7, 19, 8.5);
        s.lineTo(8.5, 19);
        s.closeSubpath();
        p.drawPath(s);
        p.drawLine(QPointF(13.8, 6.8), QPointF(17.2, 10.2));
    });
}

void trash(QPainter& p, const QRectF& box, const QColor& c)
{
    grid(p, box, c, [&] {
        // Lid line, then the handle above it, then a body that narrows from 12 units at the lid to
        // 10 at the base, with two slats inside.
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p.drawPolyline(QPolygonF(
            {QPointF(9.5, 6.5), QPointF(9.5, 3.8), QPointF(14.5, 3.8), QPointF(14.5, 6.5)}));
        p.drawPolyline(
            QPolygonF({QPointF(6, 6.5), QPointF(7, 21), QPointF(17, 21), QPointF(18, 6.5)}));
        p.drawLine(QPointF(10, 10.5), QPointF(10, 17));
        p.drawLine(QPointF(14, 10.5), QPointF(14, 17));
    });
}

void plus(QPainter& p, const QRectF& box, const QColor& c)
{
    grid(p, box, c, [&] {
        p.drawLine(QPointF(12, 4.5), QPointF(12, 19.5));
        p.drawLine(QPointF(4.5, 12), QPointF(19.5, 12));
    });
}

void minusCircle(QPainter& p, const QRectF& box, const QColor& c)
{
    grid(p, box, c, [&] {
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
    });
}

void arrowLeft(QPainter& p, const QRectF& box, const QColor& c)
{
    grid(p, box, c, [&] {
        p.drawLine(QPointF(19.5, 12), QPointF(5, 12));
        p.drawPolyline(QPolygonF({QPointF(11, 6), QPointF(5, 12), QPointF(11, 18)}));
    });
}

void save(QPainter& p, const QRectF& box, const QColor& c)
{
    grid(p, box, c, [&] {
        QPainterPath d;
        // A rounded square whose upper-right corner is cut at 45°, then the shutter at the top and
        // the label at the bottom as separate rectangles.
        d.moveTo(5, 3.5);
        d.lineTo(16.5, 3.5);
        d.lineTo(20.5, 7.5);
        d.lineTo(20.5, 19);
        d.quadTo(20.5, 20.5, 19, 20.5);
        d.lineTo(5, 20.5);
        d.quadTo(3.5, 20.5, 3.5, 19);
        d.lineTo(3.5, 5);
        d.quadTo(3.5, 3.5, 5, 3.5);
        d.closeSubpath();
        p.drawPath(d);
        p.drawRect(QRectF(7.5, 3.5, 8, 5));
        p.drawRect(QRectF(7, 13, 10, 7.5));
    });
}

void play(QPainter& p, const QRectF& box, const QColor& c)
{
    grid(p, box, c, [&] {
        // The brush is set but the pen stays on, so the outline is stroked with round joins over
        // the fill, which softens the triangle's corners; stop() and eject() rely on the same
        // effect.
        p.setBrush(c);
        p.drawPolygon(QPolygonF({QPointF(7, 4.5), QPointF(19.5, 12), QPointF(7, 19.5)}));
    });
}

void stop(QPainter& p, const QRectF& box, const QColor& c)
{
    grid(p, box, c, [&] {
        p.setBrush(c);
        p.drawRoundedRect(QRectF(5.5, 5.5, 13, 13), 2, 2);
    });
}

void eject(QPainter& p, const QRectF& box, const QColor& c)
{
    grid(p, box, c, [&] {
        p.setBrush(c);
        p.drawPolygon(QPolygonF({QPointF(12, 4.5), QPointF(19.5, 13), QPointF(4.5, 13)}));
        p.drawRect(QRectF(4.5, 16.5, 15, 2.5));
    });
}

void cross(QPainter& p, const QRectF& box, const QColor& c)
{
    grid(p, box, c, [&] {
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
    });
}

void home(QPainter& p, const QRectF& box, const QColor& c)
{
    grid(p, box, c, [&] {
        // The roof is drawn separately from the walls; the walls start at y 9.5, below the roof's
        // slope, and dip to form a door between x 10 and 14.
        p.drawPolyline(QPolygonF({QPointF(3, 11.5), QPointF(12, 3.5), QPointF(21, 11.5)}));
        p.drawPolyline(QPolygonF({QPointF(5.5, 9.5), QPointF(5.5, 20.5), QPointF(10, 20.5),
                                  QPointF(10, 14.5), QPointF(14, 14.5), QPointF(14, 20.5),
                                  QPointF(18.5, 20.5), QPointF(18.5, 9.5)}));
    });
}

void help(QPainter& p, const QRectF& box, const QColor& c)
{
    grid(p, box, c, [&] {
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        QPainterPath q;
        q.moveTo(9, 9.4);
        q.quadTo(9, 6.6, 12, 6.6);
        q.quadTo(15, 6.6, 15, 9.3);
        q.quadTo(15, 11.1, 12.9, 12.1);
        // The curl ends at (12, 14), leaving a gap above the dot centred at (12, 17.4).
        q.quadTo(12, 12.6, 12, 14);
        p.drawPath(q);
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(12, 17.4), 1.3, 1.3);
        p.restore();
    });
}

void menu(QPainter& p, const QRectF& box, const QColor& c)
{
    grid(p, box, c, [&] {
        // Three bars five units apart, centred on the grid's middle row.
        for (qreal y : {7.0, 12.0, 17.0})
            p.drawLine(QPointF(5, y), QPointF(19, y));
    });
}

void minimize(QPainter& p, const QRectF& box, const QColor& c)
{
    grid(p, box, c, [&] { p.drawLine(QPointF(6, 13), QPointF(18, 13)); });
}

void magnifier(QPainter& p, const QRectF& box, const QColor& c)
{
    grid(p, box, c, [&] {
        p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
        p.drawLine(QPointF(15, 15), QPointF(20.5, 20.5));
    });
}

void discArt(QPainter& p, const QRectF& box, const QColor& hole)
{
    // Only the width sets the radius, so a box that is not square gets a circle as wide as the
    // box, centred in it.
    const QPointF c = box.center();
    const qreal r = box.width() / 2;
    p.save();
    QRadialGradient silver(c, r);
    silver.setColorAt(0, Qt::white);
    silver.setColorAt(1, QColor(QRgb(0xD5E6EF)));
    // The rim pen is at least one pixel and grows as r / 40 beyond that; the ellipse is drawn at r
    // - 0.5 so the one-pixel rim stays inside the box.
    p.setPen(QPen(QColor(QRgb(0x8FAABA)), std::max<qreal>(1, r / 40)));
    p.setBrush(silver);
    p.drawEllipse(c, r - 0.5, r - 0.5);
    // The rainbow sheen of a pressed disc, kept faint.
    QConicalGradient sheen(c, 30);
    sheen.setColorAt(0.00, QColor(160, 230, 245, 150));
    sheen.setColorAt(0.12, QColor(255, 255, 255, 0));
    sheen.setColorAt(0.30, QColor(250, 190, 225, 120));
    sheen.setColorAt(0.45, QColor(255, 244, 170, 130));
    sheen.setColorAt(0.60, QColor(255, 255, 255, 0));
    sheen.setColorAt(0.80, QColor(150, 220, 250, 120));
    sheen.setColorAt(1.00, QColor(160, 230, 245, 150));
    p.setPen(Qt::NoPen);
    p.setBrush(sheen);
    p.drawEllipse(c, r - 1.5, r - 1.5);
    // This pen also outlines the 0.22 ring below; it is only switched off for the hole.
    p.setPen(QPen(QColor(QRgb(0xB7CAD5)), std::max<qreal>(1, r / 50)));
    p.setBrush(QColor(QRgb(0xF1F7FA)));
    p.drawEllipse(c, r * 0.36, r * 0.36);
    p.setBrush(QColor(QRgb(0xC9D9E2)));
    p.drawEllipse(c, r * 0.22, r * 0.22);
    p.setPen(Qt::NoPen);
    p.setBrush(hole);
    // The hole is filled with the caller's colour, so logo() can make it show the band colour
    // through the disc.
    p.drawEllipse(c, r * 0.12, r * 0.12);
    p.restore();
}

void usbArt(QPainter& p, const QRectF& box)
{
    const qreal w = box.width();
    const qreal h = box.height();
    p.save();
    p.translate(box.topLeft());
    // The plug is the top 30% of the box and the middle 60% of its width.
    const QRectF plug(w * 0.2, 0, w * 0.6, h * 0.3);
    p.setPen(QPen(QColor(QRgb(0x7E919E)), 1));
    p.setBrush(vertical(plug, QColor(QRgb(0xE9EEF1)), QColor(QRgb(0xB9C6CE))));
    p.drawRect(plug);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(QRgb(0x5E707C)));
    // Both contact squares take their side from the width, so they stay square whatever the box's
    // proportions.
    p.drawRect(QRectF(w * 0.32, h * 0.09, w * 0.12, w * 0.12));
    p.drawRect(QRectF(w * 0.56, h * 0.09, w * 0.12, w * 0.12));
    // The body starts at 0.28 of the height, overlapping the plug by 2%, and is drawn after it, so
    // it hides the plug's lower edge; the half-pixel inset keeps its one-pixel outline inside the
    // box.
    const QRectF body(0.5, h * 0.28, w - 1, h * 0.72 - 0.5);
    p.setPen(QPen(QColor(QRgb(0x8FAABA)), 1));
    p.setBrush(vertical(body, Qt::white, QColor(QRgb(0xDCE9F0))));
    p.drawRoundedRect(body, w * 0.16, w * 0.16);
    p.setPen(Qt::NoPen);
    p.setBrush(ink::AccentLight);
    p.drawEllipse(QPointF(w / 2, h * 0.84), w * 0.08, w * 0.08);
    p.setBrush(alpha(ink::BandTeal, 60));
    p.drawRoundedRect(QRectF(w * 0.22, h * 0.42, w * 0.56, h * 0.26), 2, 2);
    p.restore();
}

void logo(QPainter& p, const QRectF& box)
{
    const qreal w = box.width();
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(band(box));
    // The corner radius is 22% of the width, the same figure logoSvg() uses.
    p.drawRoundedRect(box, w * 0.22, w * 0.22);
    // A soft sheen that fades out by the middle of the tile.
    const QRectF upper(box.left(), box.top(), w, box.height() * 0.55);
    p.setBrush(vertical(upper, QColor(255, 255, 255, 45), QColor(255, 255, 255, 0)));
    p.drawPath(rounded(upper, w * 0.22, w * 0.22, 0, 0));
    // A 13% inset on every side gives a disc 74% as wide as the tile; for a 62-pixel tile that is
    // 45.88 pixels, so r is 22.94.
    discArt(p, box.adjusted(w * 0.13, w * 0.13, -w * 0.13, -w * 0.13), ink::BandDeep);
    p.restore();
}

QByteArray logoSvg()
{
    // The same shapes as logo() and discArt() for the box (1, 1, 62, 62); the
    // faint rainbow sheen of the disc is left out.
    const qreal w = 62;
    const qreal radius = w * 0.22;
    const qreal c = 32;
    // Worked: (62 - 2 × 62 × 0.13) / 2 = 22.94, the radius discArt() gets inside logo() for this
    // box; c is 32 because the box starts at 1 and is 62 wide.
    const qreal r = (w - 2 * w * 0.13) / 2;
    // Every number is written with two decimals, for example r - 0.5 becomes "22.44".
    const auto n = [](qreal v) { return QByteArray::number(v, 'f', 2); };
    // QColor::name() gives "#rrggbb" in lower case, the form SVG accepts.
    const auto hex = [](const QColor& color) { return color.name().toLatin1(); };
    QByteArray svg;
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" "
           "viewBox=\"0 0 64 64\">\n";
    svg += "  <defs>\n";
    svg += "    <linearGradient id=\"band\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\">"
           "<stop offset=\"0\" stop-color=\"" +
           hex(ink::BandDeep) + "\"/><stop offset=\"1\" stop-color=\"" + hex(ink::BandTeal) +
           "\"/></linearGradient>\n";
    // The 0.18 opacity stands in for logo()'s white at alpha 45 of 255.
    svg += "    <linearGradient id=\"sheen\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
           "<stop offset=\"0\" stop-color=\"#ffffff\" stop-opacity=\"0.18\"/>"
           "<stop offset=\"1\" stop-color=\"#ffffff\" stop-opacity=\"0\"/></linearGradient>\n";
    svg += "    <radialGradient id=\"silver\" cx=\"0.5\" cy=\"0.5\" r=\"0.5\">"
           "<stop offset=\"0\" stop-color=\"#ffffff\"/>"
           "<stop offset=\"1\" stop-color=\"#d5e6ef\"/></radialGradient>\n";
    // The clip is 34.10 units tall, the 55% of the tile that logo() gives its sheen.
    svg += "    <clipPath id=\"upper\"><rect x=\"1\" y=\"1\" width=\"62\" height=\"" + n(w * 0.55) +
           "\"/></clipPath>\n";
    svg += "  </defs>\n";
    svg += "  <rect x=\"1\" y=\"1\" width=\"62\" height=\"62\" rx=\"" + n(radius) +
           "\" fill=\"url(#band)\"/>\n";
    svg += "  <rect x=\"1\" y=\"1\" width=\"62\" height=\"62\" rx=\"" + n(radius) +
           "\" fill=\"url(#sheen)\" clip-path=\"url(#upper)\"/>\n";
    const auto circle = [&](qreal radiusOf, const QByteArray& fill, const QByteArray& stroke,
                            qreal strokeWidth) {
        QByteArray out = "  <circle cx=\"" + n(c) + "\" cy=\"" + n(c) + "\" r=\"" + n(radiusOf) +
                         "\" fill=\"" + fill + "\"";
        // An empty stroke leaves the stroke attributes out, which only the hole uses.
        if (!stroke.isEmpty())
            out += " stroke=\"" + stroke + "\" stroke-width=\"" + n(strokeWidth) + "\"";
        return out + "/>\n";
    };
    // These widths repeat discArt()'s pen rules; with r = 22.94, r / 40 is about 0.57, so all
    // three strokes come out at the minimum of 1.
    svg += circle(r - 0.5, "url(#silver)", "#8faaba", std::max<qreal>(1, r / 40));
    svg += circle(r * 0.36, "#f1f7fa", "#b7cad5", std::max<qreal>(1, r / 50));
    svg += circle(r * 0.22, "#c9d9e2", "#b7cad5", std::max<qreal>(1, r / 50));
    svg += circle(r * 0.12, hex(ink::BandDeep), QByteArray(), 0);
    svg += "</svg>\n";
    return svg;
}

void badge(QPainter& p, const QRectF& box, Badge kind)
{
    const qreal w = box.width();
    p.save();
    p.translate(box.topLeft());
    // No grid() here: the pen widths below are in grid units and scale with the box, unlike the
    // line glyphs, whose stroke grows slowly.
    p.scale(w / 24.0, box.height() / 24.0);
    if (kind == Badge::Warning) {
        QPainterPath t;
        t.moveTo(12, 2.2);
        t.lineTo(22.5, 20.8);
        t.lineTo(1.5, 20.8);
        t.closeSubpath();
        // The triangle is both filled and stroked in the same colour with round joins, which
        // rounds its corners and enlarges it by half the 2.2-unit pen.
        p.setPen(QPen(ink::Warning, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(ink::Warning);
        p.drawPath(t);
        p.setPen(QPen(Qt::white, 2.3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 8.5), QPointF(12, 13.8));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(12, 17.4), 1.35, 1.35);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(ink::Link);
        p.drawEllipse(QPointF(12, 12), 11, 11);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(12, 7), 1.5, 1.5);
        p.drawRoundedRect(QRectF(10.7, 10, 2.6, 8.5), 1.2, 1.2);
    }
    p.restore();
}

} // namespace pg::glyph
