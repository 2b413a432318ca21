#include "runtime/image/RockRidgeNames.h"

#include "runtime/files/StagedTree.h"
#include "runtime/items/ItemPaths.h"

#include <QFile>
#include <QMap>

#include <algorithm>
#include <cstdio>

namespace {

using Entry = Iso9660Reader::Entry;
using Children = QHash<QString, QList<const Entry*>>;

QString NameOf(const QString& path)
{
    return path.section(QLatin1Char('/'), -1);
}

QString ParentOf(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

Children ByFolder(const Iso9660Reader::Volume& volume)
{
    Children children;
    for (const Entry& entry : volume.entries)
        children[ParentOf(entry.path)] << &entry;
    return children;
}

bool HasContent(const Entry& entry)
{
    return !entry.isDir && entry.size > 0;
}

// True when the Joliet name is the Rock Ridge name cut short: its start, or
// its start and its extension.
bool Shortens(const QString& joliet, const QString& rockRidge)
{
    if (joliet.size() >= rockRidge.size())
        return false;
    if (rockRidge.startsWith(joliet))
        return true;
    const int dot = joliet.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && rockRidge.endsWith(joliet.mid(dot)) && rockRidge.startsWith(joliet.left(dot));
}

struct Pairing
{
    const Children& rockRidge;
    const Children& joliet;
    QHash<QString, QString>& map;

    void Folder(const QString& rrFolder, const QString& jFolder, int depth)
    {
        if (depth > 64)
            return;
        const QList<const Entry*> rr = rockRidge.value(rrFolder);
        QList<const Entry*> left = joliet.value(jFolder);
        QList<QPair<const Entry*, const Entry*>> pairs;
        QList<const Entry*> unpaired;
        const auto take = [&left](const std::function<bool(const Entry*)>& fits) {
            const auto it = std::find_if(left.begin(), left.end(), fits);
            if (it == left.end())
                return static_cast<const Entry*>(nullptr);
            const Entry* found = *it;
            left.erase(it);
            return found;
        };
        // Content sits at one extent in both trees.
        for (const Entry* r : rr) {
            const Entry* j = HasContent(*r) ? take([r](const Entry* e) {
                return HasContent(*e) && e->extent == r->extent && e->size == r->size;
            })
                                            : nullptr;
            if (j)
                pairs << qMakePair(r, j);
            else
                unpaired << r;
        }
        const auto pass = [&](const std::function<bool(const Entry*, const Entry*)>& fits) {
            QList<const Entry*> still;
            for (const Entry* r : std::as_const(unpaired)) {
                int count = 0;
                for (const Entry* e : std::as_const(left))
                    count += fits(r, e) ? 1 : 0;
                const Entry* j =
                    count == 1 ? take([&](const Entry* e) { return fits(r, e); }) : nullptr;
                if (j)
                    pairs << qMakePair(r, j);
                else
                    still << r;
            }
            unpaired = still;
        };
        pass([](const Entry* r, const Entry* e) {
            return e->isDir == r->isDir && NameOf(e->path) == NameOf(r->path);
        });
        pass([](const Entry* r, const Entry* e) {
            return e->isDir == r->isDir && Shortens(NameOf(e->path), NameOf(r->path));
        });
        // The one folder (or empty file) left on each side belong together.
        for (const bool dirs : {true, false}) {
            QList<const Entry*> rrKind;
            QList<const Entry*> jKind;
            for (const Entry* r : std::as_const(unpaired))
                if (r->isDir == dirs && !HasContent(*r))
                    rrKind << r;
            for (const Entry* e : std::as_const(left))
                if (e->isDir == dirs && !HasContent(*e))
                    jKind << e;
            if (rrKind.size() == 1 && jKind.size() == 1)
                pairs << qMakePair(rrKind.constFirst(), jKind.constFirst());
        }
        for (const auto& [r, j] : std::as_const(pairs)) {
            if (r->path != j->path)
                map.insert(j->path, r->path);
            if (r->isDir && j->isDir)
                Folder(r->path, j->path, depth + 1);
        }
    }
};

bool Usable(const QString& path)
{
    return IsUsableItemPath(QString(path).replace(QLatin1Char('/'), QLatin1Char('\\')));
}

} // namespace

namespace RockRidgeNames {

QHash<QString, QString> Map(const Iso9660Reader::Volume& rockRidge,
                            const Iso9660Reader::Volume& joliet)
{
    QHash<QString, QString> map;
    if (!rockRidge.rockRidge)
        return map;
    const Children rr = ByFolder(rockRidge);
    const Children j = ByFolder(joliet);
    Pairing{rr, j, map}.Folder(QString(), QString(), 0);
    // A Rock Ridge name may hold "\", the item separator ("..\..\tmp" leads
    // outside the staging folder): such entries keep their Joliet names.
    for (auto it = map.begin(); it != map.end();)
        it = Usable(it.value()) ? std::next(it) : map.erase(it);
    return map;
}

QString PathOf(const QHash<QString, QString>& map, const QString& joliet)
{
    const auto mapped = map.constFind(joliet);
    if (mapped != map.cend())
        return mapped.value();
    const QString parent = ParentOf(joliet);
    return parent.isEmpty() ? joliet : PathOf(map, parent) + QLatin1Char('/') + NameOf(joliet);
}

QStringList Rename(const QHash<QString, QString>& map, const QString& root)
{
    QStringList problems;
    const StagedTree tree(root);
    // Folders before what they hold: each entry is found under its folder's new name.
    QMap<int, QStringList> byDepth;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        byDepth[int(it.key().count(QLatin1Char('/')))] << it.key();
    int parked = 0;
    for (QStringList& level : byDepth) {
        level.sort();
        // Two steps, so that names the entries of one folder swap never meet:
        // first each entry steps aside under a name no image entry has, then
        // it takes its Rock Ridge name.
        QList<QPair<QString, QString>> aside; // parked path, Joliet path
        for (const QString& path : std::as_const(level)) {
            const QString parent = ParentOf(path);
            const QString now =
                parent.isEmpty() ? NameOf(path) : PathOf(map, parent) + '/' + NameOf(path);
            const QString target = map.value(path);
            if (now == target)
                continue;
            const QString park = (parent.isEmpty() ? QString() : PathOf(map, parent) + '/') +
                                 QStringLiteral(".orvane-rr-%1").arg(++parked);
            if (!Usable(now) || !Usable(target) || !tree.Rename(now, park)) {
                problems << QStringLiteral("not renamed: ") + now;
                continue;
            }
            aside << qMakePair(park, path);
        }
        for (const auto& [park, path] : std::as_const(aside)) {
            const QString target = map.value(path);
            // A link's stand-in (an empty file, or a link 7-Zip made) in the
            // way gives way: the image's file or folder wins; the link is
            // named when the links are put back.
            const StagedTree::Kind there = tree.KindOf(target);
            if (there == StagedTree::Link ||
                (there == StagedTree::File && tree.SizeOf(target) == 0))
                tree.Remove(target);
            if (!tree.Rename(park, target)) {
                const QString parent = ParentOf(path);
                const QString now =
                    parent.isEmpty() ? NameOf(path) : PathOf(map, parent) + '/' + NameOf(path);
                tree.Rename(park, now);
                problems << QStringLiteral("not renamed: ") + now;
            }
        }
    }
    return problems;
}

} // namespace RockRidgeNames
