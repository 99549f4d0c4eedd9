// The archive writers of the text tests, linked into the mail tests too:
// the mbox reader's tests unpack the same kinds of archive.
#include "text/ArchiveFixturesSupport.cpp"
