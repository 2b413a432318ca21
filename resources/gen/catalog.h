#pragma once

#include "paint.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace pg {

struct Picture
{
    QString name;
    std::function<QImage()> draw;
};
using Catalog = std::vector<Picture>;

// One image per state, named base + suffix; suffixes run normal, hover, pressed, disabled.
void addStates(Catalog& catalog, const QString& base, const QStringList& suffixes,
               const std::function<QImage(State)>& draw);

void addBackgrounds(Catalog& catalog);
void addTiles(Catalog& catalog);
void addButtons(Catalog& catalog);
void addMessages(Catalog& catalog);

} // namespace pg
