#ifndef TOOLS_TWAINSCAN_DATASOURCE_H
#define TOOLS_TWAINSCAN_DATASOURCE_H

#include <string>

#include "DataSourceManager.h"

namespace twainscan {

// One data source opened through the DSM, from state 4 (open) to 5
// (enabled) and back; whatever is still open is disabled and closed on
// destruction.
class DataSource {
public:
    explicit DataSource(DataSourceManager& dsm);
    ~DataSource();
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    // Opens the source of product name `name`, or the DSM's default when it
    // is empty, and registers the TWAIN 2 callback with a TWAIN 2 DSM.
    // False after the failure was printed.
    bool Open(const std::string& name);
    // MSG_ENABLEDS without the source's user interface.
    bool Enable(HWND window);
    // The source's next message for the application (MSG_XFERREADY,
    // MSG_CLOSEDSREQ, MSG_CLOSEDSOK), through the callback or through the
    // message loop's DAT_EVENT, or MSG_NULL when none came in `seconds`.
    TW_UINT16 WaitForMessage(unsigned long seconds);
    void Disable();
    void Close();

    // One triplet to the source (see DataSourceManager::Call).
    TW_UINT16 Call(TW_UINT32 group, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        return dsm.Call(&identity, group, dat, msg, data);
    }
    DataSourceManager& Manager() { return dsm; }
    const TW_IDENTITY& Identity() const { return identity; }

private:
    bool Find(const std::string& name);
    void RegisterCallback();
    // Hands each waiting window message to the source; the source's message
    // when one was among them, else MSG_NULL.
    TW_UINT16 ProcessMessages();

    DataSourceManager& dsm;
    TW_IDENTITY identity;
    HWND parent = NULL;
    bool open = false;
    bool enabled = false;
};

}  // namespace twainscan

#endif
