#include "catalog.h"
#include "glyphs.h"

namespace pg {

namespace {

const QStringList Three = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
const QStringList ThreeUnderscore = {QStringLiteral("_1"), QStringLiteral("_2"),
                                     QStringLiteral("_3")};

// Page actions share one size so the bottom rows of every page line up.
const QSize Action(104, 36);
// One pixel taller than the field beside them: the last row is the drop shadow.
const QSize BrowseFor23(90, 24);
const QSize BrowseFor26(90, 27);
const QSize BrowseFor28(90, 29);

void addButton(Catalog& c, const QString& base, const QStringList& suffixes, QSize size, Kind kind,
               const Label& label, const Glyph& glyph = {})
{
    addStates(c, base, suffixes, [=](State s) { return button(size, kind, s, label, glyph); });
}

Label large(const QString& text)
{
    return {text, 13, true};
}

// Title-bar buttons sit on the dark band: only a soft plate shows hover and press.
void bandPlate(QPainter& p, const QRectF& r, State s, bool danger)
{
    QColor fill;
    if (s == State::Hover)
        fill = danger ? ink::Danger : alpha(Qt::white, 48);
    else if (s == State::Pressed)
        fill = danger ? QColor(QRgb(0xB23A33)) : alpha(Qt::black, 70);
    if (!fill.isValid())
        return;
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, 5, 5);
}

void titleButton(QPainter& p, State s, const Glyph& glyph, bool danger)
{
    bandPlate(p, QRectF(2, 1.5, 24, 22), s, danger);
    const qreal dy = s == State::Pressed ? 1 : 0;
    glyph(p, QRectF(7, 5.5 + dy, 14, 14), alpha(Qt::white, s == State::Normal ? 225 : 255));
}

void bigBandButton(QPainter& p, State s, const Glyph& glyph, const QString& label)
{
    bandPlate(p, QRectF(4, 3, 67, 62), s, false);
    const qreal dy = s == State::Pressed ? 1 : 0;
    const QColor c = alpha(Qt::white, s == State::Disabled ? 90 : 240);
    glyph(p, QRectF(24.5, 10 + dy, 26, 26), c);
    text(p, QRectF(0, 41 + dy, 75, 18), Qt::AlignCenter, label, font(12, true), c);
}

QImage radio(bool checked)
{
    QImage img = canvas(QSize(16, 16));
    QPainter p(&img);
    prepare(p);
    const QPointF c(8, 8);
    p.setPen(QPen(checked ? ink::Accent : QColor(QRgb(0x8DB8CC)), 1.2));
    p.setBrush(vertical(QRectF(0, 0, 16, 16), Qt::white,
                        checked ? QColor(QRgb(0xE3F7EF)) : QColor(QRgb(0xEEF7FB))));
    p.drawEllipse(c, 7, 7);
    if (checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink::Accent);
        p.drawEllipse(c, 3.8, 3.8);
    }
    return img;
}

} // namespace

