/*
 * Runs ferrimont on its command-line arguments with the running process's default options.
 */
#include "Tferrimont.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // mid(1) drops the program name, so FerrimontMain sees only the request file.
    return FerrimontMain(QCoreApplication::arguments().mid(1), Tferrimont::DefaultOptions());
}
