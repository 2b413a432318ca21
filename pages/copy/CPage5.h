#pragma once

#include "pages/copy/ReadOutputFile.h"
#include "pages/shared/DiscToolErrors.h"
#include "pages/shared/DriveRows.h"
#include "widgets/CProgressDialog.h"
#include "widgets/ImageDialog.h"

#include <QList>
#include <QPointer>
#include <QString>

class CImageButton;
class CRunCommandThread;
class QComboBox;
class QLineEdit;

// The copy page: reads the disc in an optical drive into an ISO file, and
// ejects the disc.
class CPage5 final : public ImageDialog
{
    Q_OBJECT
public:
    explicit CPage5(QWidget* parent = nullptr);
    ~CPage5() override;

    CProgressDialog& Progress() { return m_progress; }
    // A drive scan runs.
    bool Scanning() const { return !m_scanner.isNull(); }

public slots:
    void OnBrowser();
    void OnStart();
    void OnEject();
    void InitializeDVDComboBox();
    void onLineOutput(const QString& line);
    void OnReadLineOutput(const QString& line);
    void OnReadFinished();
    void StopCreate();

private slots:
    void OnScanFinished();

private:
    void BuildForm();
    // Runs a tool the page does not wait for; the runner goes when its run ends.
    CRunCommandThread* StartDetached(const QString& program, const QStringList& arguments);
    // Stops the running read and removes what it wrote.
    void EndRead();

    QComboBox* m_dvdlist = nullptr;
    CImageButton* m_eject = nullptr;
    QComboBox* m_formatlist = nullptr;
    QLineEdit* m_lineEdit = nullptr;
    CImageButton* m_browser = nullptr;
    CImageButton* m_back = nullptr;
    CImageButton* m_start = nullptr;

    CProgressDialog m_progress;
    CRunCommandThread* m_runner = nullptr;

    // Per page, so that reads on two pages do not take each other's end line.
    bool m_endSeen = false;
    static constexpr int kDefaultSectorSize = 2048;
    int m_endSectors = 0;
    int m_sectorSize = kDefaultSectorSize;
    DiscToolErrors m_readErrors{DiscToolErrors::Read};
    ReadOutputFile m_output;
    QList<QPointer<CRunCommandThread>> m_detached;
    // The drive scan that runs and what it found so far.
    QPointer<CRunCommandThread> m_scanner;
    bool m_rescan = false;
    QList<DriveRows::Row> m_scanRows;
};
