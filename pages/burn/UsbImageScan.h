#pragma once

#include <QString>
#include <QtGlobal>

// Looks into an image with the real 7-Zip before a stick is formatted.
namespace UsbImageScan {

struct Result
{
    bool ok = false;   // the listing ran and was read
    QString error;     // why not, when !ok
    QString largeFile; // first file of at least the limit, or empty
};

// Lists the image ("7z l -slt") and finds the first file of limit bytes or more.
Result FindFileAtLeast(const QString& image, quint64 limit);

} // namespace UsbImageScan
