#pragma once

#include "TestSupport.h"
#include "UiTestSupport.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QAbstractButton;
class QWidget;
class TProjectConf;

// The control of the given object name below root; a test that asks for a
// control the window lacks fails and stops.
template <typename T>
T* Child(const QObject* root, const char* name)
{
    T* child = root->findChild<T*>(QLatin1String(name));
    if (child == nullptr) {
        ADD_FAILURE() << "no control " << name;
        throw std::runtime_error(name);
    }
    return child;
}

// What a person does: picks an item from a drop-down list, types over the
// whole text of a field, clicks a button or a box.
void UserSelects(QComboBox* list, int position);
void UserTypes(QLineEdit* field, const QString& text);
void UserClicks(QAbstractButton* button);

// The texts of the message boxes shown so far, first first.
std::vector<std::u16string> MessageTexts(const TScriptedDialogs& dialogs);

// The widget that has (or, in an inactive window, will get) the focus.
QString FocusedName(const QWidget* window);

// text (UTF-8) with folder standing in for every "$D".
QString InFolder(const char* text, const QString& folder);

// A project file written by hand, as the program writes one: every key, in
// the program's order, CR LF, with values that differ from a new project's.
// folder stands in for "$D" in the paths.
QByteArray HandWrittenProject(const QString& folder);

TProjectConf LoadProjectFile(const QString& path);
void SaveProjectFile(const TProjectConf& project, const QString& path);

// "SECTION/Key" to (value in before, value in after) for every key whose
// value differs between two project files ("<none>" for a missing key).
using TKeyChanges = std::map<QString, std::pair<QString, QString>>;
TKeyChanges ChangedKeys(const QString& before, const QString& after);
