#pragma once

#include "pages/shared/ImageChecksum.h"
#include "pages/shared/JobProgress.h"
#include "pages/shared/PromptedQuestions.h"
#include "platform/ScsiTypes.h"
#include "widgets/CProgressDialog.h"
#include "widgets/ImageDialog.h"

#include <QString>

#include <memory>

class CImageButton;
class CMyComboBox;
class DiscBurnJob;
class DriveScan;
class StickWriteJob;
class QComboBox;
class QCheckBox;
class QLineEdit;
class QRadioButton;

// The burn page: writes an ISO image to a disc in an optical drive, or (USB
// mode) to a USB stick. Its drive lists follow the machine's drives. The page
// asks what it must before a write starts; the write itself is a job (a
// DiscBurnJob or a StickWriteJob) shown in the page's progress dialog.
class CBurnDialog final : public ImageDialog
{
    Q_OBJECT
public:
    explicit CBurnDialog(QWidget* parent = nullptr);
    ~CBurnDialog() override;

    // Device node of the optical drive at the SCSI address "bus,target,lun"
    // (the drive named `name` when the address cannot be asked); empty if none.
    static QString GetCDRNoToDriver(const QString& address, const QString& name);
    // One SCSI command to a drive opened through the platform; true when carried.
    static bool carry_cdb(int handle, const unsigned char* cdb, int cdbLength, unsigned char* data,
                          int dataLength, ScsiDirection direction);

    CProgressDialog& Progress() { return m_progress; }
    // A disc burn or a stick write runs.
    bool Writing() const;
    // The image's checksum is being worked out.
    bool Checking() const;
    // The optical drive scan runs.
    bool Scanning() const;

public slots:
    void onBrowser();
    void onBurn();
    // The image's checksum, compared with the one published beside it.
    void OnChecksum();
    void onBack();
    // 0: both lists, 1: the optical drive list, 2: the removable drive list.
    void InitializeUSBAndDVDComboBox(int type);
    void InitializeUSBAndDVDComboBox();
    void OnRadioSelected();
    void OnVolumeLabTextChange(const QString& text);
    void OnMBRSelect();
    void onLineOutput(const QString& line);
    void onDVDBurnFinished();
    void onDVDBurnOutput(const QString& line);
    void onUSBBurnOutput(const QString& line);
    // The progress dialog's Stop: a stick write stops (a disc burn cannot).
    void onStop();

private slots:
    void OnUsbWriteFinished();

private:
    void BuildForm();
    void BurnDisc(const QString& image);
    void WriteUsb(const QString& image);
    // False when the image's checksum was found not to match and the user
    // does not want it written all the same.
    bool WriteDespiteChecksum(const QString& image);

    QLineEdit* m_isofile = nullptr;
    CImageButton* m_browser = nullptr;
    CImageButton* m_checksumButton = nullptr;
    QRadioButton* m_rdvd = nullptr;
    CMyComboBox* m_dvdlist = nullptr;
    QRadioButton* m_rusb = nullptr;
    CMyComboBox* m_usblist = nullptr;
    QComboBox* m_ptlist = nullptr;
    QComboBox* m_sysfilelist = nullptr;
    QLineEdit* m_volumelab = nullptr;
    QCheckBox* m_verify = nullptr;
    CImageButton* m_back = nullptr;
    CImageButton* m_burn = nullptr;

    CProgressDialog m_progress;
    JobProgress m_jobProgress;
    PromptedQuestions m_questions;
    std::unique_ptr<DriveScan> m_scan;
    // The last write of each kind; one of them runs at a time.
    std::unique_ptr<DiscBurnJob> m_discBurn;
    std::unique_ptr<StickWriteJob> m_usbWrite;
    ImageChecksum m_checksum;
};
