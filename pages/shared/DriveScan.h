#pragma once

#include "pages/shared/DriveRows.h"

#include <QList>
#include <QObject>

#include <memory>

class DriveCommandJob;
class QComboBox;

// A page's optical drive list, filled by wodim's drive scan without waiting
// for it: one scan at a time, and a refresh asked for while one runs is
// answered by one more scan after it, never by a second list beside it. The
// rows stay while a scan runs; the row chosen, also during the scan, stays
// chosen. A scan still running ends with its owner.
class DriveScan final : public QObject
{
    Q_OBJECT
public:
    explicit DriveScan(QComboBox* list, QObject* parent = nullptr);
    ~DriveScan() override;

    void Refresh();
    // A scan runs or is about to.
    bool Scanning() const;
    // A line of the scan: its drive row is kept for the scan's end; a line
    // that comes while no scan runs adds its row at once.
    void TakeLine(const QString& line);

signals:
    // Every line of the scan, for the page to hand back to TakeLine().
    void line(const QString& text);

private:
    void Ended();

    QComboBox* m_list;
    std::unique_ptr<DriveCommandJob> m_job;
    bool m_rescan = false;
    bool m_queued = false;
    QList<DriveRows::Row> m_rows;
};
