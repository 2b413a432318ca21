#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>

class QColor;

// A frameless, translucent dialog painted from one picture; the picture's alpha
// channel shapes the window. Base of every window and page of the program.
class ImageDialog : public QDialog
{
    Q_OBJECT
public:
    // The toolkit base never gets the parent: every ImageDialog starts as a
    // top-level window and owners re-parent it explicitly to embed it.
    explicit ImageDialog(QWidget* parent = nullptr);

    void SetBackgroundImage(const QString& path);
    void SetBackgroundColor(const QColor& color);
    void SetMovable(bool movable);

    QString BackgroundImage() const { return m_backgroundImage; }
    bool IsMovable() const { return m_movable; }

    // The window every other top-level dialog is centred over and kept above
    // (the home window); null for none.
    static void SetHomeWindow(QWidget* home);
    static QWidget* HomeWindow();

    // A picture question to ask before the dialog is left (back, Escape,
    // closing) because leaving loses the user's work; empty when nothing is lost.
    virtual QString LeaveQuestion() const { return QString(); }

    void setVisible(bool visible) override;

signals:
    void sigvisable(bool visible);
    void sigmove();

public slots:
    void slot_minWindow();
    // Asks LeaveQuestion() first; a "no" keeps the dialog as it is.
    void reject() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void PlaceOverHomeWindow();

    QString m_backgroundImage;
    bool m_movable = false;
    bool m_pressed = false;
    QPoint m_dragOffset;
};
