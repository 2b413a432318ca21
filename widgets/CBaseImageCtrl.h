#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

// A clickable picture drawn from state images: either one strip holding the
// frames side by side (frame count >= 2), or up to four separate images.
class CBaseImageCtrl : public QWidget
{
    Q_OBJECT
public:
    enum State
    {
        Normal,
        Hover,
        Pressed,
        Disabled
    };

    explicit CBaseImageCtrl(QWidget* parent);

    void SetImage(const QString& strip, int frameCount);
    void SetImages(const QString& normal, const QString& hover, const QString& pressed,
                   const QString& disabled);

    int FrameCount() const { return m_frameCount; }
    QString Image(int index) const; // 1..4

    // Which picture and which part of it a state shows; the source rectangle
    // is in the picture's own pixels. Pure, so the state table can be tested.
    QString ImageForState(State state) const;
    // What a click does, for a shortcut key: nothing while disabled.
    void Press();
    QRect SourceRectForState(State state) const;

signals:
    void clicked(bool checked);
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void FitSize();
    bool CursorInside() const;
    State CurrentState() const;

    QString m_image1;
    QString m_image2;
    QString m_image3;
    QString m_image4;
    int m_frameCount = 0;
    bool m_hovered = false;
};
