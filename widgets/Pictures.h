#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

// The bundle holds every picture twice: "name" at its own size and "name@2x"
// drawn at twice the pixels. Sizes and shapes always come from the first; a
// screen scaled above 100% paints the second, so baked-in text stays sharp.
namespace Pictures {

// The picture to paint on a screen of the given device pixel ratio; its own
// ratio is set, so it paints at the size of the plain picture.
QPixmap ForScreen(const QString& path, qreal devicePixelRatio);

// The size in device-independent pixels; empty when the picture does not load.
QSize LogicalSize(const QString& path);

} // namespace Pictures
