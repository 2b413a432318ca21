/*
 * Checks names and paths the user gives against what the saved image can hold. NameProblem checks
 * one name, and PathBytes and DeepestBelow measure image paths in UTF-8 bytes. AddProblem and
 * GivenNameProblem combine these into a message for an added entry, a rename or a new folder.
 */
#include "runtime/edit/EditNames.h"

#include <QFileInfo>

#include <algorithm>

namespace {

const QChar kSeparator = QLatin1Char('\\');

QString TooDeep()
{
    return QStringLiteral("its path in the image would be longer than the %1 bytes the image "
                          "tool (xorriso) takes")
        .arg(EditNames::kMaxPathBytes);
}

// The first entry below item whose name on disk the image cannot hold, with
// the reason.
QString FirstBadName(const Item& item, QString* where)
{
    // Depth first, a child's own name on disk is checked before anything below it, and the search
    // stops at the first fault. Names come from sourcePath, not from the item path.
    for (const Item& child : item.children) {
        const QString problem = EditNames::NameProblem(QFileInfo(child.sourcePath).fileName());
        if (!problem.isEmpty()) {
            *where = child.sourcePath;
            return problem;
        }
        const QString below = FirstBadName(child, where);
        if (!below.isEmpty())
            return below;
    }
    return {};
}

} // namespace

QString EditNames::NameProblem(const QString& name)
{
    if (name.contains(kSeparator))
        return QStringLiteral("contains \"\\\"");
    // The limit is in UTF-8 bytes: 128 two-byte characters make 256 bytes and are refused.
    if (name.toUtf8().size() > kMaxNameBytes)
        return QStringLiteral("is longer than %1 bytes").arg(kMaxNameBytes);
    return {};
}

qsizetype EditNames::PathBytes(const QString& itemPath)
{
    // Example: "a\b" gives 1 + 3 = 4 bytes, the size of "/a/b", since "\" and "/" are one byte
    // each.
    return itemPath.isEmpty() ? 0 : 1 + itemPath.toUtf8().size();
}

qsizetype EditNames::DeepestBelow(const Item& item)
{
    qsizetype deepest = 0;
    const qsizetype own = PathBytes(item.path);
    for (const Item& child : item.children)
        deepest = std::max(deepest, PathBytes(child.path) - own + DeepestBelow(child));
    return deepest;
}

QString EditNames::AddProblem(const Item& item, const QString& picked, const QString& name)
{
    // The order is the new name itself, then the names below it on disk, then the full path
    // length.
    QString problem = NameProblem(name);
    if (!problem.isEmpty())
        return QStringLiteral("\"%1\" cannot be added: its name %2.").arg(picked, problem);
    QString where;
    problem = FirstBadName(item, &where);
    if (!problem.isEmpty())
        return QStringLiteral("\"%1\" cannot be added: the name of \"%2\" %3.")
            .arg(picked, where, problem);
    // The path where the item sits plus the longest path below it must fit the limit.
    if (PathBytes(item.path) + DeepestBelow(item) > kMaxPathBytes)
        return QStringLiteral("\"%1\" cannot be added here: %2.").arg(picked, TooDeep());
    return {};
}

QString EditNames::GivenNameProblem(const QString& newName, const QString& parentPath,
                                    const Item* item)
{
    const QString problem = NameProblem(newName);
    if (!problem.isEmpty())
        return QStringLiteral("\"%1\" cannot be used as a name: it %2.").arg(newName, problem);
    // A new folder has nothing below it, so only its own path counts.
    const QString path = parentPath.isEmpty() ? newName : parentPath + kSeparator + newName;
    if (PathBytes(path) + (item ? DeepestBelow(*item) : 0) > kMaxPathBytes)
        return QStringLiteral("\"%1\" cannot be used as a name here: %2.").arg(newName, TooDeep());
    return {};
}
