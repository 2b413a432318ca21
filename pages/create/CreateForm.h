/*
 * Declares CreateForm, a plain bundle of widget pointers filled by CreateForm::Build; it owns
 * nothing, since Qt parents own the widgets, and forward declarations suffice because only
 * pointers are held.
 */
#pragma once

class CImageButton;
class CMyTreeWidget;
class ImageDialog;
class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QRadioButton;
class QWidget;

// The create page's widgets, made and placed as its pictures lay them out.
struct CreateForm final
{
    CMyTreeWidget* list = nullptr;
    QRadioButton* jolet = nullptr;
    QRadioButton* iso9600 = nullptr;
    QRadioButton* udf = nullptr;
    // Parent of totalSize, maxSize and gauge.
    QWidget* sizeFrame = nullptr;
    QLabel* totalSize = nullptr;
    QLabel* maxSize = nullptr;
    QProgressBar* gauge = nullptr;
    CImageButton* addFile = nullptr;
    CImageButton* addDir = nullptr;
    CImageButton* remove = nullptr;
    CImageButton* create = nullptr;
    CImageButton* back = nullptr;
    QMenu* menu = nullptr;
    QAction* addFiles = nullptr;
    QAction* addDirs = nullptr;
    QAction* removeAction = nullptr;

    static CreateForm Build(ImageDialog* page);
};
