#pragma once

#include <QHeaderView>

// A table header with a select-all check box drawn over one column. Clicking
// that column toggles the box instead of the header's usual press handling.
class SCheckBoxHeaderView final : public QHeaderView
{
    Q_OBJECT
public:
    // The check box is drawn at x = 5, so the check column should be the leftmost.
    SCheckBoxHeaderView(int checkColumn, Qt::Orientation orientation, QWidget* parent = nullptr);

    bool IsChecked() const { return m_checked; }
    int CheckColumn() const { return m_checkColumn; }
    // The check box's rectangle within a section of the given rectangle.
    static QRect CheckBoxRect(const QRect& section);
    // True when a press at x (viewport coordinates) grabs a section border to
    // resize a column rather than pressing a section.
    bool IsOnResizeHandle(int x) const;

signals:
    void checkStausChange(bool checked);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    bool m_checked = false;
    int m_checkColumn;
};
