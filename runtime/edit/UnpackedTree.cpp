#include "runtime/edit/UnpackedTree.h"

#include <QFile>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// nftw hands no context to its callback; one walk runs at a time per thread.
thread_local QStringList* t_removed = nullptr;
thread_local qsizetype t_rootLength = 0;

int TidyOne(const char* path, const struct stat* st, int type, struct FTW*)
{
    if (type == FTW_SL || type == FTW_SLN) {
        if (::geteuid() == 0 && (st->st_uid != 0 || st->st_gid != 0))
            ::lchown(path, 0, 0);
        return 0;
    }
    if (S_ISDIR(st->st_mode) || S_ISREG(st->st_mode)) {
        if (::geteuid() == 0 && (st->st_uid != 0 || st->st_gid != 0))
            ::lchown(path, 0, 0);
        const mode_t wanted =
            (st->st_mode & 0777) | (S_ISDIR(st->st_mode) ? S_IRWXU : S_IRUSR | S_IWUSR);
        if ((st->st_mode & 07777) != wanted)
            ::chmod(path, wanted);
        return 0;
    }
    // A pipe, socket or device.
    if (::unlink(path) == 0 && t_removed)
        *t_removed << QFile::decodeName(path).mid(t_rootLength + 1);
    return 0;
}

} // namespace

QStringList UnpackedTree::Tidy(const QString& root)
{
    QStringList removed;
    t_removed = &removed;
    t_rootLength = root.size();
    // Folders before their contents: a folder made writable first can be entered.
    ::nftw(QFile::encodeName(root).constData(), TidyOne, 64, FTW_PHYS);
    t_removed = nullptr;
    return removed;
}
