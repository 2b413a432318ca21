/*
 * Declares the program's icon drawing functions. Line glyphs take a box and a colour and fit the
 * 24-unit grid to that box; discArt, usbArt and logo paint fixed colours; badge chooses between
 * two dialog symbols; logoSvg returns the logo as SVG bytes. Each function paints into the painter
 * it is given and leaves that painter's state as it found it.
 */
#pragma once

#include <QByteArray>
#include <QColor>
#include <QPainter>
#include <QRectF>

// Line glyphs are drawn on a 24-unit grid scaled into their box, in one colour.
namespace pg::glyph {

void disc(QPainter& p, const QRectF& box, const QColor& c);
void discPlus(QPainter& p, const QRectF& box, const QColor& c);
void twoDiscs(QPainter& p, const QRectF& box, const QColor& c);
void usb(QPainter& p, const QRectF& box, const QColor& c);
void flame(QPainter& p, const QRectF& box, const QColor& c);
void folderOpen(QPainter& p, const QRectF& box, const QColor& c);
void folderPlus(QPainter& p, const QRectF& box, const QColor& c);
void filePlus(QPainter& p, const QRectF& box, const QColor& c);
void extractTo(QPainter& p, const QRectF& box, const QColor& c);
void exportOut(QPainter& p, const QRectF& box, const QColor& c);
void pencil(QPainter& p, const QRectF& box, const QColor& c);
void trash(QPainter& p, const QRectF& box, const QColor& c);
void plus(QPainter& p, const QRectF& box, const QColor& c);
void minusCircle(QPainter& p, const QRectF& box, const QColor& c);
void arrowLeft(QPainter& p, const QRectF& box, const QColor& c);
void save(QPainter& p, const QRectF& box, const QColor& c);
void play(QPainter& p, const QRectF& box, const QColor& c);
void stop(QPainter& p, const QRectF& box, const QColor& c);
void eject(QPainter& p, const QRectF& box, const QColor& c);
void cross(QPainter& p, const QRectF& box, const QColor& c);
void home(QPainter& p, const QRectF& box, const QColor& c);
void help(QPainter& p, const QRectF& box, const QColor& c);
void menu(QPainter& p, const QRectF& box, const QColor& c);
void minimize(QPainter& p, const QRectF& box, const QColor& c);
void magnifier(QPainter& p, const QRectF& box, const QColor& c);

// Coloured art rather than line glyphs.
void discArt(QPainter& p, const QRectF& box, const QColor& hole);
// No colour parameter: every colour is fixed inside the drawing.
void usbArt(QPainter& p, const QRectF& box);
void logo(QPainter& p, const QRectF& box);
// The logo as an SVG document of 64 x 64 units, drawn like logo() in (1, 1, 62, 62).
QByteArray logoSvg();
// Selects what badge() draws; any value other than Warning draws the info symbol.
enum class Badge
{
    Warning,
    Info
};
void badge(QPainter& p, const QRectF& box, Badge kind);

} // namespace pg::glyph
