#include "runtime/image/RockRidgeNames.h"

#include "runtime/files/StagedTree.h"
#include "runtime/items/ItemPaths.h"

#include <QFile>
#include <QMap>

#include <algorithm>
#include <cstdio>
#include <functional>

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

// Pairs the entries of one folder; every lookup goes through a hash, so a
// folder of many empty files (which only names can pair) costs no more per
// entry than a small one. Pairs are found in the order of a plain search of
// the folder: by content, by equal names, by shortened names, then the one
// left of its kind.
struct Pairing
{
    const Children& rockRidge;
    const Children& joliet;
    QHash<QString, QString>& map;

    struct Side
    {
        const Entry* entry;
        QString name;
    };

    void Folder(const QString& rrFolder, const QString& jFolder, int depth)
    {
        if (depth > 64)
            return;
        const QList<const Entry*> rrEntries = rockRidge.value(rrFolder);
        const QList<const Entry*> jEntries = joliet.value(jFolder);
        QList<Side> rr;
        rr.reserve(rrEntries.size());
        for (const Entry* entry : rrEntries)
            rr.append({entry, NameOf(entry->path)});
        QList<Side> left;
        left.reserve(jEntries.size());
        for (const Entry* entry : jEntries)
            left.append({entry, NameOf(entry->path)});
        QList<bool> taken(left.size(), false);
        QList<QPair<const Entry*, const Entry*>> pairs;
        QList<qsizetype> unpaired;

        // Content sits at one extent in both trees; the first one left there is taken.
        QHash<QPair<quint32, quint64>, QList<qsizetype>> byExtent;
        for (qsizetype i = 0; i < left.size(); ++i)
            if (HasContent(*left.at(i).entry))
                byExtent[qMakePair(left.at(i).entry->extent, left.at(i).entry->size)] << i;
        QHash<QPair<quint32, quint64>, qsizetype> nextAtExtent;
        for (qsizetype r = 0; r < rr.size(); ++r) {
            const Entry* entry = rr.at(r).entry;
            qsizetype found = -1;
            if (HasContent(*entry)) {
                const auto key = qMakePair(entry->extent, entry->size);
                const auto at = byExtent.constFind(key);
                qsizetype& next = nextAtExtent[key];
                if (at != byExtent.constEnd() && next < at->size())
                    found = at->at(next++);
            }
            if (found >= 0) {
                taken[found] = true;
                pairs << qMakePair(entry, left.at(found).entry);
            } else {
                unpaired << r;
            }
        }

        // A pass takes the one Joliet entry left that fits; none when several fit.
        const auto pass = [&](const std::function<QList<qsizetype>(const Side&)>& candidates,
                              const std::function<bool(const Side&, const Side&)>& fits) {
            QList<qsizetype> still;
            for (const qsizetype r : std::as_const(unpaired)) {
                const Side& side = rr.at(r);
                qsizetype match = -1;
                int count = 0;
                QList<qsizetype> seen = candidates(side);
                std::sort(seen.begin(), seen.end());
                seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
                for (const qsizetype j : std::as_const(seen)) {
                    if (!taken.at(j) && fits(side, left.at(j))) {
                        ++count;
                        match = j;
                    }
                }
                if (count == 1) {
                    taken[match] = true;
                    pairs << qMakePair(side.entry, left.at(match).entry);
                } else {
                    still << r;
                }
            }
            unpaired = still;
        };

        QHash<QString, QList<qsizetype>> byName;
        for (qsizetype j = 0; j < left.size(); ++j)
            if (!taken.at(j))
                byName[left.at(j).name] << j;
        pass([&byName](const Side& r) { return byName.value(r.name); },
             [](const Side& r, const Side& e) {
                 return e.entry->isDir == r.entry->isDir && e.name == r.name;
             });

        // A shortened name is a start of the Rock Ridge name, or the start of
        // its stem: looked up by the starts of the Rock Ridge name at the
        // lengths the Joliet names and stems have.
        if (!unpaired.isEmpty()) {
            QHash<QString, QList<qsizetype>> byStart;
            QList<qsizetype> lengths;
            for (qsizetype j = 0; j < left.size(); ++j) {
                if (taken.at(j))
                    continue;
                const QString& name = left.at(j).name;
                byStart[name] << j;
                lengths << name.size();
                const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
                if (dot > 0) {
                    byStart[name.left(dot)] << j;
                    lengths << dot;
                }
            }
            std::sort(lengths.begin(), lengths.end());
            lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
            pass(
                [&byStart, &lengths](const Side& r) {
                    QList<qsizetype> found;
                    for (const qsizetype length : std::as_const(lengths)) {
                        if (length > r.name.size())
                            break;
                        const auto at = byStart.constFind(r.name.left(length));
                        if (at != byStart.constEnd())
                            found += *at;
                    }
                    return found;
                },
                [](const Side& r, const Side& e) {
                    return e.entry->isDir == r.entry->isDir && Shortens(e.name, r.name);
                });
        }

        // The one folder (or empty file) left on each side belong together.
        for (const bool dirs : {true, false}) {
            QList<const Entry*> rrKind;
            QList<const Entry*> jKind;
            for (const qsizetype r : std::as_const(unpaired))
                if (rr.at(r).entry->isDir == dirs && !HasContent(*rr.at(r).entry))
                    rrKind << rr.at(r).entry;
            for (qsizetype j = 0; j < left.size(); ++j)
                if (!taken.at(j) && left.at(j).entry->isDir == dirs &&
                    !HasContent(*left.at(j).entry))
                    jKind << left.at(j).entry;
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
    return Rename(map, StagedTree(root));
}

QStringList Rename(const QHash<QString, QString>& map, const StagedTree& tree)
{
    QStringList problems;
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
