// Draws every picture of the program into a folder, with the resource list that bundles them.
#include "catalog.h"
#include "glyphs.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QSaveFile>
#include <QSet>

#include <cstdio>

namespace pg {

// A suffix's position becomes the State value, so the list's order must follow State's order; an
// empty list adds nothing.
void addStates(Catalog& catalog, const QString& base, const QStringList& suffixes,
               const std::function<QImage(State)>& draw)
{
    for (int i = 0; i < suffixes.size(); ++i)
        catalog.push_back({base + suffixes[i], [draw, i] { return draw(static_cast<State>(i)); }});
}

} // namespace pg

namespace {

int fail(const QString& message)
{
    // Returns 1 so that callers can pass its result straight back as the exit code.
    std::fprintf(stderr, "orvane_picturegen: %s\n", qPrintable(message));
    return 1;
}

// Text must look the same on every build machine, so the face comes from known files.
bool loadFonts(QString* error)
{
    for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) {
        const QString path = QStringLiteral(ORVANE_FONT_DIR "/") + QLatin1String(file);
        const int id = QFontDatabase::addApplicationFont(path);
        // Loading is not enough: each file must also report pg::Family, the family the drawing
        // code asks for.
        if (id < 0 || !QFontDatabase::applicationFontFamilies(id).contains(pg::Family)) {
            *error = QStringLiteral("cannot load the font %1").arg(path);
            return false;
        }
    }
    return true;
}

QStringList readNames(const QString& path)
{
    QFile file(path);
    // An unreadable file gives an empty list, which main reports as having no names.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList names;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.isEmpty())
            names << line;
    }
    return names;
}

// Every picture twice: "name" and "name@2x", the second for screens scaled above 100%.
QByteArray resourceList(QStringList names)
{
    // Sorted, so the resource file does not depend on the order of the name list.
    names.sort();
    QByteArray out = "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/nwu\">\n";
    for (const QString& name : names) {
        for (const char* suffix : {"", "@2x"}) {
            const QByteArray file = name.toUtf8() + QByteArray(suffix);
            out += "    <file alias=\"" + file + "\">" + file + ".png</file>\n";
        }
    }
    out += "</qresource>\n</RCC>\n";
    return out;
}

// The application icon for the desktop's icon theme: the logo at the sizes
// menus and launchers ask for, and as a scalable drawing.
int writeIcons(const QDir& out)
{
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString folder = QStringLiteral("hicolor/%1x%1/apps").arg(side);
        if (!out.mkpath(folder))
            return fail(QStringLiteral("cannot create %1").arg(out.filePath(folder)));
        QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            pg::prepare(p);
            // For side 64 the margin is 1, giving the box (1, 1, 62, 62) that logoSvg() draws in.
            const qreal margin = side / 64.0;
            pg::glyph::logo(p, QRectF(margin, margin, side - 2 * margin, side - 2 * margin));
        }
        const QString path = out.filePath(folder + QStringLiteral("/orvane.png"));
        if (!img.save(path, "PNG"))
            return fail(QStringLiteral("cannot write %1").arg(path));
    }
    const QString folder = QStringLiteral("hicolor/scalable/apps");
    // QSaveFile replaces the target only when commit() succeeds, so a failed write leaves no
    // partial SVG.
    QSaveFile svg(out.filePath(folder + QStringLiteral("/orvane.svg")));
    if (!out.mkpath(folder) || !svg.open(QIODevice::WriteOnly) ||
        svg.write(pg::glyph::logoSvg()) < 0 || !svg.commit())
        return fail(QStringLiteral("cannot write %1").arg(svg.fileName()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Tested before the general count check, since both command forms have three arguments.
    if (args.size() == 3 && args[1] == QLatin1String("--icons"))
        return writeIcons(QDir(args[2]));
    if (args.size() != 3)
        return fail(QStringLiteral("usage: orvane_picturegen OUTPUT_FOLDER NAME_LIST\n"
                                   "       orvane_picturegen --icons OUTPUT_FOLDER"));
    const QDir out(args[1]);
    const QStringList names = readNames(args[2]);
    if (names.isEmpty())
        return fail(QStringLiteral("no names in %1").arg(args[2]));

    QString error;
    if (!loadFonts(&error))
        return fail(error);

    pg::Catalog catalog;
    pg::addBackgrounds(catalog);
    pg::addTiles(catalog);
    pg::addButtons(catalog);
    pg::addMessages(catalog);

    // The build declares its outputs from the name list; both must agree exactly.
    QSet<QString> drawn;
    for (const pg::Picture& picture : catalog) {
        if (drawn.contains(picture.name))
            return fail(QStringLiteral("%1 is drawn twice").arg(picture.name));
        drawn.insert(picture.name);
    }
    const QSet<QString> listed(names.cbegin(), names.cend());
    if (listed.size() != names.size())
        return fail(QStringLiteral("the name list repeats a name"));
    if (const QStringList missing = (listed - drawn).values(); !missing.isEmpty())
        return fail(QStringLiteral("listed but not drawn: %1").arg(missing.join(u' ')));
    if (const QStringList extra = (drawn - listed).values(); !extra.isEmpty())
        return fail(QStringLiteral("drawn but not listed: %1").arg(extra.join(u' ')));

    if (!QDir().mkpath(out.path()))
        return fail(QStringLiteral("cannot create %1").arg(out.path()));
    // Every picture is drawn once per scale, with the scale set first; the second pass writes the
    // name@2x files that resourceList() refers to.
    for (const int scale : {1, 2}) {
        pg::setScale(scale);
        const QString suffix = scale == 1 ? QStringLiteral(".png") : QStringLiteral("@2x.png");
        for (const pg::Picture& picture : catalog) {
            const QImage image = picture.draw();
            const QString path = out.filePath(picture.name + suffix);
            // A null image counts as a write failure.
            if (image.isNull() || !image.save(path, "PNG"))
                return fail(QStringLiteral("cannot write %1").arg(path));
        }
    }
    pg::setScale(1);
    QSaveFile qrc(out.filePath(QStringLiteral("nwu.qrc")));
    // Built from names, which the checks above have shown to be exactly the set of drawn pictures.
    if (!qrc.open(QIODevice::WriteOnly) || qrc.write(resourceList(names)) < 0 || !qrc.commit())
        return fail(QStringLiteral("cannot write %1").arg(qrc.fileName()));
    return 0;
}
