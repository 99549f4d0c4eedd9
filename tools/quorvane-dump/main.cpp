/*
 * Runs RunQuorvaneDump through the shared JSON Lines tool entry.
 */
#include "QuorvaneDump.h"

#include "JsonLines.h"

int main(int argc, char* argv[])
{
    return JsonLinesToolMain(argc, argv, &RunQuorvaneDump);
}
