#pragma once

#include <QIcon>
#include <QPixmap>

// The program's pictures, drawn at run time so that no image file has to be
// found next to the executable.

// Indexes of the action images, as the menus and tool bar use them.
enum class TActionImage {
    FileNew = 0,
    FileOpen = 1,
    FileSave = 2,
    StartSearch = 3,
    Export = 4,
    CreateExecFile = 5,
    Cancel = 6,
    SelectAll = 7,
    Clip = 8,
};

QIcon ActionImage(TActionImage image);
// The program's icon: an envelope under a magnifying glass.
QIcon ProgramIcon();
// The about window's picture, side x side pixels.
QPixmap ProgramPicture(int side);
