#pragma once

#include "pages/shared/JobProgress.h"
#include "widgets/CProgressDialog.h"
#include "widgets/ImageDialog.h"

#include <QString>

#include <memory>
#include <vector>

class CImageButton;
class DiscReadJob;
class DriveCommandJob;
class DriveScan;
class QComboBox;
class QLineEdit;

// The copy page: reads the disc in an optical drive into an ISO file (a
// DiscReadJob shown in the page's progress dialog), and ejects the disc.
class CPage5 final : public ImageDialog
{
    Q_OBJECT
public:
    explicit CPage5(QWidget* parent = nullptr);
    ~CPage5() override;

    CProgressDialog& Progress() { return m_progress; }
    // A drive scan runs.
    bool Scanning() const;

public slots:
    void OnBrowser();
    void OnStart();
    void OnEject();
    void InitializeDVDComboBox();
    void onLineOutput(const QString& line);
    // A line of readom's, as the read takes it; without a read one is set up
    // to take it, its progress shown.
    void OnReadLineOutput(const QString& line);
    void OnReadFinished();
    // Ends the running read; what it wrote is removed and nothing is said.
    void StopCreate();

private:
    void BuildForm();
    // A read of the chosen drive into file, bound to the progress dialog.
    void NewRead(const QString& address, const QString& file);

    QComboBox* m_dvdlist = nullptr;
    CImageButton* m_eject = nullptr;
    QComboBox* m_formatlist = nullptr;
    QLineEdit* m_lineEdit = nullptr;
    CImageButton* m_browser = nullptr;
    CImageButton* m_back = nullptr;
    CImageButton* m_start = nullptr;

    CProgressDialog m_progress;
    JobProgress m_jobProgress;
    std::unique_ptr<DriveScan> m_scan;
    // Ejects still running; those that ended go at the next eject.
    std::vector<std::unique_ptr<DriveCommandJob>> m_ejects;
    std::unique_ptr<DiscReadJob> m_read;
};
