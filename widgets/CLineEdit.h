#pragma once

#include <QLineEdit>
#include <QRect>
#include <QString>

// A line edit with an icon drawn over it (the search field). Clicking the icon
// or pressing Return emits OnClicked(). Mouse presses and drags only focus the
// field: they neither move the caret nor select.
class CLineEdit final : public QLineEdit
{
    Q_OBJECT
public:
    explicit CLineEdit(QWidget* parent = nullptr);

    // A negative x or y counts from the right or bottom edge.
    void SetIcon(const QString& normal, const QString& focus, const QString& pressed, int x, int y);
    QRect IconRect() const;

signals:
    void OnClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString CurrentIcon() const;

    QString m_normalIcon;
    QString m_focusIcon;
    QString m_pressedIcon;
    int m_iconX = 0;
    int m_iconY = 0;
};
