#pragma once

// The mail source over one Thunderbird mail folder file: an mbox file whose
// messages carry "X-Mozilla-Status:"; messages marked deleted (still in the
// file until it is compacted) are left out.

#include "mail/stores/MBOXParser.h"

#include <QString>

class TThunderbirdParser : public TMBOXParser {
public:
    TThunderbirdParser(const QString& path, TMailParseOptions options);
    ~TThunderbirdParser() override;

protected:
    // Drops a message whose first line beginning "X-Mozilla-Status:" (case
    // as written, CR bytes ignored, body lines included) has a value ending
    // in a hexadecimal digit with bit 0x0008 set: 8, 9, a-f, A-F. A message
    // without such a line stays.
    std::unique_ptr<TMboxMessageFilter> CreateMessageFilter() override;
};

// The "Mail" folder of the first profile ("Profile0") listed in
// ~/.thunderbird/profiles.ini, where the file dialog for this target type
// starts; "" when there is no list, no first profile, no path or no such
// folder. The profile path is always taken relative to ~/.thunderbird/.
QString GetThunderbirdMailFolder();
