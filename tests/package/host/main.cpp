// A host that opens an IOManager for a locally attached device and runs one
// transaction: it prints the response and its result.
#include <stdio.h>

#include "IOManager.h"

namespace {

class LocalDevice : public IOConfig {
public:
    bool IsNetwork(int, int) override { return false; }
};

}  // namespace

int main() {
    IOManager manager;
    LocalDevice config;
    if (!manager.Open(&config)) {
        puts("no device");
        return 3;
    }
    const unsigned char command[] = {0x49, 0x4f, 0x4d};
    unsigned char response[sizeof(command)] = {};
    unsigned long response_size = sizeof(response);
    const bool done = manager.Execute(command, sizeof(command), response, &response_size);
    printf("%s, %lu bytes:", done ? "done" : "failed", response_size);
    for (unsigned long i = 0; i < response_size; ++i) printf(" %02x", response[i]);
    printf("\n");
    return manager.Close() && done ? 0 : 1;
}
