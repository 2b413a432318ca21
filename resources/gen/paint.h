#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>

// Shared palette, type and shapes, so every picture looks like one program.
namespace pg {

namespace ink {
inline const QColor BandDeep{QRgb(0x0B3D62)};
inline const QColor BandTeal{QRgb(0x0F7A96)};
inline const QColor Panel{QRgb(0xE2F8FE)};
inline const QColor PanelBorder{QRgb(0xC2EFFD)};
inline const QColor Surface{QRgb(0xF6FCFE)};
inline const QColor Heading{QRgb(0x1D3A52)};
inline const QColor Text{QRgb(0x606060)};
inline const QColor Muted{QRgb(0x8A99A6)};
inline const QColor Accent{QRgb(0x17A57A)};
inline const QColor AccentLight{QRgb(0x67D995)};
inline const QColor Link{QRgb(0x2A8BD0)};
inline const QColor Warning{QRgb(0xF0A020)};
inline const QColor Danger{QRgb(0xE0524A)};
inline const QColor Disabled{QRgb(0xE4E8EB)};
inline const QColor DisabledInk{QRgb(0xA7B0B7)};
} // namespace ink

// Loaded from files by the generator; no other family is used.
inline const QString Family = QStringLiteral("DejaVu Sans");

enum class State
{
    Normal,
    Hover,
    Pressed,
    Disabled
};

// A glyph draws itself into a box in one colour.
using Glyph = std::function<void(QPainter&, const QRectF&, const QColor&)>;

// Pictures are drawn in their own pixels and stored at 1x and 2x: a canvas of
// scale 2 has twice the pixels and a device pixel ratio of 2, so drawing code
// never sees the scale.
void setScale(int scale);
int scale();

QImage canvas(QSize size);
void prepare(QPainter& p);

QFont font(int px, bool bold);
// Shrinks the size until the text fits the width, but not below minPx.
QFont fitted(const QString& text, int px, bool bold, qreal width, int minPx = 9);
qreal textWidth(const QFont& f, const QString& text);
void text(QPainter& p, const QRectF& box, int flags, const QString& s, const QFont& f,
          const QColor& c);

QPainterPath rounded(const QRectF& r, qreal tl, qreal tr, qreal br, qreal bl);
QLinearGradient vertical(const QRectF& r, const QColor& top, const QColor& bottom);
QLinearGradient band(const QRectF& r);
QColor mix(const QColor& a, const QColor& b, qreal t);
QColor alpha(const QColor& c, int a);

enum class Kind
{
    Primary,
    Secondary
};
struct Label
{
    QString text;
    int px = 11;
    bool bold = true;
};
// A push button face with an optional glyph before the label.
QImage button(QSize size, Kind kind, State state, const Label& label, const Glyph& glyph = {});
// Frames side by side in the order normal, hover, pressed, disabled.
QImage strip(QSize frame, int frames, const std::function<void(QPainter&, State)>& drawFrame);

} // namespace pg
