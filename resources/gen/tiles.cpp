/*
 * Draws the start page's tiles and adds them to the catalog: the wide burn tile, the two chips
 * laid over it, and four task tiles. Each is handed to addStates() with the names in Three and a
 * function that draws one State. cardRect() and shadow() share one layout: the card leaves rows at
 * its foot for a layered shadow, and a pressed card moves 1.5 px down into them and keeps one
 * layer. burnTile() shifts its art and text by the same amount.
 */
#include "catalog.h"
#include "glyphs.h"

#include <cmath>

namespace pg {

namespace {

// The names passed to addStates() for every tile and chip below.
const QStringList Three = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};

// The card leaves its last rows for a soft shadow; a pressed card sinks into them.
QRectF cardRect(QSize size, State s)
{
    const qreal dy = s == State::Pressed ? 1.5 : 0;
    // Example for 206x220: the card spans 1.5 to 216.5 down, leaving 3.5 rows for the shadow;
    // pressed, it ends at 218.
    return QRectF(1.5, 1.5 + dy, size.width() - 3, size.height() - 5);
}

void shadow(QPainter& p, const QRectF& card, State s)
{
    p.setPen(Qt::NoPen);
    const int steps = s == State::Pressed ? 1 : 3;
    // Layers are 3, 2 and 1 px down, each at alpha 14 and 0.5 px wider on each side, so the shade
    // is darkest where layers overlap near the card. The largest offset is drawn first.
    for (int i = steps; i >= 1; --i) {
        p.setBrush(alpha(ink::BandDeep, 14));
        p.drawRoundedRect(card.translated(0, i).adjusted(-0.5, 0, 0.5, 0), 12, 12);
    }
}

QImage taskTile(QSize size, State s, const Glyph& glyph, const QString& title, const QString& blurb)
{
    QImage img = canvas(size);
    QPainter p(&img);
    prepare(p);
    const QRectF card = cardRect(size, s);
    shadow(p, card, s);

    // Normal colours; hover lightens the bottom and thickens the outline, and pressed tints both
    // ends. Any other state is drawn like normal.
    QColor top = Qt::white, bottom = Qt::white, border(QRgb(0xC9E8F4));
    qreal borderWidth = 1;
    if (s == State::Hover) {
        bottom = QColor(QRgb(0xEAF8FD));
        border = QColor(QRgb(0x4FB3DA));
        borderWidth = 1.6;
    } else if (s == State::Pressed) {
        top = QColor(QRgb(0xDDF2FA));
        bottom = QColor(QRgb(0xE8F6FB));
        border = QColor(QRgb(0x3F9CC2));
        borderWidth = 1.6;
    }
    p.setPen(QPen(border, borderWidth));
    p.setBrush(vertical(card, top, bottom));
    p.drawRoundedRect(card, 12, 12);

    const qreal cx = card.center().x();
    // The 74 px disc is centred 26 px below the card top; its glyph gets the inner 38 px square.
    const QRectF circle(cx - 37, card.top() + 26, 74, 74);
    QLinearGradient g = band(circle);
    if (s == State::Hover) {
        g.setColorAt(0, mix(ink::BandDeep, Qt::white, 0.15));
        g.setColorAt(1, mix(ink::BandTeal, Qt::white, 0.15));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(circle);
    glyph(p, circle.adjusted(18, 18, -18, -18), Qt::white);

    // The title sits 114 px below the card top; the blurb wraps inside a 44 px high box inset 18
    // px on each side.
    text(p, QRectF(card.left(), card.top() + 114, card.width(), 26), Qt::AlignCenter, title,
         font(18, true), ink::Heading);
    text(p, QRectF(card.left() + 18, card.top() + 144, card.width() - 36, 44),
         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, blurb, font(12, false), ink::Text);
    return img;
}

// The burn tile is the wide one and carries the brand band as its face.
QImage burnTile(State s)
{
    const QSize size(428, 220);
    QImage img = canvas(size);
    QPainter p(&img);
    prepare(p);
    const QRectF card = cardRect(size, s);
    shadow(p, card, s);

    // Hover moves both band colours 14 percent toward white; pressed replaces them with colours 20
    // percent toward black.
    const qreal shade = s == State::Hover ? 0.14 : 0.0;
    QLinearGradient g(card.topLeft(), card.bottomRight());
    QColor deep = mix(ink::BandDeep, Qt::white, shade);
    QColor teal = mix(ink::BandTeal, Qt::white, shade);
    if (s == State::Pressed) {
        deep = mix(ink::BandDeep, Qt::black, 0.2);
        teal = mix(ink::BandTeal, Qt::black, 0.2);
    }
    g.setColorAt(0, deep);
    g.setColorAt(1, teal);
    // Normal has a dark 1 px outline; hover and pressed have a 1.6 px light accent outline.
    p.setPen(QPen(s == State::Normal ? mix(ink::BandDeep, Qt::black, 0.2) : ink::AccentLight,
                  s == State::Normal ? 1 : 1.6));
    p.setBrush(g);
    p.drawRoundedRect(card, 12, 12);

    // Faint rings echo the disc and keep the large face from looking flat.
    p.save();
    // The clip keeps the rings inside the card's rounded outline.
    p.setClipPath(rounded(card, 12, 12, 12, 12));
    p.setBrush(Qt::NoBrush);
    // Five rings, radius 60, 105, 150, 195 and 240, each 14 px wide in faint white, all centred 95
    // px right of and 108 px below the card's corner.
    for (int r = 60; r <= 240; r += 45) {
        p.setPen(QPen(alpha(Qt::white, 16), 14));
        p.drawEllipse(QPointF(card.left() + 95, card.top() + 108), r, r);
    }
    p.restore();

    // 0 normally and 1.5 when pressed, so the art and text sink with the card.
    const qreal dy = card.top() - 1.5;
    glyph::discArt(p, QRectF(30, 38 + dy, 132, 132), deep);
    glyph::usbArt(p, QRectF(132, 96 + dy, 42, 82));

    const qreal x = 196;
    text(p, QRectF(x, 34 + dy, 200, 40), Qt::AlignLeft | Qt::AlignVCenter, "Burn", font(30, true),
         Qt::white);
    text(p, QRectF(x, 78 + dy, 206, 60), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
         "Write an image to a CD or DVD, or make a bootable USB stick.", font(13, false),
         alpha(Qt::white, 225));

    // The two chips that name the targets are buttons of their own (chip()), laid over
    // the tile at (196, 148).
    return img;
}

// A chip on the burn tile: it opens the burn page in its mode.
QImage chip(State s, const Glyph& icon, const QString& label)
{
    const QFont f = font(12, true);
    // Width is a left pad of 10, the 16 px icon, a gap of 6, the label and a right pad of 12,
    // rounded up, plus 1 for the half-pixel outline. Example: a 50.3 px label gives ceil(94.3) + 1
    // = 96. Height 27 leaves room for the 25 px body and the 1 px pressed drop.
    const QSize size(int(std::ceil(10 + 16 + 6 + textWidth(f, label) + 12)) + 1, 27);
    QImage img = canvas(size);
    QPainter p(&img);
    prepare(p);
    const qreal dy = s == State::Pressed ? 1 : 0;
    const QRectF r(0.5, 0.5 + dy, size.width() - 1, 25);
    // Fill alpha: hover 70, normal 30; pressed uses the dark brush below instead.
    const int fill = s == State::Hover ? 70 : (s == State::Pressed ? 20 : 30);
    const int border = s == State::Hover ? 210 : (s == State::Pressed ? 150 : 90);
    p.setPen(QPen(alpha(Qt::white, border), s == State::Normal ? 1 : 1.4));
    p.setBrush(s == State::Pressed ? alpha(ink::BandDeep, 90) : alpha(Qt::white, fill));
    // A radius of half the 25 px height gives round ends.
    p.drawRoundedRect(r, 12.5, 12.5);
    icon(p, QRectF(r.left() + 9.5, r.top() + 4.5, 16, 16), Qt::white);
    // 31.5 is the icon's 9.5 offset plus its 16 px plus a gap of 6.
    text(p, r.adjusted(31.5, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, label, f, Qt::white);
    return img;
}

void addTask(Catalog& c, const QString& base, QSize size, const Glyph& glyph, const QString& title,
             const QString& blurb)
{
    // [=] copies size, glyph, title and blurb into the lambda, so it stays usable after addTask()
    // returns.
    addStates(c, base, Three, [=](State s) { return taskTile(size, s, glyph, title, blurb); });
}

} // namespace

void addTiles(Catalog& c)
{
    // The burn tile ignores the size and draws its fixed 428x220.
    addStates(c, "mburn", Three, burnTile);
    addStates(c, "chipdisc", Three, [](State s) { return chip(s, glyph::disc, "CD / DVD"); });
    addStates(c, "chipusb", Three, [](State s) { return chip(s, glyph::usb, "USB stick"); });
    addTask(c, "Extract", QSize(206, 220), glyph::extractTo, "Extract",
            "Take files and folders out of an image.");
    addTask(c, "Create", QSize(208, 219), glyph::discPlus, "Create",
            "Build a new image from your files.");
    addTask(c, "Edit", QSize(210, 219), glyph::pencil, "Edit",
            "Add, rename or delete files in an image.");
    addTask(c, "Copy-Disc", QSize(206, 219), glyph::twoDiscs, "Copy Disc",
            "Save a CD or DVD as an image file.");
}

} // namespace pg
