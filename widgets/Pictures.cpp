#include "widgets/Pictures.h"

namespace Pictures {

QPixmap ForScreen(const QString& path, qreal devicePixelRatio)
{
    if (path.isEmpty())
        return {};
    if (devicePixelRatio > 1.0) {
        // A resource name carries no extension, so the reader cannot tell the
        // ratio from "@2x" itself.
        QPixmap sharp(path + QStringLiteral("@2x"));
        if (!sharp.isNull()) {
            sharp.setDevicePixelRatio(2.0);
            return sharp;
        }
    }
    return QPixmap(path);
}

QSize LogicalSize(const QString& path)
{
    // Robust also if the toolkit itself picked the sharp one.
    return QPixmap(path).deviceIndependentSize().toSize();
}

} // namespace Pictures
