#include "mail/stores/BasicMailParser.h"

TBasicMailParser::~TBasicMailParser() = default;
