#pragma once

#include "pages/shared/JobProgress.h"
#include "pages/shared/PromptedQuestions.h"
#include "runtime/build/CreateJob.h"
#include "runtime/build/MkisofsCommand.h"
#include "runtime/files/StagingArea.h"
#include "runtime/items/ItemTree.h"
#include "widgets/CProgressDialog.h"
#include "widgets/ImageDialog.h"

#include <QModelIndex>
#include <QPoint>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class CImageButton;
class CMyTreeWidget;
class QLabel;
class QMenu;
class QProgressBar;
class QRadioButton;
class QTreeWidgetItem;
class QWidget;

// The create page: the user collects files and folders and builds an ISO
// image from them with genisoimage, which reads them where they are through a
// path list written into the page's private staging area.
class CPage3 final : public ImageDialog
{
    Q_OBJECT
public:
    enum State
    {
        Idle,
        Preparing, // the sources are looked at and the path list written
        Building   // genisoimage runs
    };

    explicit CPage3(QWidget* parent = nullptr);
    ~CPage3() override;

    // For tests, the benchmark and the screen renderer.
    State CurrentState() const;
    ItemTree& Collection() { return m_collection; }
    const StagingArea& Staging() const { return m_staging; }
    CProgressDialog& Progress() { return m_progress; }
    QMenu* ContextMenu() const { return m_menu; }
    QString OutputPath() const { return m_outputPath; }

    // Leaving asks while the collection holds entries no image was built from.
    QString LeaveQuestion() const override;

signals:
    // A build sequence has ended: built tells whether the image was made.
    void sigcreateended(bool built);

public slots:
    void OnAddFile();
    void OnAddDir();
    void OnRemove();
    void OnCreate();
    void StopCreate();
    void OnCreateOutput(QString line);
    void OnCreateFinished();
    void OnTreeClicked(QModelIndex index);
    void OnListContextMenuRequest(QPoint pos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Target
    {
        bool usable = false;
        QString path;                   // virtual path of the folder; empty for the root
        QTreeWidgetItem* row = nullptr; // its row; null for the root
    };

    void BuildWidgets();
    Target TargetFolder();
    void AddEntries(const QStringList& paths);
    // Runs step(budget in ns) until it returns true, the event loop turning in
    // between; false when the page went away meanwhile.
    bool InSlices(const std::function<bool(qint64)>& step);
    void ShowRows(const QList<const Item*>& items, QTreeWidgetItem* below);
    // Takes the row with its subtree out of the view and deletes it in slices.
    void DiscardRows(QTreeWidgetItem* row);
    void UpdateTotalSize();
    // Work that walks the collection runs aside or in slices; meanwhile the
    // window paints but the page takes no input, as if the work held it.
    void BeginBusy();
    void EndBusy();
    std::optional<MkisofsCommand::ImageType> CheckedType() const;
    void EndSequence(bool built);

    CMyTreeWidget* m_list = nullptr;
    QRadioButton* m_jolet = nullptr;
    QRadioButton* m_iso9600 = nullptr;
    QRadioButton* m_udf = nullptr;
    QWidget* m_sizeFrame = nullptr;
    QLabel* m_totalSize = nullptr;
    QLabel* m_maxSize = nullptr;
    QProgressBar* m_gauge = nullptr;
    CImageButton* m_addFile = nullptr;
    CImageButton* m_addDir = nullptr;
    CImageButton* m_remove = nullptr;
    CImageButton* m_create = nullptr;
    CImageButton* m_back = nullptr;

    CProgressDialog m_progress;
    ItemTree m_collection;
    // Declared before the job: the tool has ended before it removes its folder.
    StagingArea m_staging;
    std::unique_ptr<CreateJob> m_job;
    JobProgress m_jobProgress;
    PromptedQuestions m_questions;
    QString m_outputPath;
    QMenu* m_menu = nullptr;

    bool m_busy = false;
    bool m_unsaved = false; // changed since the last image was built
};
