/*
 * Provides the single error log as a function-local static built on first use.
 */
#include "ui/TErrorLog.h"

TErrorLog& TErrorLog::GetInstance()
{
    static TErrorLog instance;
    return instance;
}
