// The one place that turns a conversion target into a mail source: a new
// store kind is a new reader file and one line here.

#include "mail/stores/ExportTarget.h"

#include "mail/stores/DBXParser.h"
#include "mail/stores/EMLParser.h"
#include "mail/stores/MBOXParser.h"
#include "mail/stores/ThunderbirdParser.h"
#include "platform/Exception.h"

std::unique_ptr<TBasicMailParser> TExportTarget::CreateParser(const TMailParseOptions& hooks) const
{
    // Text/plain is the preferred body for every store.
    TMailParseOptions options = hooks;
    options.BodyPreference = BodyPreferPlain;
    switch (FType) {
    case TargetType::EML:
        return std::make_unique<TEMLParser>(FPath, options);
    case TargetType::DBX:
        return std::make_unique<TDBXParser>(FPath, options);
    case TargetType::MBOX:
        return std::make_unique<TMBOXParser>(FPath, options);
    case TargetType::THUNDERBIRD:
        return std::make_unique<TThunderbirdParser>(FPath, options);
    default:
        // An unknown code has no reader; the message stays empty on purpose.
        throw Exception(QString());
    }
}
