#pragma once

#include <QIODevice>
#include <QStringList>

// quorvane-dump [--attachments DIR] TYPE PATH
//
// Opens the store through the parser factory, as a search does, and writes
// UTF-8 JSON Lines to out: {"path", "type", "count"}, then per mail
// {"index", "subject", "from", "to", "message_id", "date", "attachments",
// "body"} from the per-mail view, or {"index", "error"} for a mail that
// fails. With --attachments each mail is built with the attachment folder
// DIR/<index>/. Returns 0; 1 after {"error"} for a store that cannot be
// read; 2 with a usage text on err for wrong arguments. Header-decoding
// warnings go to err.
int RunQuorvaneDump(const QStringList& arguments, QIODevice& out, QIODevice& err);
