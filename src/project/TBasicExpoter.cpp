/*
 * Holds the interface's default no-op hooks and RunExportStep, which passes Exception on unchanged
 * and rewraps any other std::exception.
 */
#include "project/TBasicExpoter.h"

#include "platform/Exception.h"

#include <QString>

TBasicExpoter::~TBasicExpoter() = default;

void TBasicExpoter::StartExport() {}

void TBasicExpoter::FinishExport() {}

bool TBasicExpoter::FinishDroppedMails() const
{
    return false;
}

bool TBasicExpoter::LastMailLostCharacters() const
{
    return false;
}

void RunExportStep(const std::function<void()>& step)
{
    try {
        step();
    } catch (const Exception&) {
        throw;
    } catch (const std::exception& e) {
        // The text of what() is decoded with the local 8-bit encoding.
        throw Exception(QString::fromLocal8Bit(e.what()));
    }
}
