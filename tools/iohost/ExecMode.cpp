/*
 * Runs one command through the manager and prints both directions as hex dumps, then turns the
 * outcome into the exit code; a failed transaction still shows the response bytes counted as
 * received.
 */
#include <stdio.h>

#include <vector>

#include "HexText.h"
#include "Modes.h"

namespace iohost {

// One transaction with the bytes of --exec, expecting --expect bytes.
int RunExec(const HostOptions& options) {
    IOManager manager;
    if (!OpenScanner(manager, options)) return EXIT_NO_SCANNER;

    std::vector<unsigned char> response(options.expected);
    // Goes in as the size of `response` and is printed afterwards as the count received. With
    // --expect 0 the dump has no rows.
    unsigned long received = options.expected;
    const bool done =
        manager.Execute(options.command.data(), static_cast<unsigned long>(options.command.size()),
                        response.data(), &received);
    printf("command: %lu bytes\n", static_cast<unsigned long>(options.command.size()));
    PrintHexDump(stdout, options.command.data(),
                 static_cast<unsigned long>(options.command.size()));
    printf("response: %lu of %lu bytes\n", received, options.expected);
    PrintHexDump(stdout, response.data(), received);
    printf("result: %s\n", done ? "done" : "failed");
    CloseScanner(manager);
    return done ? EXIT_DONE : EXIT_FAILED;
}

}  // namespace iohost
