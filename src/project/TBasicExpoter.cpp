#include "project/TBasicExpoter.h"

TBasicExpoter::~TBasicExpoter() = default;

void TBasicExpoter::FinishExport() {}