void addButtons(Catalog& c)
{
    using namespace glyph;
    addButton(c, "Back", Three, Action, Kind::Secondary, large("Back"), arrowLeft);
    addButton(c, "backwhite", Three, Action, Kind::Secondary, large("Back"), arrowLeft);
    addButton(c, "btnextract", Three, Action, Kind::Primary, large("Extract"), extractTo);
    // The longest label of the row: with a glyph it would not fit at the row's text size.
    addButton(c, "Create-IOS", Three, Action, Kind::Primary, large("Create ISO"));
    addButton(c, "save", Three, Action, Kind::Primary, large("Save"), save);
    addButton(c, "start", Three, Action, Kind::Primary, large("Start"), play);
    addButton(c, "burn", Three, Action, Kind::Primary, large("Burn"), flame);

    addButton(c, "loadiso", Three, QSize(88, 30), Kind::Secondary, {"Load ISO"}, disc);
    // Beside Load ISO on the extract page.
    addButton(c, "checksumiso", Three, QSize(92, 30), Kind::Secondary, {"Checksum"}, magnifier);

    // Create page tools, each narrower than the 100-pixel step between them.
    const QSize tool(96, 32);
    addButton(c, "addfile", Three, tool, Kind::Secondary, {"Add File", 11, false}, filePlus);
    addButton(c, "adddir", Three, tool, Kind::Secondary, {"Add Folder", 11, false}, folderPlus);
    addButton(c, "Remove", Three, tool, Kind::Secondary, {"Remove", 11, false}, minusCircle);

    // Edit page toolbar: widths follow the labels and keep an even gap to the next button.
    addButton(c, "Add", Three, QSize(68, 28), Kind::Secondary, {"Add"}, plus);
    addButton(c, "Export", Three, QSize(86, 28), Kind::Secondary, {"Export"}, exportOut);
    addButton(c, "Rename", Three, QSize(96, 28), Kind::Secondary, {"Rename"}, pencil);
    addButton(c, "Delete", Three, QSize(86, 28), Kind::Secondary, {"Delete"}, trash);
    addButton(c, "New", Three, QSize(72, 28), Kind::Secondary, {"New"}, folderPlus);

    addButton(c, "Broswe", Three, BrowseFor23, Kind::Secondary, {"Browse"}, folderOpen);
    // Beside Browse on the burn page: the image's checksum against its publisher's.
    addButton(c, "checksum", Three, BrowseFor23, Kind::Secondary, {"Checksum"});
    addButton(c, "filedialog", Three, BrowseFor28, Kind::Secondary, {"Browse"}, folderOpen);
    // The copy page's button beside the drive list ejects the disc.
    addButton(c, "refresh", Three, BrowseFor26, Kind::Secondary, {"Eject"}, eject);

    addButton(c, "OK", Three, QSize(90, 21), Kind::Primary, {"OK"});
    addButton(c, "OK", ThreeUnderscore, QSize(92, 22), Kind::Primary, {"OK"});
    addButton(c, "NO", ThreeUnderscore, QSize(92, 22), Kind::Secondary, {"Cancel"});
    addButton(c, "Open-Folder", Three, QSize(90, 21), Kind::Secondary, {"Open Folder"});
    // The three answers when an extraction meets the user's own files.
    addButton(c, "Replace-All", Three, QSize(100, 21), Kind::Primary, {"Replace All"});
    addButton(c, "Skip-Existing", Three, QSize(100, 21), Kind::Secondary, {"Skip Existing"});
    addButton(c, "Cancel", Three, QSize(90, 21), Kind::Secondary, {"Cancel"});
    // Names a folder cannot tell apart, or cannot hold at all.
    addButton(c, "Extract-One-Of-Each", Three, QSize(110, 21), Kind::Primary, {"One of Each"});
    addButton(c, "Extract-The-Rest", Three, QSize(120, 21), Kind::Primary, {"Extract the Rest"});
    addStates(c, "Stop", {"1", "2", "3", "4"}, [](State s) {
        return button(QSize(73, 20), Kind::Secondary, s, {"Stop"}, glyph::stop);
    });

    addStates(c, "close_small", ThreeUnderscore, [](State s) {
        QImage img = canvas(QSize(28, 25));
        QPainter p(&img);
        prepare(p);
        titleButton(p, s, cross, true);
        return img;
    });
    const QSize titleFrame(28, 25);
    c.push_back({"close", [=] {
                     return strip(titleFrame, 3,
                                  [](QPainter& p, State s) { titleButton(p, s, cross, true); });
                 }});
    c.push_back({"minimize", [=] {
                     return strip(titleFrame, 3,
                                  [](QPainter& p, State s) { titleButton(p, s, minimize, false); });
                 }});
    c.push_back({"menu", [=] {
                     return strip(titleFrame, 3,
                                  [](QPainter& p, State s) { titleButton(p, s, menu, false); });
                 }});
    const QSize bigFrame(75, 68);
    c.push_back({"Home", [=] {
                     return strip(bigFrame, 4,
                                  [](QPainter& p, State s) { bigBandButton(p, s, home, "Home"); });
                 }});
    c.push_back({"Help", [=] {
                     return strip(bigFrame, 4,
                                  [](QPainter& p, State s) { bigBandButton(p, s, help, "Help"); });
                 }});

    c.push_back({"rchecked", [] { return radio(true); }});
    c.push_back({"runchecked", [] { return radio(false); }});
    c.push_back({"zoom", [] {
                     QImage img = canvas(QSize(15, 14));
                     QPainter p(&img);
                     prepare(p);
                     magnifier(p, QRectF(0.5, 0, 14, 14), QColor(QRgb(0x6F8594)));
                     return img;
                 }});
    c.push_back({"logo", [] {
                     QImage img = canvas(QSize(64, 64));
                     QPainter p(&img);
                     prepare(p);
                     logo(p, QRectF(1, 1, 62, 62));
                     return img;
                 }});
}

} // namespace pg
