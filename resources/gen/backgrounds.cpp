/*
 * Paints the backgrounds of the home window and its five task pages, and the side panel's task
 * buttons, then registers each image under a name in a Catalog. addBackgrounds adds the side tasks
 * through addStates, one image per suffix. The window and the pages are added as their drawing
 * functions, which are not called here. Each page starts from pageBase, which fills the page
 * surface and the bottom action bar. The page then places captions, notes, cards and glyphs at
 * fixed pixel positions. The shared constants tie the pages to the window's band height, side
 * width and corner radius.
 */
#include "catalog.h"
#include "glyphs.h"

namespace pg {

namespace {

// The home window's corner radius; pages tuck their outer corners into it.
constexpr qreal WindowRadius = 10;
// Top of the task area; everything above is the title band.
constexpr qreal BandHeight = 107;
// Pages start here; left of it is the side panel.
constexpr qreal SideWidth = 195;

const QColor BarFill(QRgb(0xEAF7FC));

void caption(QPainter& p, const QRectF& box, const QString& s, int align = Qt::AlignLeft)
{
    text(p, box, align | Qt::AlignVCenter, s, fitted(s, 12, true, box.width()), ink::Heading);
}

void note(QPainter& p, const QRectF& box, const QString& s, int align = Qt::AlignLeft)
{
    text(p, box, align | Qt::AlignVCenter, s, fitted(s, 12, false, box.width()), ink::Text);
}

void header(QPainter& p, QPointF at, const Glyph& glyph, const QString& title,
            const QString& subtitle)
{
    // The glyph is 24 pixels square and sits one pixel below at. Title and subtitle start 34
    // pixels to the right of at; the title box runs from 2 above at to 20 below it, and the
    // subtitle box from 20 to 36 below.
    glyph(p, QRectF(at.x(), at.y() + 1, 24, 24), ink::BandTeal);
    text(p, QRectF(at.x() + 34, at.y() - 2, 480, 22), Qt::AlignLeft | Qt::AlignVCenter, title,
         font(16, true), ink::Heading);
    text(p, QRectF(at.x() + 34, at.y() + 20, 480, 16), Qt::AlignLeft | Qt::AlignVCenter, subtitle,
         font(12, false), ink::Text);
}

void card(QPainter& p, const QRectF& r)
{
    p.setPen(QPen(ink::PanelBorder, 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(r, 8, 8);
}

void divider(QPainter& p, qreal x1, qreal x2, qreal y)
{
    p.setPen(QPen(ink::PanelBorder, 1));
    p.drawLine(QPointF(x1, y), QPointF(x2, y));
}

void stepBadge(QPainter& p, QPointF topLeft, int n)
{
    const QRectF r(topLeft, QSizeF(18, 18));
    p.setPen(Qt::NoPen);
    p.setBrush(ink::Accent);
    p.drawEllipse(r);
    text(p, r, Qt::AlignCenter, QString::number(n), font(11, true), Qt::white);
}

// A page fills the task area: its outer bottom corners follow the window's rounding and
// the bottom rows from barTop form the action bar under the page's buttons.
void pageBase(QPainter& p, QSize size, qreal barTop, bool roundBothBottomCorners)
{
    // r is 9, one less than the window's radius of 10.
    const qreal r = WindowRadius - 1;
    const QRectF all(0, 0, size.width(), size.height());
    const QPainterPath shape = rounded(all, 0, 0, r, roundBothBottomCorners ? r : 0);
    // save and restore keep the clip to these fills, so whatever the page draws afterwards is not
    // clipped.
    p.save();
    p.setClipPath(shape);
    p.fillRect(all, ink::Surface);
    // On the burn page, barTop 396 on a 472-pixel page gives a bar of 76 rows.
    p.fillRect(QRectF(0, barTop, size.width(), size.height() - barTop), BarFill);
    // The half pixel centres the 1-pixel line on row barTop instead of spreading it over two rows.
    divider(p, 0, size.width(), barTop + 0.5);
    p.restore();
}

QImage mainWindow()
{
    const QSize size(860, 580);
    QImage img = canvas(size);
    QPainter p(&img);
    prepare(p);
    const QRectF all(0, 0, size.width(), size.height());
    // Inset by half a pixel so that the 1-pixel outline, stroked along the same path at the end,
    // lies on pixel centres.
    const QPainterPath shape = rounded(all.adjusted(0.5, 0.5, -0.5, -0.5), WindowRadius,
                                       WindowRadius, WindowRadius, WindowRadius);
    p.setClipPath(shape);

    const QRectF bandRect(0, 0, size.width(), BandHeight);
    p.fillRect(bandRect, band(bandRect));
    p.setPen(Qt::NoPen);
    // Draws five rings, of radius 70, 135, 200, 265 and 330, as 18-pixel strokes of faint white.
    // The side and page fills drawn later cover everything below the band, so the rings show only
    // in the band.
    for (int r = 70; r <= 330; r += 65) {
        p.setPen(QPen(alpha(Qt::white, 10), 18));
        p.drawEllipse(QPointF(470, 30), r, r);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(Qt::black, 40));
    // A 1-pixel dark line on the band's last row, y 106.
    p.drawRect(QRectF(0, BandHeight - 1, size.width(), 1));

    glyph::logo(p, QRectF(22, 28, 52, 52));
    text(p, QRectF(88, 24, 300, 38), Qt::AlignLeft | Qt::AlignVCenter, "Orvane", font(32, true),
         Qt::white);
    text(p, QRectF(90, 60, 300, 20), Qt::AlignLeft | Qt::AlignVCenter,
         "Burn, extract, create, edit and copy disc images", font(12, false),
         alpha(Qt::white, 200));

    const QRectF side(0, BandHeight, SideWidth, size.height() - BandHeight);
    p.fillRect(side, vertical(side, ink::Panel, QColor(QRgb(0xD3F0FA))));
    p.fillRect(QRectF(SideWidth, BandHeight, size.width() - SideWidth, size.height() - BandHeight),
               QColor(QRgb(0xF1F9FC)));
    p.setPen(QPen(ink::PanelBorder, 1));
    // x 194.5 centres the border on the side panel's last column.
    p.drawLine(QPointF(SideWidth - 0.5, BandHeight), QPointF(SideWidth - 0.5, size.height()));

    text(p, QRectF(20, 128, 160, 44), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
         "Everything for ISO images in one place", font(14, true), ink::Heading);
    // The task list below the heading is made of buttons (sidetask()), which open their pages.
    // A faint disc outline fills the foot of the side panel. It keeps clear of the outer
    // 3 pixels, which stay visible around the edit page.
    const QPointF hub(SideWidth / 2, 470);
    // The outer ring has radius 76 and an 8-pixel pen, so it spans x 17.5 to 177.5 and y 390 to
    // 550. That leaves the caption its own rows from 556.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(alpha(Qt::white, 190), 8));
    p.drawEllipse(hub, 76, 76);
    p.setPen(QPen(alpha(Qt::white, 160), 5));
    p.drawEllipse(hub, 26, 26);
    text(p, QRectF(0, 556, SideWidth, 18), Qt::AlignCenter, "Choose a task", font(11, false),
         ink::Muted);

    // With clipping off, the outline shows its full width rather than only the half inside the
    // shape.
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(alpha(ink::BandDeep, 150), 1));
    p.drawPath(shape);
    return img;
}

QImage burnPage()
{
    const QSize size(664, 472);
    QImage img = canvas(size);
    QPainter p(&img);
    prepare(p);
    pageBase(p, size, 396, false);

    caption(p, QRectF(16, 26, 110, 23), "Image file", Qt::AlignRight);
    // Half-pixel coordinates put the 1-pixel border on pixel centres. The card ends at 386.5, ten
    // pixels above the bar at 396, and the divider at 170.5 separates the disc part from the USB
    // part.
    card(p, QRectF(16.5, 64.5, 631, 322));
    divider(p, 32, 632, 170.5);

    glyph::discArt(p, QRectF(40, 82, 50, 50), Qt::white);
    text(p, QRectF(135, 81, 360, 20), Qt::AlignLeft | Qt::AlignVCenter, "Burn to CD/DVD",
         font(13, true), ink::Heading);
    note(p, QRectF(135, 117, 200, 18), "Drive");

    glyph::usbArt(p, QRectF(53, 182, 24, 46));
    text(p, QRectF(135, 177, 360, 20), Qt::AlignLeft | Qt::AlignVCenter,
         "Write to USB stick (bootable)", font(13, true), ink::Heading);
    note(p, QRectF(135, 202, 200, 18), "USB stick");
    note(p, QRectF(135, 258, 117, 23), "Partition scheme", Qt::AlignRight);
    glyph::badge(p, QRectF(135, 298, 14, 14), glyph::Badge::Warning);
    text(p, QRectF(155, 296, 460, 18), Qt::AlignLeft | Qt::AlignVCenter,
         "The stick is formatted first: everything on it will be erased.", font(11, false),
         ink::Muted);
    note(p, QRectF(135, 329, 180, 18), "File system");
    note(p, QRectF(405, 331, 208, 18), "Volume label");
    return img;
}

QImage extractPage()
{
    const QSize size(664, 472);
    QImage img = canvas(size);
    QPainter p(&img);
    prepare(p);
    // The note at y 417, 36 pixels high, ends at 453, inside the bar that starts at 408.
    pageBase(p, size, 408, false);
    header(p, QPointF(12, 12), glyph::extractTo, "Extract files from an image",
           "Load an ISO image, tick what you need, then press Extract.");
    note(p, QRectF(124, 417, 416, 36), "Tick the files and folders to extract.", Qt::AlignHCenter);
    return img;
}

QImage createPage()
{
    const QSize size(664, 472);
    QImage img = canvas(size);
    QPainter p(&img);
    prepare(p);
    pageBase(p, size, 406, false);
    header(p, QPointF(12, 8), glyph::discPlus, "Create a new image",
           "Add files and folders, choose the image type, then create the ISO.");
    // Only 60 pixels lie left of the first radio button.
    caption(p, QRectF(8, 298, 62, 16), "Format:", Qt::AlignRight);
    return img;
}

QImage editPage()
{
    const QSize size(854, 470);
    QImage img = canvas(size);
    QPainter p(&img);
    prepare(p);
    // True rounds both bottom corners; every other page passes false.
    pageBase(p, size, 405, true);
    text(p, QRectF(108, 16, 112, 30), Qt::AlignLeft | Qt::AlignVCenter, "Edit image",
         font(15, true), ink::Heading);
    note(p, QRectF(126, 416, 602, 36), "Tick entries to export, rename or delete them.",
         Qt::AlignHCenter);
    // The page sits inside the window's frame, so it draws its own edge.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink::PanelBorder, 1));
    // r is 8. The rectangle starts at y -1, so its top edge falls off the canvas and only the
    // sides, the bottom and the rounded corners are stroked.
    const qreal r = WindowRadius - 2;
    p.drawPath(rounded(QRectF(0.5, -1, size.width() - 1, size.height() + 0.5), 0, 0, r, r));
    return img;
}

QImage copyPage()
{
    const QSize size(664, 472);
    QImage img = canvas(size);
    QPainter p(&img);
    prepare(p);
    pageBase(p, size, 405, false);
    header(p, QPointF(20, 24), glyph::twoDiscs, "Copy a disc to an image file",
           "Reads a CD or DVD sector by sector into an ISO file.");

    // Disc to file, as a picture of what the page does.
    glyph::discArt(p, QRectF(470, 30, 64, 64), ink::Surface);
    p.save();
    // Mirrored about the arrow's own centre so it points from disc to file.
    p.translate(2 * 572, 0);
    p.scale(-1, 1);
    glyph::arrowLeft(p, QRectF(560, 50, 24, 24), ink::Muted);
    p.restore();
    const QRectF file(598, 28, 46, 62);
    // A sheet with its top-right corner cut: the top edge stops 12 pixels short, at x 632, and a
    // slant runs down to y 40.
    QPainterPath sheet;
    sheet.moveTo(file.topLeft());
    sheet.lineTo(file.right() - 12, file.top());
    sheet.lineTo(file.right(), file.top() + 12);
    sheet.lineTo(file.bottomRight());
    sheet.lineTo(file.bottomLeft());
    sheet.closeSubpath();
    p.setPen(QPen(QColor(QRgb(0x8FAABA)), 1));
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    p.setPen(Qt::NoPen);
    p.setBrush(ink::Accent);
    // The tag starts at x 594, 4 pixels left of the sheet, so it sticks out past the sheet's left
    // edge between y 62 and 78.
    p.drawRoundedRect(QRectF(file.left() - 4, file.top() + 34, 36, 16), 3, 3);
    text(p, QRectF(file.left() - 4, file.top() + 34, 36, 16), Qt::AlignCenter, "ISO",
         font(10, true), Qt::white);

    stepBadge(p, QPointF(20, 125), 1);
    caption(p, QRectF(46, 125, 300, 18), "Source drive");
    note(p, QRectF(20, 180, 476, 18), "Insert the disc before you start.");
    // At 274.5 the 18-pixel badge is centred on y 283.5, the same centre as the 27-pixel caption
    // box that starts at 270.
    stepBadge(p, QPointF(20, 274.5), 2);
    caption(p, QRectF(46, 270, 108, 27), "Output format");
    stepBadge(p, QPointF(20, 311), 3);
    caption(p, QRectF(46, 311, 300, 18), "Save image as");
    return img;
}

// One entry of the side panel's task list, a button over the panel's gradient.
QImage sideTask(State s, const Glyph& glyph, const QString& label)
{
    QImage img = canvas(QSize(175, 30));
    QPainter p(&img);
    prepare(p);
    if (s == State::Hover || s == State::Pressed) {
        p.setPen(QPen(s == State::Hover ? ink::PanelBorder : QColor(QRgb(0x98CFE4)), 1));
        p.setBrush(s == State::Hover ? alpha(Qt::white, 190) : QColor(QRgb(0xC8ECF8)));
        p.drawRoundedRect(QRectF(0.5, 0.5, 174, 29), 6, 6);
    }
    // A press shifts the glyph and the label down one pixel.
    const qreal dy = s == State::Pressed ? 1 : 0;
    glyph(p, QRectF(12, 7 + dy, 16, 16), ink::BandTeal);
    // Every state but Normal, Disabled included, gets bold text in heading ink.
    text(p, QRectF(38, 5 + dy, 130, 20), Qt::AlignLeft | Qt::AlignVCenter, label,
         font(12, s != State::Normal), s == State::Normal ? ink::Text : ink::Heading);
    return img;
}

void addSideTask(Catalog& c, const QString& base, const Glyph& glyph, const QString& label)
{
    // [=] copies glyph and label into the lambda, so it does not refer to this call's arguments
    // after the call returns.
    addStates(c, base, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")},
              [=](State s) { return sideTask(s, glyph, label); });
}

} // namespace

void addBackgrounds(Catalog& c)
{
    addSideTask(c, "sideburn", glyph::flame, "Burn to disc or USB");
    addSideTask(c, "sideextract", glyph::extractTo, "Extract files");
    addSideTask(c, "sidecreate", glyph::discPlus, "Create an image");
    addSideTask(c, "sideedit", glyph::pencil, "Edit an image");
    addSideTask(c, "sidecopy", glyph::twoDiscs, "Copy a disc");
    c.push_back({"main", mainWindow});
    c.push_back({"page1", burnPage});
    c.push_back({"page2", extractPage});
    c.push_back({"page3", createPage});
    c.push_back({"page4", editPage});
    c.push_back({"page5", copyPage});
}

} // namespace pg
