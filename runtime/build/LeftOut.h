#pragma once

#include <QString>
#include <QStringList>

// What the create page says about entries an image cannot take: files and
// folders this user may not read, and pipes, sockets and devices. They are
// named before the build, and again under the success, never dropped unsaid.
namespace LeftOut {

// One line for each kind that has entries ("a/b" paths), a few names each.
QString Lines(const QStringList& unreadable, const QStringList& special);

// The question before the build: leave them out and build the rest?
QString Question(const QStringList& unreadable, const QStringList& special);

// Said under the success sentence of an image built without them.
QString Note(const QStringList& unreadable, const QStringList& special);

// Said when nothing else was added: no image is built.
QString NothingLeft(const QStringList& unreadable, const QStringList& special);

} // namespace LeftOut
