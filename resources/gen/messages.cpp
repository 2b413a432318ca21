/*
 * Draws the dialog pictures: each is a DialogSize card from dialogFrame() with a title band, a
 * small logo and the title, then either the about text or a badge with a heading and a wrapped
 * body. addMessages() registers each picture under its resource name; the lambdas and function
 * pointers it stores paint nothing until they are called.
 */
#include "catalog.h"
#include "glyphs.h"

namespace pg {

namespace {

const QSize DialogSize(420, 188);
constexpr qreal DialogRadius = 10;
// Tall enough for the close button of every dialog, wherever its form places it.
constexpr qreal TitleHeight = 40;

// Rounded card with the brand band on top; outside the corners stays transparent.
void dialogFrame(QPainter& p, const QString& title)
{
    const QRectF all(0, 0, DialogSize.width(), DialogSize.height());
    // Inset by half a pixel so that the one-pixel border drawn at the end falls on pixel centres
    // and stays inside the image.
    const QPainterPath shape = rounded(all.adjusted(0.5, 0.5, -0.5, -0.5), DialogRadius,
                                       DialogRadius, DialogRadius, DialogRadius);
    p.save();
    // The white fill and the band are clipped to the rounded shape, which keeps the corners
    // transparent; the clip is restored before the logo, the title and the border.
    p.setClipPath(shape);
    p.fillRect(all, Qt::white);
    const QRectF bandRect(0, 0, all.width(), TitleHeight);
    p.fillRect(bandRect, band(bandRect));
    p.restore();
    // A 22-pixel logo placed at y 9 has its centre at y 20, the middle of the 40-pixel band.
    glyph::logo(p, QRectF(12, 9, 22, 22));
    text(p, QRectF(44, 0, 300, TitleHeight), Qt::AlignLeft | Qt::AlignVCenter, title,
         font(13, true), Qt::white);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(alpha(ink::BandDeep, 150), 1));
    // The border is drawn last and unclipped, so it lies over both the white card and the band's
    // edge.
    p.drawPath(shape);
}

QImage plainDialog()
{
    QImage img = canvas(DialogSize);
    QPainter p(&img);
    prepare(p);
    dialogFrame(p, "Orvane");
    return img;
}

QImage aboutDialog()
{
    QImage img = canvas(DialogSize);
    QPainter p(&img);
    prepare(p);
    dialogFrame(p, "About Orvane");
    glyph::logo(p, QRectF(28, 60, 72, 72));
    const qreal x = 122;
    text(p, QRectF(x, 50, 280, 28), Qt::AlignLeft | Qt::AlignVCenter, "Orvane", font(22, true),
         ink::Heading);
    text(p, QRectF(x, 76, 280, 16), Qt::AlignLeft | Qt::AlignVCenter, "Version 1.0",
         font(12, false), ink::Muted);
    text(p, QRectF(x, 93, 290, 16), Qt::AlignLeft | Qt::AlignVCenter,
         "ISO image burner, extractor and editor", font(12, false), ink::Text);
    // The link label is a widget at (192, 112); its caption sits just left of it.
    text(p, QRectF(x, 112, 66, 20), Qt::AlignLeft | Qt::AlignVCenter, "Website:", font(12, false),
         ink::Text);
    p.setPen(QPen(ink::PanelBorder, 1));
    // The half-pixel y puts the one-pixel rule on a pixel centre, so it stays sharp.
    p.drawLine(QPointF(x, 143.5), QPointF(398, 143.5));
    text(p, QRectF(x, 150, 280, 18), Qt::AlignLeft | Qt::AlignVCenter,
         QStringLiteral("\u00A9 2026 The Orvane developers"), font(11, false), ink::Muted);
    return img;
}

// A message drawn as a picture: the dialog adds its close and OK buttons below the text.
QImage message(glyph::Badge badge, const QString& title, const QString& body)
{
    QImage img = canvas(DialogSize);
    QPainter p(&img);
    prepare(p);
    dialogFrame(p, "Orvane");
    glyph::badge(p, QRectF(30, 58, 42, 42), badge);
    const qreal x = 92;
    text(p, QRectF(x, 52, 306, 22), Qt::AlignLeft | Qt::AlignVCenter, title,
         fitted(title, 15, true, 306), ink::Heading);
    // The body is wrapped inside a box 40 pixels tall.
    text(p, QRectF(x, 76, 306, 40), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, body,
         font(12, false), ink::Text);
    return img;
}

} // namespace

void addMessages(Catalog& c)
{
    using glyph::Badge;
    // Plain functions convert to the Picture's std::function like the lambdas below.
    c.push_back({"commdialogbg", plainDialog});
    c.push_back({"about_us", aboutDialog});
    c.push_back({"burn-fails", [] {
                     return message(Badge::Warning, "Not a valid ISO image",
                                    "The chosen file is not an ISO image that can be written. "
                                    "Please choose an .iso file.");
                 }});
    c.push_back({"insert_usb", [] {
                     return message(Badge::Info, "No USB stick chosen",
                                    "Insert a USB stick and choose it in the list, then try "
                                    "again.");
                 }});
    c.push_back({"insufficient_space", [] {
                     return message(Badge::Warning, "The USB stick is too small",
                                    "It must hold at least 50 MB more than the size of the "
                                    "image.");
                 }});
    c.push_back({"format_usb", [] {
                     return message(Badge::Warning, "The USB stick will be formatted",
                                    "Everything on it will be erased. Do you want to continue?");
                 }});
    c.push_back({"leave_edit", [] {
                     return message(Badge::Warning, "Leave without saving?",
                                    "The changes to this image are not saved. Press OK to "
                                    "leave the page and lose them.");
                 }});
    c.push_back({"leave_create", [] {
                     return message(Badge::Warning, "Leave without creating the image?",
                                    "The files you collected are forgotten when you leave. "
                                    "Press OK to leave the page.");
                 }});
    c.push_back({"select_files_extract", [] {
                     return message(Badge::Info, "Nothing selected",
                                    "Tick the files and folders you want to extract first.");
                 }});
}

} // namespace pg
