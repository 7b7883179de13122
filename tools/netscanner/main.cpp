// netscanner: the simulated scanner on the network (README.md). Serves the
// simulated scanner's protocol over TCP, one connection at a time, for the
// network transport module qornw2_64.dll.
#include <winsock2.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#include <thread>

#include "NetSettings.h"
#include "ScannerServer.h"

namespace {

const int EXIT_BAD_ARGUMENTS = 2;
// Also the exit code when Winsock does not start.
const int EXIT_CANNOT_LISTEN = 3;

// The defaults stand for each option that is not given; ParseArguments overwrites the others.
struct ServerOptions {
    std::string address = "127.0.0.1";
    // Wider than a port because ParseNumber writes an unsigned long; its maximum of 65535 makes
    // the cast in main lossless.
    unsigned long port = net::DEFAULT_PORT;
    unsigned long lifetime_ms = 0;  // 0: until stopped
    unsigned long idle_ms = netscanner::DEFAULT_IDLE_MS;
    netscanner::Misbehaviour misbehaviour;
};

const char USAGE[] =
    "usage: netscanner [--listen ADDRESS] [--port N] [--lifetime MS] [--idle MS]\n"
    "                  [--silent | --pieces N | --close-after N]\n"
    "  --listen ADDRESS  the IPv4 or IPv6 address to listen on (default 127.0.0.1)\n"
    "  --port N          the TCP port (default 50100; 0: a free one)\n"
    "  --lifetime MS     ends after MS milliseconds (default: runs until stopped)\n"
    "  --idle MS         ends a connection whose client takes no answer bytes for MS\n"
    "                    milliseconds, to serve the next (default 30000; 0: never)\n"
    "  --silent          takes the commands and never answers\n"
    "  --pieces N        sends each answer in pieces of N bytes, 20 ms apart\n"
    "  --close-after N   closes each connection after N bytes of answers\n"
    "Once it listens it prints 'netscanner: listening on ADDRESS:PORT' (an IPv6\n"
    "address in brackets).\n";

// Takes decimal digits up to the end of the text and leaves `value` alone on failure. The number
// is read in 64 bits, so 4294967296 is seen to exceed a maximum of 0xFFFFFFFF instead of wrapping
// to 0.
bool ParseNumber(const char* text, unsigned long maximum, unsigned long* value) {
    char* end = NULL;
    const unsigned long long parsed = strtoull(text, &end, 10);
    // strtoull itself would skip leading spaces and accept a sign, turning "-1" into a huge
    // number; the test of the first character refuses both, and an empty text too.
    if (*text < '0' || *text > '9' || *end != '\0' || parsed > maximum) return false;
    *value = static_cast<unsigned long>(parsed);
    return true;
}

// Has to agree with ApplyValue, whose last line takes any name it has not matched for
// --close-after.
bool TakesValue(const std::string& name) {
    return name == "--listen" || name == "--port" || name == "--lifetime" || name == "--idle" ||
           name == "--pieces" || name == "--close-after";
}

// A count of bytes above 0.
bool ParseCount(const char* text, unsigned long* value) {
    // 0 means "off" in Misbehaviour, so "--pieces 0" is refused rather than read as no
    // misbehaviour.
    return ParseNumber(text, 0xFFFFFFFFul, value) && *value != 0;
}

bool ApplyValue(const std::string& name, const char* value, ServerOptions* options) {
    if (name == "--listen") {
        options->address = value;
        return true;
    }
    if (name == "--port") return ParseNumber(value, 65535, &options->port);
    if (name == "--lifetime") return ParseNumber(value, 0xFFFFFFFFul, &options->lifetime_ms);
    if (name == "--idle") return ParseNumber(value, 0xFFFFFFFFul, &options->idle_ms);
    if (name == "--pieces") return ParseCount(value, &options->misbehaviour.piece_size);
    return ParseCount(value, &options->misbehaviour.close_after);
}

// False with a message in `error`.
bool ParseArguments(int argc, char** argv, ServerOptions* options, std::string* error) {
    int behaviours = 0;
    for (int i = 1; i < argc; ++i) {
        // A copy of the option's name: ApplyValue's argument moves `i` on to the value, which is
        // then what argv[i] shows in the message.
        const std::string name = argv[i];
        // Adds 1 for each such option, so the same one given twice is refused as well.
        behaviours += name == "--silent" || name == "--pieces" || name == "--close-after";
        if (name == "--silent") {
            options->misbehaviour.silent = true;
        } else if (!TakesValue(name)) {
            *error = "unknown argument '" + name + "'";
            return false;
        } else if (i + 1 >= argc) {
            *error = name + " needs a value";
            return false;
        } else if (!ApplyValue(name, argv[++i], options)) {
            *error = "bad value for " + name + ": '" + argv[i] + "'";
            return false;
        }
    }
    if (behaviours > 1) {
        *error = "choose one of --silent, --pieces and --close-after";
        return false;
    }
    return true;
}

// An IPv6 address in brackets, so that the port after it reads apart.
std::string Bracketed(const std::string& address) {
    const std::string bare = netscanner::WithoutBrackets(address);
    return bare.find(':') != std::string::npos ? "[" + bare + "]" : bare;
}

// The process ends when its lifetime is over, whatever it is doing.
void EndAfter(unsigned long lifetime_ms) {
    // Detached, because nothing joins it and destroying a joinable std::thread ends the program.
    std::thread([lifetime_ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(lifetime_ms));
        // _Exit need not flush the streams, so what is still buffered is written here.
        fflush(NULL);
        // Runs no destructors, since the main thread may still be using the server.
        _Exit(0);
    }).detach();
}

}  // namespace

int main(int argc, char** argv) {
    ServerOptions options;
    std::string error;
    // Help is recognised only as the sole argument; beside others, --help is an unknown argument.
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        fputs(USAGE, stdout);
        return 0;
    }
    if (!ParseArguments(argc, argv, &options, &error)) {
        fprintf(stderr, "netscanner: %s\n%s", error.c_str(), USAGE);
        return EXIT_BAD_ARGUMENTS;
    }
    WSADATA winsock;
    if (::WSAStartup(MAKEWORD(2, 2), &winsock) != 0) {
        fputs("netscanner: Winsock did not start\n", stderr);
        return EXIT_CANNOT_LISTEN;
    }
    int result = 0;
    {
        // The block destroys the server, which closes its listening socket, before WSACleanup.
        netscanner::ScannerServer server(options.misbehaviour, options.idle_ms);
        if (server.Listen(options.address, static_cast<unsigned short>(options.port), &error)) {
            // The lifetime counts from the moment the server listens.
            if (options.lifetime_ms != 0) EndAfter(options.lifetime_ms);
            printf("netscanner: listening on %s:%u\n", Bracketed(options.address).c_str(),
                   server.Port());
            // Output to a pipe is buffered, and Run does not return while it serves: without the
            // flush a waiting program would not see the line.
            fflush(stdout);
            server.Run();
        } else {
            fprintf(stderr, "netscanner: %s\n", error.c_str());
            result = EXIT_CANNOT_LISTEN;
        }
    }
    ::WSACleanup();
    return result;
}
