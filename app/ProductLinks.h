#pragma once

#include <QString>

// The product's web addresses, kept in one place.
namespace ProductLinks {
inline QString HomePage()
{
    return QStringLiteral("https://orvane.example.org/");
}
inline QString HelpPage()
{
    return QStringLiteral("https://orvane.example.org/help/");
}
inline QString WebAddress()
{
    return QStringLiteral("https://orvane.example.org");
}
} // namespace ProductLinks
